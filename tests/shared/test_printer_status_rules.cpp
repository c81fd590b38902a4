// The names, condition tests and queue scan of the printer status snapshot,
// without a spooler.

#include <gtest/gtest.h>

#include "Clog.h"
#include "Cprinterstatus.h"
#include "TestSupport.h"

namespace {

// Each case pairs one of the three name functions with a bit set and the names expected, joined by
// ", " in the order of that function's table rather than by bit value: 0x80 | 0x10 yields
// "Offline, PaperOut". The every-bit rows fix the whole table order, which runs alphabetically for
// status and attribute names but not for job names. Bits without an entry add nothing: 0xFE000000
// yields "", so none of the top seven status bits has a name, and 0x1000 drops out of the job row.
TEST(PrinterStatusNames, JoinSetBitsInTableOrder) {
    struct Case {
        const char* what;
        // The name function is held as a plain function pointer, so the static members of all
        // three tables run through the one loop below.
        std::string (*names)(uint32_t);
        uint32_t value;
        const char* expected;
    } const cases[] = {
        {"no status", CPrinterStatus::GetStatusNames, 0, ""},
        {"table order, not bit order", CPrinterStatus::GetStatusNames, 0x80 | 0x10, "Offline, PaperOut"},
        {"first and last", CPrinterStatus::GetStatusNames, 0x200 | 0x10000, "Busy, WarmingUp"},
        {"bits outside the table", CPrinterStatus::GetStatusNames, 0xFE000000, ""},
        {"paper out as cupsd reports it", CPrinterStatus::GetStatusNames, 0x2 | 0x10 | 0x100000,
         "Error, PaperOut, UserInterventionRequired"},
        {"every status bit", CPrinterStatus::GetStatusNames, 0xFFFFFFFF,
         "Busy, DoorOpen, Error, Initializing, InputOutputActive, ManualFeed, NotAvailable, NoToner, Offline, "
         "OutOfMemory, OutPutBinFull, PagePunt, PaperJam, PaperOut, PaperProblem, Paused, PendingDeletion, "
         "PowerSave, Printing, Processing, ServerUnknown, TonerLow, UserInterventionRequired, Waiting, WarmingUp"},
        {"no attributes", CPrinterStatus::GetAttributeNames, 0, ""},
        {"local queue", CPrinterStatus::GetAttributeNames, 0x1 | 0x40 | 0x200, "IsDoCompleteFirst, IsLocal, IsQueued"},
        {"every attribute bit", CPrinterStatus::GetAttributeNames, 0xFFFFFFFF,
         "IsBiDirectional, IsDefault, IsDirectPrinting, IsDoCompleteFirst, IsFax, IsHidden, IsHoldingMismatched, "
         "IsKeepingPrintedJobs, IsLocal, IsNetwork, IsPublished, IsQueued, IsRawOnly, IsShared, IsWorkOffline"},
        {"no job status", CPrinterStatus::GetJobStatusNames, 0, ""},
        {"job complete bit has no name", CPrinterStatus::GetJobStatusNames, 0x1000 | 0x80, "JobIsPrinted"},
        {"every job bit", CPrinterStatus::GetJobStatusNames, 0xFFFFFFFF,
         "UserInterventionNeeded, DriverBlocked, PaperOut, Offline, JobPrinting, JobIsPrinted, JobSpooling, "
         "JobDeleting, JobIsDeleted, JobError, JobPaused"},
    };
    // The case's own text goes into the failure message so that a failed row can be told apart
    // from the others.
    for (const Case& c : cases) EXPECT_EQ(c.names(c.value), c.expected) << c.what;
}

// A match needs a bit that is set in both value and mask and that the function honours. Other bits
// never count, so a full mask alone is not enough, and a zero mask never matches. Of the attribute
// bits only 0x400 is honoured: 0xFFFFFBFF, every bit but that one, fails against a full mask, and
// 0x4 fails even when it is set in both value and mask.
TEST(PrinterStatusMatch, HonoursOnlyTheConditionBits) {
    struct Case {
        const char* what;
        bool (*match)(uint32_t, uint32_t);
        uint32_t value;
        uint32_t mask;
        bool expected;
    } const cases[] = {
        {"attribute: default is not a condition", CPrinterStatus::MatchAttributeMask, 0x404, 0x4, false},
        {"attribute: work offline", CPrinterStatus::MatchAttributeMask, 0x400, 0x400, true},
        {"attribute: all bits against all", CPrinterStatus::MatchAttributeMask, 0xFFFFFBFF, 0xFFFFFFFF, false},
        {"status: printing is not a condition", CPrinterStatus::MatchStatusMask, 0x400, 0xFFFFFFFF, false},
        {"status: no common bit", CPrinterStatus::MatchStatusMask, 0x10, 0x8, false},
        {"status: zero mask", CPrinterStatus::MatchStatusMask, 0xFFFFFFFF, 0, false},
        {"status: not available", CPrinterStatus::MatchStatusMask, 0x1000, 0x1000, true},
        {"status: default abort mask on paper out", CPrinterStatus::MatchStatusMask, 0x2 | 0x10 | 0x100000, 1048594,
         true},
        {"status: default stop mask on pause", CPrinterStatus::MatchStatusMask, 0x1, 5509202, false},
        {"status: unhonoured bits only", CPrinterStatus::MatchStatusMask, 0xFFFFFFFF & ~0x5418DBu, 0xFFFFFFFF, false},
        {"job: printed is not a condition", CPrinterStatus::MatchJobStatusMask, 0x80, 0xFFFFFFFF, false},
        {"job: paused", CPrinterStatus::MatchJobStatusMask, 0x1, 0x1, true},
        {"job: user intervention against default abort mask", CPrinterStatus::MatchJobStatusMask, 0x400 | 0x10, 1090,
         true},
        {"job: offline against default abort mask", CPrinterStatus::MatchJobStatusMask, 0x20, 1090, false},
        {"job: offline against default stop mask", CPrinterStatus::MatchJobStatusMask, 0x20, 1122, true},
        {"job: unhonoured bits only", CPrinterStatus::MatchJobStatusMask, 0xFFFFFFFF & ~0x463u, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.match(c.value, c.mask), c.expected) << c.what;
}

// The status bits listed here OR to 0x5418DB and the job bits to 0x463. These are the masks whose
// complements the unhonoured-bits rows above expect to fail, so the two tests together fix the
// honoured sets exactly.
TEST(PrinterStatusMatch, EachHonouredBitMatchesAlone) {
    for (uint32_t bit : {0x1u, 0x2u, 0x8u, 0x10u, 0x40u, 0x80u, 0x800u, 0x1000u, 0x40000u, 0x100000u, 0x400000u}) {
        EXPECT_TRUE(CPrinterStatus::MatchStatusMask(bit, bit)) << std::hex << bit;
    }
    for (uint32_t bit : {0x1u, 0x2u, 0x20u, 0x40u, 0x400u}) {
        EXPECT_TRUE(CPrinterStatus::MatchJobStatusMask(bit, bit)) << std::hex << bit;
    }
}

// A fresh object has no log, zero masks and "-" for every job id, the text that stands for no job.
// ClearResults puts the results back to that state (flags, status and names, error text, job ids
// and documents) but leaves what the caller configured: the log, the printer name and the masks.
TEST(PrinterStatusObject, StartsClearAndClearResultsKeepsSettings) {
    CPrinterStatus status("office");
    EXPECT_EQ(status.FLog, nullptr);
    EXPECT_EQ(status.FPrinterName, "office");
    // OR-ing the six masks checks that all of them are zero in a single comparison.
    EXPECT_EQ(status.FAbortStatusMask | status.FStopStatusMask | status.FAbortAttributeMask |
                  status.FStopAttributeMask | status.FAbortJobStatusMask | status.FStopJobStatusMask,
              0u);
    for (const std::string* id : {&status.FLastJobId, &status.FAbortJobId, &status.FStopJobId}) EXPECT_EQ(*id, "-");

    TCLog log;
    status.FLog = &log;
    status.FAbortStatusMask = 7;
    status.FStopJobStatusMask = 9;
    status.FValid = status.FAnyMatch = status.FStopByStatus = true;
    status.FStatus = 0x10;
    status.FStatusNames = "PaperOut";
    status.FErrorText = "old";
    status.FAbortJobId = "12";
    status.FLastJobDocument = "doc";
    status.ClearResults();
    EXPECT_FALSE(status.FValid || status.FAnyMatch || status.FStopByStatus);
    EXPECT_EQ(status.FStatus, 0u);
    EXPECT_EQ(status.FStatusNames, "");
    EXPECT_EQ(status.FErrorText, "");
    EXPECT_EQ(status.FAbortJobId, "-");
    EXPECT_EQ(status.FLastJobDocument, "");
    EXPECT_EQ(status.FLog, &log);
    EXPECT_EQ(status.FPrinterName, "office");
    EXPECT_EQ(status.FAbortStatusMask, 7u);
    EXPECT_EQ(status.FStopJobStatusMask, 9u);
}

// These are the scan results a queue case compares: the last, abort and stop job ids and the two
// flags.
struct Scanned {
    std::string lastId, abortId, stopId;
    bool abortFlag, stopFlag;
};

// A new object per call keeps one case's results from reaching the next. Only the job masks are
// set, so the printer masks stay zero and cannot affect the scan.
Scanned Scan(const std::vector<JobInfo>& jobs, uint32_t abortMask, uint32_t stopMask) {
    CPrinterStatus status("q");
    status.FAbortJobStatusMask = abortMask;
    status.FStopJobStatusMask = stopMask;
    status.ScanJobs(jobs);
    // The invariant: a recorded job comes only with its flag.
    EXPECT_EQ(status.FAbortByJobStatus, status.FAbortJobId != "-");
    EXPECT_EQ(status.FStopByJobStatus, status.FStopJobId != "-");
    return {status.FLastJobId, status.FAbortJobId, status.FStopJobId, status.FAbortByJobStatus,
            status.FStopByJobStatus};
}

// The scan walks the queue in order. Each abort match overwrites the abort record and each stop
// match overwrites the stop record, so the latest match wins: with jobs 11 and 13 both matching,
// 13 is kept. Once both flags are set the scan ends, and the last-job record is filled only if the
// walk reaches the final job. In the 41..44 row, job 43 aborts after job 42 was the latest stop,
// so job 44 is never read and lastId stays "-". A single job matching both, like 31, fills all
// three records.
TEST(PrinterStatusScan, FollowsTheQueueRules) {
    // These are job status bits, fed to the same mask test as MatchJobStatusMask, so 0x80 | 0x100
    // in the last row cannot match even with full masks.
    constexpr uint32_t kPaused = 0x1, kError = 0x2, kPrinting = 0x10, kPaperOut = 0x40;
    struct Case {
        const char* what;
        std::vector<JobInfo> jobs;
        uint32_t abortMask, stopMask;
        Scanned expected;
    } const cases[] = {
        {"empty queue", {}, 0xFFFFFFFF, 0xFFFFFFFF, {"-", "-", "-", false, false}},
        {"nothing matches",
         {{1, "q", "a", kPrinting}, {2, "q", "b", 0}},
         kError,
         kPaused,
         {"2", "-", "-", false, false}},
        {"abort at 1 and 3, the last one is kept",
         {{11, "q", "a", kError}, {12, "q", "b", kPrinting}, {13, "q", "c", kError}},
         kError,
         kPaused,
         {"13", "13", "-", true, false}},
        {"first job matches both: scan stops before the last",
         {{21, "q", "a", kError | kPaused}, {22, "q", "b", kError}, {23, "q", "c", 0}},
         kError,
         kPaused,
         {"-", "21", "21", true, true}},
        {"only job matches both: it is also the last",
         {{31, "q", "a", kError | kPaused}},
         kError,
         kPaused,
         {"31", "31", "31", true, true}},
        {"stop seen first, abort later stops the scan",
         {{41, "q", "a", kPaused}, {42, "q", "b", kPaused}, {43, "q", "c", kPaperOut}, {44, "q", "d", kPaused}},
         kPaperOut,
         kPaused,
         {"-", "43", "42", true, true}},
        {"unhonoured bits never match",
         {{51, "q", "a", 0x80 | 0x100}},
         0xFFFFFFFF,
         0xFFFFFFFF,
         {"51", "-", "-", false, false}},
    };
    for (const Case& c : cases) {
        // Each row is scanned by the helper, which also checks that each flag agrees with its
        // recorded id.
        const Scanned got = Scan(c.jobs, c.abortMask, c.stopMask);
        EXPECT_EQ(got.lastId, c.expected.lastId) << c.what;
        EXPECT_EQ(got.abortId, c.expected.abortId) << c.what;
        EXPECT_EQ(got.stopId, c.expected.stopId) << c.what;
        EXPECT_EQ(got.abortFlag, c.expected.abortFlag) << c.what;
        EXPECT_EQ(got.stopFlag, c.expected.stopFlag) << c.what;
    }
}

// The records keep the job's full status, not only the bits that matched. Mask 0x40 picks job 7,
// yet FAbortJobStatus is 0x50 and its names include JobPrinting. Job 8 sets the second flag and is
// also the last job, so the scan ends there with the last record filled as well.
TEST(PrinterStatusScan, RecordsCarryStatusNamesAndDocument) {
    CPrinterStatus status("q");
    status.FAbortJobStatusMask = 0x40;
    status.FStopJobStatusMask = 0x1;
    status.ScanJobs({{7, "q", "20240101000000 a.tif", 0x40 | 0x10}, {8, "q", "20240101000001 b.tif", 0x1}});
    EXPECT_EQ(status.FAbortJobStatus, 0x50u);
    EXPECT_EQ(status.FAbortJobStatusNames, "PaperOut, JobPrinting");
    EXPECT_EQ(status.FAbortJobDocument, "20240101000000 a.tif");
    EXPECT_EQ(status.FStopJobStatusNames, "JobPaused");
    EXPECT_EQ(status.FStopJobDocument, "20240101000001 b.tif");
    EXPECT_EQ(status.FLastJobId, "8");
    EXPECT_EQ(status.FLastJobStatus, 0x1u);
    EXPECT_EQ(status.FLastJobStatusNames, "JobPaused");
}

// System error texts are the spooler layer's own messages, and a code it does not know, such as
// 0xDEAD, yields an empty string.
TEST(PrinterStatusErrors, SystemTextsComeFromTheSpoolerLayer) {
    EXPECT_EQ(CPrinterStatus::GetSystemErrorText(uint32_t(SpoolerError::InvalidPrinterName)),
              "The printer name is invalid.");
    EXPECT_EQ(CPrinterStatus::GetSystemErrorText(0xDEAD), "");
}

}  // namespace
