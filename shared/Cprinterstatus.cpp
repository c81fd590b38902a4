/*
 * Queries one printer through the spooler and turns the answer into the public result fields.
 * QueryPrinter clears the old results, opens the printer, reads its attributes, status and job
 * count, names the set bits from the tables below and tests them against the six caller-set masks;
 * when asked, it then scans the job list. Each failure fills FErrorText, logs it when asked and
 * returns early, so the fields set before that point keep their values and the rest keep their
 * cleared ones. ClearResults leaves the masks alone, so a caller sets them once and can query as
 * often as needed.
 */
#include "Cprinterstatus.h"

#include <new>
#include <optional>
#include <utility>

#include "Clog.h"
#include "Strings.h"

namespace {

// A display name and its bit. The tables are sorted by name, not by bit value, and JoinNames keeps
// that order.
struct NamedBit {
    const char* name;
    uint32_t bit;
};

// clang-format off
constexpr NamedBit kAttributeNames[] = {
    {"IsBiDirectional", 0x800},  {"IsDefault", 0x4},        {"IsDirectPrinting", 0x2},
    {"IsDoCompleteFirst", 0x200}, {"IsFax", 0x4000},        {"IsHidden", 0x20},
    {"IsHoldingMismatched", 0x80}, {"IsKeepingPrintedJobs", 0x100}, {"IsLocal", 0x40},
    {"IsNetwork", 0x10},          {"IsPublished", 0x2000},  {"IsQueued", 0x1},
    {"IsRawOnly", 0x1000},        {"IsShared", 0x8},        {"IsWorkOffline", 0x400},
};

constexpr NamedBit kStatusNames[] = {
    {"Busy", 0x200},           {"DoorOpen", 0x400000},   {"Error", 0x2},
    {"Initializing", 0x8000},  {"InputOutputActive", 0x100}, {"ManualFeed", 0x20},
    {"NotAvailable", 0x1000},  {"NoToner", 0x40000},     {"Offline", 0x80},
    {"OutOfMemory", 0x200000}, {"OutPutBinFull", 0x800}, {"PagePunt", 0x80000},
    {"PaperJam", 0x8},         {"PaperOut", 0x10},       {"PaperProblem", 0x40},
    {"Paused", 0x1},           {"PendingDeletion", 0x4}, {"PowerSave", 0x1000000},
    {"Printing", 0x400},       {"Processing", 0x4000},   {"ServerUnknown", 0x800000},
    {"TonerLow", 0x20000},     {"UserInterventionRequired", 0x100000}, {"Waiting", 0x2000},
    {"WarmingUp", 0x10000},
};

constexpr NamedBit kJobStatusNames[] = {
    {"UserInterventionNeeded", 0x400}, {"DriverBlocked", 0x200}, {"PaperOut", 0x40},
    {"Offline", 0x20},                 {"JobPrinting", 0x10},    {"JobIsPrinted", 0x80},
    {"JobSpooling", 0x8},              {"JobDeleting", 0x4},     {"JobIsDeleted", 0x100},
    {"JobError", 0x2},                 {"JobPaused", 0x1},
};
// clang-format on

// The only bits a condition test looks at; every other bit is informative.
constexpr uint32_t kAttributeConditionBits = 0x400;
// A mask bit outside these sets never matches: Busy (0x200) or Printing (0x400) in a status mask
// has no effect.
constexpr uint32_t kStatusConditionBits =
    0x1 | 0x2 | 0x8 | 0x10 | 0x40 | 0x80 | 0x800 | 0x1000 | 0x40000 | 0x100000 | 0x400000;
constexpr uint32_t kJobStatusConditionBits = 0x1 | 0x2 | 0x20 | 0x40 | 0x400;

// The spooler's bit for a printer that cannot be opened.
constexpr uint32_t kNotAvailableStatus = 0x1000;

// Names of the set bits in table order, joined by ", ". Attributes 0x5 give "IsDefault, IsQueued"
// because IsDefault comes first in the table. Bits without an entry are dropped, and 0 gives "".
template <size_t N>
std::string JoinNames(const NamedBit (&table)[N], uint32_t value) {
    std::string names;
    for (const NamedBit& entry : table) {
        if ((value & entry.bit) == 0) continue;
        if (!names.empty()) names += ", ";
        names += entry.name;
    }
    return names;
}

// Reads the thread's last spooler error, so it has to run right after the failing call, before
// another spooler call replaces that error.
std::string LastErrorText() { return CPrinterStatus::GetSystemErrorText(static_cast<uint32_t>(GetSpoolerLastError())); }

// The reason a printer could not be opened, from the thread's last spooler error.
std::string OpenFailureReason() {
    const SpoolerError error = GetSpoolerLastError();
    const std::string detail = GetSpoolerLastErrorDetail();
    switch (error) {
        case SpoolerError::InvalidPrinterName:
            // The detail is added in parentheses only when the spooler gave one.
            return "unknown queue" + (detail.empty() ? std::string() : " (" + detail + ")");
        // An unreachable server and a timeout give the same reason, naming the address from
        // SpoolerAddress().
        case SpoolerError::ServerUnavailable:
        case SpoolerError::Timeout: return "scheduler not reachable at " + SpoolerAddress();
        case SpoolerError::NotAcceptingJobs: return "not accepting jobs";
        default:
            return SpoolerErrorText(static_cast<uint32_t>(error)) +
                   (detail.empty() ? std::string() : " (" + detail + ")");
    }
}

}  // namespace

// All six masks start at 0, so nothing matches until the caller sets them. A null FLog means
// errors are not logged.
CPrinterStatus::CPrinterStatus(const std::string& printerName)
    : FLog(nullptr),
      FPrinterName(printerName),
      FAbortStatusMask(0),
      FAbortAttributeMask(0),
      FStopAttributeMask(0),
      FStopStatusMask(0),
      FAbortJobStatusMask(0),
      FStopJobStatusMask(0) {
    ClearResults();
}

CPrinterStatus::~CPrinterStatus() = default;

// Resets every result to its no-answer value. Job ids become "-" rather than "", and the printer
// name, log and masks are kept.
void CPrinterStatus::ClearResults() {
    FErrorText.clear();
    FUnavailableReason.clear();
    FValid = false;
    FAnyMatch = false;
    FAbortByAttribute = false;
    FAbortByStatus = false;
    FAbortByJobStatus = false;
    FStopByAttribute = false;
    FStopByStatus = false;
    FStopByJobStatus = false;
    FAttributes = 0;
    FStatus = 0;
    FQueuedJobCount = 0;
    FAttributeNames.clear();
    FStatusNames.clear();
    FLastJobStatus = 0;
    FLastJobId = "-";
    FLastJobStatusNames.clear();
    FLastJobDocument.clear();
    FAbortJobStatus = 0;
    FAbortJobId = "-";
    FAbortJobStatusNames.clear();
    FAbortJobDocument.clear();
    FStopJobStatus = 0;
    FStopJobId = "-";
    FStopJobStatusNames.clear();
    FStopJobDocument.clear();
}

// Refresh always logs errors; QueryPrinter with logErrors false is the silent form.
void CPrinterStatus::Refresh(bool withJobs) { QueryPrinter(withJobs, true); }

void CPrinterStatus::LogError(bool logErrors) const {
    if (logErrors && FLog != nullptr) FLog->WriteLine("ERROR: " + FErrorText);
}

void CPrinterStatus::QueryPrinter(bool withJobs, bool logErrors) {
    // Clearing first means a failed query never leaves results from an earlier one.
    ClearResults();

    // The handle closes itself on every path out of this function.
    std::unique_ptr<PrinterHandle> printer = OpenPrinter(FPrinterName);
    // On an open failure FValid stays false, yet the status becomes NotAvailable and is tested
    // against the abort and stop status masks. A mask holding that bit can therefore react to a
    // printer that is unknown or unreachable. FAnyMatch stays false on this path.
    if (!printer) {
        FErrorText = "PRINTER_STATUS_NOT_AVAILABLE ," + LastErrorText();
        FUnavailableReason = OpenFailureReason();
        LogError(logErrors);
        FStatus = kNotAvailableStatus;
        FAbortByStatus = MatchStatusMask(kNotAvailableStatus, FAbortStatusMask);
        FStopByStatus = MatchStatusMask(kNotAvailableStatus, FStopStatusMask);
        return;
    }

    std::optional<PrinterInfo2> info;
    // Running out of memory while reading the printer info is caught and reported like any other
    // failure, with FValid still false.
    try {
        info = GetPrinterInfo2(*printer);
    } catch (const std::bad_alloc&) {
        FErrorText =
            "Failure to allocate memory. " + GetSystemErrorText(static_cast<uint32_t>(SpoolerError::NotEnoughMemory));
        LogError(logErrors);
        return;
    }
    // An empty answer without an exception is a spooler failure, so the text takes the thread's
    // last error.
    if (!info) {
        FErrorText = "CAN'T OPEN PRINTER ," + LastErrorText();
        LogError(logErrors);
        return;
    }

    FValid = true;
    FAttributes = info->attributes;
    FStatus = info->status;
    // A printer that answers with the NotAvailable bit gets the same reason text as a queue that
    // refuses jobs.
    if ((FStatus & kNotAvailableStatus) != 0) FUnavailableReason = "not accepting jobs";
    FQueuedJobCount = info->jobCount;
    FAttributeNames = GetAttributeNames(FAttributes);
    FStatusNames = GetStatusNames(FStatus);
    // Each flag needs the bit to be set in the printer's value, in the caller's mask and in the
    // condition set.
    FAbortByAttribute = MatchAttributeMask(FAttributes, FAbortAttributeMask);
    FAbortByStatus = MatchStatusMask(FStatus, FAbortStatusMask);
    FStopByAttribute = MatchAttributeMask(FAttributes, FStopAttributeMask);
    FStopByStatus = MatchStatusMask(FStatus, FStopStatusMask);

    if (withJobs) {
        std::optional<std::vector<JobInfo>> jobs;
        try {
            jobs = EnumJobs(*printer, 0, FQueuedJobCount);
        } catch (const std::bad_alloc&) {
            FErrorText = "Failure to allocate memory 2. " +
                         GetSystemErrorText(static_cast<uint32_t>(SpoolerError::NotEnoughMemory));
            LogError(logErrors);
            // FValid goes back to false, but the attribute and status fields and flags set above
            // keep their values.
            FValid = false;
            return;
        }
        if (!jobs) {
            FErrorText = "get datas from printer , " + LastErrorText();
            LogError(logErrors);
            FValid = false;
            return;
        }
        ScanJobs(*jobs);
    }

    // FAnyMatch sums up all six flags. It is reached only when every step above succeeded.
    FAnyMatch = FAbortByAttribute || FAbortByStatus || FStopByAttribute || FStopByStatus || FAbortByJobStatus ||
                FStopByJobStatus;
}

// Each matching job overwrites the previous abort or stop record, so each record holds the latest
// match seen. The loop stops as soon as both kinds have matched, and the last-job record is filled
// only when the loop reaches the final entry. An empty list leaves every record at its cleared
// value.
void CPrinterStatus::ScanJobs(const std::vector<JobInfo>& jobs) {
    for (size_t i = 0; i < jobs.size(); ++i) {
        const JobInfo& job = jobs[i];
        if (i + 1 == jobs.size()) {
            FLastJobId = IntToStr(job.jobId);
            FLastJobStatus = job.status;
            FLastJobStatusNames = GetJobStatusNames(job.status);
            FLastJobDocument = job.document;
        }
        if (MatchJobStatusMask(job.status, FAbortJobStatusMask)) {
            FAbortByJobStatus = true;
            FAbortJobId = IntToStr(job.jobId);
            FAbortJobStatus = job.status;
            FAbortJobStatusNames = GetJobStatusNames(job.status);
            FAbortJobDocument = job.document;
        }
        if (MatchJobStatusMask(job.status, FStopJobStatusMask)) {
            FStopByJobStatus = true;
            FStopJobId = IntToStr(job.jobId);
            FStopJobStatus = job.status;
            FStopJobStatusNames = GetJobStatusNames(job.status);
            FStopJobDocument = job.document;
        }
        if (FAbortByJobStatus && FStopByJobStatus) break;
    }
}

std::string CPrinterStatus::GetSystemErrorText(uint32_t errorCode) { return SpoolerErrorText(errorCode); }

std::string CPrinterStatus::GetAttributeNames(uint32_t attributes) { return JoinNames(kAttributeNames, attributes); }

std::string CPrinterStatus::GetStatusNames(uint32_t status) { return JoinNames(kStatusNames, status); }

std::string CPrinterStatus::GetJobStatusNames(uint32_t jobStatus) { return JoinNames(kJobStatusNames, jobStatus); }

bool CPrinterStatus::MatchAttributeMask(uint32_t attributes, uint32_t mask) {
    return (attributes & mask & kAttributeConditionBits) != 0;
}

// Status Busy|PaperOut (0x210) against mask 0x210 gives 0x210 & 0x210 & kStatusConditionBits =
// 0x10, a match from PaperOut alone. A mask of 0x200 gives 0, so there is no match.
bool CPrinterStatus::MatchStatusMask(uint32_t status, uint32_t mask) {
    return (status & mask & kStatusConditionBits) != 0;
}

bool CPrinterStatus::MatchJobStatusMask(uint32_t jobStatus, uint32_t mask) {
    return (jobStatus & mask & kJobStatusConditionBits) != 0;
}
