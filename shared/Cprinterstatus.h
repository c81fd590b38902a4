#pragma once
// A snapshot of one printer: its attributes, status and queue length and,
// when asked, the jobs in its queue; the names of the set bits; and the tests
// of the snapshot against the abort and stop condition masks.
//
// Data members are public: callers set the masks and FPrinterName and read
// the results directly. An object belongs to one thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Spooler.h"

class TCLog;

class CPrinterStatus {
public:
    explicit CPrinterStatus(const std::string& printerName);
    virtual ~CPrinterStatus();

    TCLog* FLog;  // not owned
    std::string FPrinterName;
    bool FValid;
    std::string FErrorText;
    // Why the printer cannot take jobs, in the spooler's terms ("unknown
    // queue", "not accepting jobs", "scheduler not reachable at ..."); ""
    // while it can. For the reason line after a stop or abort.
    std::string FUnavailableReason;
    bool FAnyMatch;
    bool FAbortByAttribute;
    bool FAbortByStatus;
    bool FAbortByJobStatus;
    bool FStopByAttribute;
    bool FStopByStatus;
    bool FStopByJobStatus;
    uint32_t FAbortStatusMask;
    uint32_t FAbortAttributeMask;
    uint32_t FStopAttributeMask;
    uint32_t FStopStatusMask;
    uint32_t FAbortJobStatusMask;
    uint32_t FStopJobStatusMask;
    uint32_t FAttributes;
    uint32_t FStatus;
    uint32_t FQueuedJobCount;
    std::string FAttributeNames;
    std::string FStatusNames;
    uint32_t FLastJobStatus;
    std::string FLastJobId;
    std::string FLastJobStatusNames;
    std::string FLastJobDocument;
    uint32_t FAbortJobStatus;
    std::string FAbortJobId;
    std::string FAbortJobStatusNames;
    std::string FAbortJobDocument;
    uint32_t FStopJobStatus;
    std::string FStopJobId;
    std::string FStopJobStatusNames;
    std::string FStopJobDocument;

    void ClearResults();
    // The query with error logging; what both programs call.
    void Refresh(bool withJobs);
    void QueryPrinter(bool withJobs, bool logErrors);
    // Walks a queue listing in order and fills the last-job, abort-job and
    // stop-job records and the two job flags from it.
    void ScanJobs(const std::vector<JobInfo>& jobs);

    static std::string GetSystemErrorText(uint32_t errorCode);
    static std::string GetAttributeNames(uint32_t attributes);
    static std::string GetStatusNames(uint32_t status);
    static std::string GetJobStatusNames(uint32_t jobStatus);
    static bool MatchAttributeMask(uint32_t attributes, uint32_t mask);
    static bool MatchStatusMask(uint32_t status, uint32_t mask);
    static bool MatchJobStatusMask(uint32_t jobStatus, uint32_t mask);

private:
    void LogError(bool logErrors) const;
};
