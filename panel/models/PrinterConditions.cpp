/*
 * Holds the eleven printer conditions and converts between the condition check boxes and the
 * three-field masks kept in the settings. MasksOf ORs the saved bits of each checked box into one
 * set, and Shows tests a set against a condition's shown bits to check a box again. LoadMasks
 * reads six texts and falls back to kDefaultMasks, field by field, where a text is empty.
 * StoreMasks writes the same six back. Both use the order abort attribute, status and job status,
 * then the stop set's three.
 */
#include "models/PrinterConditions.h"

#include "JobSettings.h"
#include "StatusBits.h"
#include "models/JobSettingsText.h"

namespace printerconditions {

namespace ps = printer_status;
namespace pa = printer_attribute;
namespace js = job_status;

// Index i here is index i of the checked array that MasksOf takes; a 0 field adds no bit and tests
// no bit.
const std::array<Condition, kConditionCount> kConditions = {{
    {"ckOffline",
     "Printer is offline.",
     {pa::WorkOffline, ps::Offline, js::Offline},
     {pa::WorkOffline, ps::Offline, js::Offline}},
    {"ckNotAvailable",
     "The printer is not available for printing. ",
     {0, ps::NotAvailable, 0},
     {0, ps::NotAvailable, 0}},
    {"ckTonerOut", "The printer is out of toner.", {0, ps::NoToner, 0}, {0, ps::NoToner, 0}},
    {"ckDoorOpen", "The printer door is open.", {0, ps::DoorOpen, 0}, {0, ps::DoorOpen, 0}},
    {"ckOutputBin", "The printer's output bin is full. ", {0, ps::OutputBinFull, 0}, {0, ps::OutputBinFull, 0}},
    {"ckPaperJam", "Paper is jammed in the printer.", {0, ps::PaperJam, 0}, {0, ps::PaperJam, 0}},
    {"ckPaperProblem", "The printer has a paper problem. ", {0, ps::PaperProblem, 0}, {0, ps::PaperProblem, 0}},
    // Saved with the printer's paused bit, but shown from the job's alone.
    {"ckPaused", "The printer is paused.", {0, ps::Paused, js::Paused}, {0, 0, js::Paused}},
    {"ckPaperOut", "The printer is out of paper.", {0, ps::PaperOut, js::PaperOut}, {0, ps::PaperOut, js::PaperOut}},
    {"ckUserInterv",
     "The printer has an error that requires the user to do something.",
     {0, ps::UserIntervention, js::UserIntervention},
     {0, ps::UserIntervention, js::UserIntervention}},
    {"ckPrinterError", "The printer is in an error state.", {0, ps::Error, js::Error}, {0, ps::Error, js::Error}},
}};

// Abort set first, then stop, each as attribute, status and job status, like Masks; LoadMasks uses
// a field of it only where the stored text is empty.
const ConditionMasks kDefaultMasks = {{0, 1048594, 1090}, {1024, 5509202, 1122}};

bool Shows(const Masks& set, const Condition& condition) {
    // One shared bit in any one field is enough, so a set holding only the job's paused bit shows
    // ckPaused checked.
    return (set.attribute & condition.shown.attribute) != 0 || (set.status & condition.shown.status) != 0 ||
           (set.jobStatus & condition.shown.jobStatus) != 0;
}

Masks MasksOf(const std::array<bool, kConditionCount>& checked) {
    Masks set;
    for (int i = 0; i < kConditionCount; ++i) {
        // With no box checked, the set comes out all zero.
        if (!checked[static_cast<size_t>(i)]) continue;
        const Masks& bits = kConditions[static_cast<size_t>(i)].saved;
        set.attribute |= bits.attribute;
        set.status |= bits.status;
        set.jobStatus |= bits.jobStatus;
    }
    return set;
}

ConditionMasks LoadMasks(TRegistryDatas2& settings) {
    const std::array<std::string, 6> texts =
        ReadConditionMaskTexts([&](const std::string& name) { return settings.ReadBaseValue(name); });
    const auto read = [&](size_t index, uint32_t fallback) {
        const std::string& text = texts[index];
        // StrToIntDef's default 0 covers non-numeric text; a negative number wraps in the cast, so
        // "-1" reads as 4294967295.
        return text.empty() ? fallback : static_cast<uint32_t>(jobtext::StrToIntDef(text, 0));
    };
    const Masks& abortSet = kDefaultMasks.abort;
    const Masks& stopSet = kDefaultMasks.stop;
    ConditionMasks masks;
    // Indices 0-5 must stay in the order StoreMasks writes them.
    masks.abort = {read(0, abortSet.attribute), read(1, abortSet.status), read(2, abortSet.jobStatus)};
    masks.stop = {read(3, stopSet.attribute), read(4, stopSet.status), read(5, stopSet.jobStatus)};
    return masks;
}

void StoreMasks(TRegistryDatas2& settings, const ConditionMasks& masks) {
    WriteConditionMasks(settings, {masks.abort.attribute, masks.abort.status, masks.abort.jobStatus,
                                   masks.stop.attribute, masks.stop.status, masks.stop.jobStatus});
}

}  // namespace printerconditions
