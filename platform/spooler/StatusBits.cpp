#include "StatusBits.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// cups.h's printer-type bits used here; spelled out so this file stays pure.
constexpr uint32_t kCupsTypeRemote = 0x2;
constexpr uint32_t kCupsTypeDefault = 0x20000;
constexpr uint32_t kCupsTypeFax = 0x40000;
constexpr uint32_t kCupsTypeDiscovered = 0x1000000;

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

// "media-empty-error" and "media-empty-warning" describe the same condition.
std::string_view Keyword(std::string_view reason) {
    for (std::string_view suffix : {"-error", "-warning", "-report"}) {
        if (EndsWith(reason, suffix)) return reason.substr(0, reason.size() - suffix.size());
    }
    return reason;
}

template <size_t N>
bool IsOneOf(std::string_view keyword, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), keyword) != set.end();
}

constexpr std::array<std::string_view, 2> kPaperOut = {"media-empty", "media-needed"};
constexpr std::array<std::string_view, 2> kPaperProblem = {"media-low", "input-tray-missing"};
constexpr std::array<std::string_view, 3> kOffline = {"offline", "shutdown", "timed-out"};
constexpr std::array<std::string_view, 2> kNoToner = {"toner-empty", "marker-supply-empty"};
constexpr std::array<std::string_view, 2> kTonerLow = {"toner-low", "marker-supply-low"};
constexpr std::array<std::string_view, 3> kDoorOpen = {"door-open", "cover-open", "interlock-open"};

// Bits that a printer's reasons carry whatever its state.
uint32_t ConditionBits(const std::vector<std::string>& reasons) {
    using namespace printer_status;
    uint32_t bits = 0;
    for (const std::string& reason : reasons) {
        const std::string_view keyword = Keyword(reason);
        if (EndsWith(reason, "-error")) bits |= Error;
        if (EndsWith(keyword, "-jam")) bits |= PaperJam;
        if (IsOneOf(keyword, kPaperOut)) bits |= PaperOut;
        if (IsOneOf(keyword, kPaperProblem) || StartsWith(keyword, "media-path-")) bits |= PaperProblem;
        if (IsOneOf(keyword, kOffline)) bits |= Offline;
        if (keyword == "output-area-full") bits |= OutputBinFull;
        if (IsOneOf(keyword, kNoToner)) bits |= NoToner;
        if (IsOneOf(keyword, kTonerLow)) bits |= TonerLow;
        if (IsOneOf(keyword, kDoorOpen)) bits |= DoorOpen;
        if (keyword == "connecting-to-device") bits |= Waiting;
        if (keyword == "power-down") bits |= PowerSave;
    }
    if (bits & (PaperJam | PaperOut | DoorOpen | NoToner)) bits |= UserIntervention;
    return bits;
}

bool HasReason(const std::vector<std::string>& reasons, std::string_view wanted) {
    return std::any_of(reasons.begin(), reasons.end(),
                       [wanted](const std::string& reason) { return Keyword(reason) == wanted; });
}

}  // namespace

uint32_t PrinterStatusFromCups(int printerState, const std::vector<std::string>& reasons, bool acceptingJobs) {
    using namespace printer_status;
    uint32_t bits = ConditionBits(reasons);
    if (printerState == static_cast<int>(CupsPrinterState::Stopped) && HasReason(reasons, "paused")) bits |= Paused;
    if (printerState == static_cast<int>(CupsPrinterState::Processing)) bits |= Printing | Processing;
    if (!acceptingJobs) bits |= NotAvailable;
    return bits;
}

uint32_t PrinterAttributesFromCups(uint32_t printerType, bool isShared, const std::string& makeAndModel) {
    using namespace printer_attribute;
    uint32_t bits = Queued | DoCompleteFirst;
    if (printerType & kCupsTypeDefault) bits |= Default;
    if (isShared) bits |= Shared;
    bits |= (printerType & (kCupsTypeRemote | kCupsTypeDiscovered)) ? Network : Local;
    if (printerType & kCupsTypeFax) bits |= Fax;
    if (makeAndModel == kRawQueueMakeAndModel) bits |= RawOnly;
    return bits;
}

uint32_t JobStatusFromCups(int jobState, const std::vector<std::string>& jobReasons,
                           const std::vector<std::string>& printerReasons) {
    using namespace job_status;
    uint32_t bits = 0;
    switch (static_cast<CupsJobState>(jobState)) {
        case CupsJobState::Held:
            if (HasReason(jobReasons, "job-incoming")) {
                bits |= Spooling;
            } else if (HasReason(jobReasons, "resources-are-not-ready")) {
                bits |= Error;
            } else {
                bits |= Paused;
            }
            break;
        case CupsJobState::Processing: bits |= Printing; break;
        case CupsJobState::Completed: bits |= Printed | Complete; break;
        case CupsJobState::Canceled: bits |= Deleted; break;
        case CupsJobState::Aborted: bits |= Error; break;
        case CupsJobState::Pending:
        case CupsJobState::Stopped: break;
    }
    const bool onPrinter =
        jobState == static_cast<int>(CupsJobState::Processing) || jobState == static_cast<int>(CupsJobState::Stopped);
    if (onPrinter) {
        const uint32_t printer = ConditionBits(printerReasons);
        if (printer & printer_status::PaperOut) bits |= PaperOut;
        if (printer & printer_status::Offline) bits |= Offline;
        if (printer & printer_status::UserIntervention) bits |= UserIntervention;
    }
    return bits;
}
