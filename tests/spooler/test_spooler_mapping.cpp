// How CUPS data becomes status, attribute and job bits, and the small pure
// helpers of the spooler layer.

#include <gtest/gtest.h>

#include <thread>

#include "JobSubmission.h"
#include "Spooler.h"
#include "StatusBits.h"

namespace {

constexpr int kIdle = 3;
constexpr int kProcessing = 4;
constexpr int kStopped = 5;

struct PrinterCase {
    const char* what;
    int state;
    std::vector<std::string> reasons;
    bool accepting;
    uint32_t expected;
};

TEST(PrinterStatusFromCups, MapsStateAndReasonsToBits) {
    using namespace printer_status;
    const PrinterCase cases[] = {
        {"idle, nothing to say", kIdle, {"none"}, true, 0},
        {"printing", kProcessing, {"none"}, true, Printing | Processing},
        {"paused by the operator", kStopped, {"paused"}, true, Paused},
        {"stopped without the paused reason", kStopped, {"none"}, true, 0},
        {"paused reason while still idle", kIdle, {"paused"}, true, 0},
        {"paper out as error", kIdle, {"media-empty-error"}, true, Error | PaperOut | UserIntervention},
        {"paper out as warning", kIdle, {"media-empty-warning"}, true, PaperOut | UserIntervention},
        {"media needed", kProcessing, {"media-needed"}, true, Printing | Processing | PaperOut | UserIntervention},
        {"media jam", kIdle, {"media-jam-error"}, true, Error | PaperJam | UserIntervention},
        {"other jam", kIdle, {"input-tray-jam-warning"}, true, PaperJam | UserIntervention},
        {"paper low", kIdle, {"media-low-report"}, true, PaperProblem},
        {"tray missing", kIdle, {"input-tray-missing"}, true, PaperProblem},
        {"media path", kIdle, {"media-path-failure-warning"}, true, PaperProblem},
        {"offline report", kIdle, {"offline-report"}, true, Offline},
        {"shut down", kIdle, {"shutdown"}, true, Offline},
        {"timed out", kIdle, {"timed-out-error"}, true, Offline | Error},
        {"bin full", kIdle, {"output-area-full-warning"}, true, OutputBinFull},
        {"no toner", kIdle, {"toner-empty-error"}, true, Error | NoToner | UserIntervention},
        {"supply empty", kIdle, {"marker-supply-empty-warning"}, true, NoToner | UserIntervention},
        {"toner low", kIdle, {"toner-low-report", "marker-supply-low"}, true, TonerLow},
        {"door", kIdle, {"door-open"}, true, DoorOpen | UserIntervention},
        {"cover", kIdle, {"cover-open-warning"}, true, DoorOpen | UserIntervention},
        {"interlock", kIdle, {"interlock-open-error"}, true, Error | DoorOpen | UserIntervention},
        {"connecting", kProcessing, {"connecting-to-device"}, true, Printing | Processing | Waiting},
        {"power down", kIdle, {"power-down"}, true, PowerSave},
        {"rejecting jobs", kIdle, {"none"}, false, NotAvailable},
        {"unknown error reason", kIdle, {"cups-some-thing-error"}, true, Error},
        {"harmless warning", kIdle, {"cups-insecure-filter-warning"}, true, 0},
        {"several at once",
         kStopped,
         {"paused", "media-empty-error", "cover-open"},
         false,
         Paused | Error | PaperOut | DoorOpen | UserIntervention | NotAvailable},
        {"no reasons at all", kIdle, {}, true, 0},
    };
    for (const PrinterCase& c : cases) {
        EXPECT_EQ(PrinterStatusFromCups(c.state, c.reasons, c.accepting), c.expected) << c.what;
    }
}

TEST(PrinterStatusFromCups, NeverSetsBitsWithoutSource) {
    using namespace printer_status;
    const uint32_t neverSet = PendingDeletion | ManualFeed | IoActive | Busy | Initializing | WarmingUp | PagePunt |
                              OutOfMemory | ServerUnknown;
    const std::vector<std::string> everything = {
        "paused",           "media-empty-error", "media-jam",       "media-low", "offline-report",
        "output-area-full", "toner-empty",       "toner-low",       "door-open", "connecting-to-device",
        "power-down",       "spool-area-full",   "moving-to-paused"};
    for (int state : {kIdle, kProcessing, kStopped}) {
        EXPECT_EQ(PrinterStatusFromCups(state, everything, false) & neverSet, 0u) << state;
    }
}

TEST(PrinterAttributesFromCups, MapsTypeSharingAndDriver) {
    using namespace printer_attribute;
    constexpr uint32_t kRemote = 0x2, kDefault = 0x20000, kFax = 0x40000, kDiscovered = 0x1000000;
    struct Case {
        const char* what;
        uint32_t type;
        bool shared;
        const char* model;
        uint32_t expected;
    } const cases[] = {
        {"plain local queue", 0x4, false, "Generic PDF Printer", Queued | DoCompleteFirst | Local},
        {"default and shared", kDefault, true, "x", Queued | DoCompleteFirst | Local | Default | Shared},
        {"remote", kRemote, false, "x", Queued | DoCompleteFirst | Network},
        {"discovered", kDiscovered, false, "x", Queued | DoCompleteFirst | Network},
        {"fax", kFax, false, "x", Queued | DoCompleteFirst | Local | Fax},
        {"raw queue", 0, false, "Local Raw Printer", Queued | DoCompleteFirst | Local | RawOnly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrinterAttributesFromCups(c.type, c.shared, c.model), c.expected) << c.what;
    }
}

TEST(JobStatusFromCups, MapsStateAndReasonsToBits) {
    using namespace job_status;
    constexpr int kPending = 3, kHeld = 4, kJobProcessing = 5, kJobStopped = 6, kCanceled = 7, kAborted = 8,
                  kCompleted = 9;
    struct Case {
        const char* what;
        int state;
        std::vector<std::string> jobReasons;
        std::vector<std::string> printerReasons;
        uint32_t expected;
    } const cases[] = {
        {"pending", kPending, {"none"}, {"none"}, 0},
        {"held by request", kHeld, {"job-hold-until-specified"}, {}, Paused},
        {"held while arriving", kHeld, {"job-incoming"}, {}, Spooling},
        {"held for resources", kHeld, {"resources-are-not-ready"}, {}, Error},
        {"printing", kJobProcessing, {"job-printing"}, {"none"}, Printing},
        {"printing out of paper",
         kJobProcessing,
         {"job-printing"},
         {"media-empty-error"},
         Printing | PaperOut | UserIntervention},
        {"printing offline", kJobProcessing, {}, {"offline-report"}, Printing | Offline},
        {"printing with door open", kJobProcessing, {}, {"door-open"}, Printing | UserIntervention},
        {"stopped with a jam", kJobStopped, {}, {"media-jam-error"}, UserIntervention},
        {"pending ignores the printer", kPending, {}, {"media-empty-error"}, 0},
        {"held ignores the printer", kHeld, {"job-hold-until-specified"}, {"offline-report"}, Paused},
        {"completed", kCompleted, {"processing-to-stop-point"}, {}, Printed | Complete},
        {"canceled", kCanceled, {"job-canceled-by-user"}, {}, Deleted},
        {"aborted", kAborted, {"aborted-by-system"}, {}, Error},
        {"unknown state", 42, {}, {"media-empty"}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobStatusFromCups(c.state, c.jobReasons, c.printerReasons), c.expected) << c.what;
    }
}

TEST(SpoolerDocumentName, KeepsWhatTheSpoolerTakesAndRepairsTheRest) {
    struct Case {
        std::string title;
        std::string expected;
    } const cases[] = {
        {"20240102030405 fax.tif", "20240102030405 fax.tif"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e.tif",
         "Gr\xC3\xBC\xC3\x9F"
         "e.tif"},
        {"Latin1 \xFC"
         "ber.tif",
         "Latin1 ?ber.tif"},
        {"tab\there\nnewline", "tab?here?newline"},
        {"cut \xE2\x82", "cut ??"},
        {"overlong \xC0\xAF", "overlong ??"},
        {"surrogate \xED\xA0\x80", "surrogate ???"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SpoolerDocumentName(c.title), c.expected) << c.title;
}

TEST(SpoolerDocumentName, CutsAtTheLimitWithoutSplittingACharacter) {
    const std::string longAscii(300, 'a');
    EXPECT_EQ(SpoolerDocumentName(longAscii), std::string(255, 'a'));
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\xE2\x82\xAC";  // three bytes each
    const std::string cut = SpoolerDocumentName(wide);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut, wide.substr(0, 255));
    const std::string shifted = "x" + wide;
    EXPECT_EQ(SpoolerDocumentName(shifted).size(), 253u);
}

TEST(HideUriPassword, RemovesOnlyTheUserPart) {
    struct Case {
        const char* uri;
        const char* expected;
    } const cases[] = {
        {"smb://user:secret@server/queue", "smb://server/queue"},
        {"ipp://admin@printer:631/ipp/print", "ipp://printer:631/ipp/print"},
        {"socket://10.0.0.5:9100", "socket://10.0.0.5:9100"},
        {"ipp://host/printers/a@b", "ipp://host/printers/a@b"},
        {"file:///dev/null", "file:///dev/null"},
        {"qvxtest:/tmp/q", "qvxtest:/tmp/q"},
        {"lpd://u:p@h", "lpd://h"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HideUriPassword(c.uri), c.expected) << c.uri;
}

TEST(GeometryFromMediaCol, ConvertsHundredthsOfMillimetresToPoints) {
    const PageGeometry page = GeometryFromMediaCol({20990, 29704, 423, 423, 423, 423});
    EXPECT_NEAR(page.widthPt, 595.0, 0.1);
    EXPECT_NEAR(page.heightPt, 842.0, 0.1);
    EXPECT_NEAR(page.marginLeftPt, 12.0, 0.05);
    EXPECT_NEAR(page.marginBottomPt, 12.0, 0.05);
}

TEST(GeometryFromMediaCol, FallsBackToA4ForValuesThatMakeNoPage) {
    const MediaColValues bad[] = {
        {0, 0, 0, 0, 0, 0},
        {-21000, 29700, 0, 0, 0, 0},
        {21000, 29700, -1, 0, 0, 0},
        {21000, 29700, 10500, 0, 10500, 0},
        {21000, 29700, 0, 20000, 0, 9700},
        {2000000000, 29700, 0, 0, 0, 0},
    };
    const PageGeometry a4 = FallbackPageGeometry();
    EXPECT_NEAR(a4.widthPt, 595.28, 0.01);
    EXPECT_NEAR(a4.heightPt, 841.89, 0.01);
    for (const MediaColValues& media : bad) {
        const PageGeometry page = GeometryFromMediaCol(media);
        EXPECT_EQ(page.widthPt, a4.widthPt);
        EXPECT_EQ(page.heightPt, a4.heightPt);
        EXPECT_EQ(page.marginLeftPt + page.marginTopPt + page.marginRightPt + page.marginBottomPt, 0.0);
    }
}

TEST(SpoolerErrorText, EveryCodeHasOneLineAndUnknownCodesNone) {
    for (uint32_t code = 0; code <= static_cast<uint32_t>(SpoolerError::JobNotFound); ++code) {
        const std::string text = SpoolerErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find('\n'), std::string::npos) << code;
    }
    EXPECT_EQ(SpoolerErrorText(9999), "");
}

TEST(SpoolerLastError, IsKeptPerThread) {
    SetSpoolerLastError(SpoolerError::Timeout, "slow");
    SpoolerError seenElsewhere = SpoolerError::Timeout;
    std::thread other([&] { seenElsewhere = GetSpoolerLastError(); });
    other.join();
    EXPECT_EQ(seenElsewhere, SpoolerError::None);
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::Timeout);
    EXPECT_EQ(GetSpoolerLastErrorDetail(), "slow");
}

}  // namespace
