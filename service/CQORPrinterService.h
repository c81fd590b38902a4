#pragma once
// The service module: everything the print service keeps for its lifetime
// (the two job database connections, the master log writers, the running
// workers and the daily report entries), its life-cycle handlers, the job
// state and statistics writers and the scheduler.
//
// Where the class lives (service/):
//   CQORPrinterService.cpp            construction, life-cycle handlers, start-up clean-up, master logs
//   CQORPrinterServiceScheduler.cpp   the scheduler tick, job starts, the watchdog, the job-end handler
//   CQORPrinterServiceJobState.cpp    the writers of the job-state rows (JobStateRow.h) and the database repair
//   CQORPrinterServiceJobRows.cpp     row writes that must land (kept and retried), orphaned kStarted rows,
//                                     rows of active jobs that lost theirs
//   CQORPrinterServiceStatistics.cpp  run counters: daily report entries and table JobStats
//
// Threads: the constructor, ServiceDestroy, the scheduler tick and the
// workers' termination handler run on the main thread; start, stop, pause,
// continue and shutdown on the service thread; the workers' master error
// log lines come on their own threads. Locks, always taken in this order:
// running workers, report entries, destQuery, destQuery2, the error log
// relay, master logs; the timer's lock may be taken under any of them, none
// of them under it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ABSDatabase.h"
#include "ABSQuery.h"
#include "Clog.h"
#include "DateTime.h"
#include "JobCounters.h"
#include "JobSettings.h"
#include "SchedulerTimer.h"
#include "WorkerStart.h"

class TThPrintFile22;

// One job's entry of the daily report: the sums of its runs since the last
// report with reset.
struct APR_REPORT {
    std::string FJobKeyName;
    std::string FJobName;
    JobKind FKind = JobKind::Move;
    JobCounters FCounters;
};

// A list with its own lock, like the class library's thread list.
template <typename T>
struct LockedList {
    std::mutex Lock;
    std::vector<T> Items;
};

class TQORTPrnSrv {
public:
    // Reads the settings key once: database file, master log switches.
    explicit TQORTPrnSrv(std::unique_ptr<SchedulerTimer> timer);
    ~TQORTPrnSrv();
    TQORTPrnSrv(const TQORTPrnSrv&) = delete;
    TQORTPrnSrv& operator=(const TQORTPrnSrv&) = delete;

    // Life-cycle handlers; the bool results are left true as the framework sets them.
    void ServiceStart(bool& started);
    void ServiceStop(bool& stopped);
    void ServicePause(bool& paused);
    void ServiceContinue(bool& continued);
    void ServiceShutdown();
    void ServiceBeforeUninstall();
    void ServiceDestroy();

    // The scheduler (main thread).
    void TimerLauf2Timer();
    void KillTimedOutWorkers();                       // with FRunningWorkers locked
    void StopWorkerOfJob(const std::string& jobKey);  // with FRunningWorkers locked
    void StartJob(const std::string& jobKey);
    // Logs why in both master logs and leaves the job without a next start.
    void SetJobAside(const std::string& jobKey, const std::string& jobName, const std::string& why,
                     const std::string& startedAt);
    void WorkerTerminated(TThPrintFile22* worker);

    // Job state table. Both return false when the database could not be
    // written (their error lines are in the master log).
    bool SetJobState(const std::string& jobKey, std::string active, const std::string& jobName, std::string status,
                     const std::string& errorText, const std::string& stopFlag);
    bool SetJobTimes(const std::string& jobKey, const std::string& startedAt, const std::string& nextStart);

    // A job row's state and times that must reach the database: written now,
    // or kept and tried again at every tick until they are (a run's end
    // under another program's lock must not leave its row kStarted). The
    // tick's retries make one attempt each and write no further error line.
    struct RowWrite {
        std::string active, name, status, errorText, startedAt, nextStart;
        bool writeTimes = true;
        bool stateWritten = false;
    };
    void WriteJobRow(const std::string& jobKey, RowWrite write);
    // The tick's part: the start-up clean-up a lock put off with the start
    // rows after it, the row writes kept, then rows kStarted of jobs no
    // worker runs, ended with their next start. False while the clean-up is
    // still put off.
    bool CatchUpJobRows();
    size_t PendingRowWrites();
    // How often the tick looks for active jobs that lost their row (deleted
    // by another program, or gone with a removed "-wal"): without a row a
    // job is never due again.
    static constexpr TDateTime kLostRowCheckSpacing = 30.0 / 86400.0;

    // Run statistics and daily report.
    void AddReportEntry(const std::string& jobKey, const std::string& jobName, JobKind kind);
    // Adds a run's counters to its job's report entry and the day's row.
    void AddRunStatistics(const std::string& jobKey, const JobCounters& counters);
    void WriteDailyReport(bool reset);

    // Waits, on a thread other than the main thread, until every worker has
    // ended and its termination handler has run; false after FWorkerEndBound.
    bool WaitForWorkers();

    // Writes a line to the master error log, from any thread; lines that
    // come after ServiceDestroy are dropped. For the workers and for the
    // program's own reports (the settings store's failures).
    MasterErrorReporter MasterErrorLogReporter();

    // For tests and the scheduler: the repair count under its lock.
    int32_t DbErrorCount();

    // For tests: the running workers' list and the master log helpers.
    friend struct ServiceModuleTestAccess;

private:
    std::unique_ptr<SchedulerTimer> TimerLauf2;
    TABSDatabase dbFormOut;
    TABSDatabase dbFormOut2;
    TABSQuery destQuery;   // on dbFormOut: start-up clean-up, job rows, statistics
    TABSQuery destQuery2;  // on dbFormOut2: the scheduler's two queries

    int32_t FDbErrorCount = 0;  // guarded by FDbLock
    const std::string FVersion = "1.0.3.4";
    std::string FLastReportDay;  // main thread and service start only

    std::unique_ptr<LockedList<TThPrintFile22*>> FRunningWorkers;
    std::unique_ptr<LockedList<std::unique_ptr<APR_REPORT>>> FReportEntries;

    // The master logs; null when switched off. Written through the helpers
    // below, which keep the threads apart.
    std::unique_ptr<TCLog> FMasterLog;
    std::unique_ptr<TCLog> FMasterErrorLog;
    std::unique_ptr<TCLog> FMasterReportLog;

    void MasterLogLine(const std::string& text);
    void MasterLogLabeled(const std::string& label, const std::string& text);
    void MasterLogRaw(const std::string& text);
    // A text of several lines: the first stamped, the others raw below it;
    // each line escaped as log text, the text's own line breaks kept.
    void MasterLogTextLines(const std::string& text);
    void MasterErrorLogLine(const std::string& text);
    void MasterErrorLogLabeled(const std::string& label, const std::string& text);
    bool HasMasterLog();
    // A master log that is a link or another user's file is never written;
    // the master error log says so at the start.
    void ReportRefusedMasterLogs();

    // What MasterErrorLogReporter's reporters write through. A worker given
    // up may outlive the module: ServiceDestroy empties the relay, and the
    // reporters it handed out then drop their lines.
    struct ErrorLogRelay {
        std::mutex Lock;
        TQORTPrnSrv* Module = nullptr;
    };
    const std::shared_ptr<ErrorLogRelay> FErrorLogRelay = std::make_shared<ErrorLogRelay>();

    // How long a stop or shutdown waits for the runs to end.
    std::chrono::milliseconds FWorkerEndBound{20000};

    void RunTick();
    // The tick's steps: the watchdog, rows left behind and one stop request;
    // then the job due longest that no worker runs.
    void WatchRunningWorkers();
    struct DueJob {
        std::string key, nextStart, name, startedAt;
    };
    DueJob FindDueJob();
    void EndAllWorkers();  // with FRunningWorkers locked
    void SetTimerWanted(bool wanted);
    void CloseConnections();
    bool TimerWanted();
    void CleanUpJobRows();
    // With FDbLock; raise on failure. Rows of earlier runs are those not
    // kFatalError; with a start text, only those not written since then.
    void DeleteRowsOfEarlierRuns(const std::string& writtenSince = "");
    std::set<std::string> KeysOfRowsToKeep();
    // The start rows as the settings are now, skipping the jobs in `keep`;
    // with `logJobs` the active jobs are named in the master log.
    // Jobs with a row in `fatalReasons` were switched off by an error: they
    // are listed with its reason and switched off in the settings too.
    void WriteStartRows(const std::string& startText, bool writeRows, bool logJobs,
                        const std::set<std::string>& keep = {},
                        const std::map<std::string, std::string>& fatalReasons = {});
    // Rows kFatalError by job key, with their reason; none when unreadable.
    std::map<std::string, std::string> ReasonsOfFatalRows();
    // Checks the job database, repairs it when it is damaged, says in the
    // master log what it did and sets the error count to 0.
    void RepairJobDatabase(bool atStart);
    // One attempt each, no line and no count: false when it failed.
    bool WriteJobStateOnce(const std::string& jobKey, std::string active, const std::string& jobName,
                           std::string status, std::string errorText, const std::string& stopFlag);
    // `lockedOut` tells whether the failure was another program's lock.
    bool WriteJobTimesOnce(const std::string& jobKey, const std::string& startedAt, const std::string& nextStart,
                           bool* lockedOut = nullptr);
    // With FDbLock. The first try writes as SetJobState and SetJobTimes do;
    // a retry makes one quiet attempt of each.
    bool TryWriteJobRow(const std::string& jobKey, RowWrite& write, bool retry);
    void EndOrphanedStartedRows();  // with FRunningWorkers locked
    // A worker runs the job, or its run's end waits to be written: the row
    // is the run's to write. With FRunningWorkers locked.
    bool RowWrittenByTheJobsRun(const std::string& jobKey);
    // Gives every active job without a row its row back with its next start,
    // at most once per kLostRowCheckSpacing; with FRunningWorkers locked.
    void RestoreLostJobRows();
    // Gives an active job without a row its row back, in one transaction
    // that checks for the row and reads the settings' switch again.
    enum class LostRow { Restored, NotLost, Failed };
    LostRow InsertLostJobRow(const std::string& jobKey, const std::string& lastStart);
    // The row a job gets at the start (its first run), or when it had lost
    // its row (the run after its last start).
    RowWrite StartRowOf(const JobSettings& settings, const std::string& startText, const std::string& lastStart = "");
    void LogLostRowWrittenAgain(const std::string& jobName);

    std::recursive_mutex FDbLock;  // destQuery, dbFormOut, FDbErrorCount, the five below
    std::map<std::string, RowWrite> FPendingRowWrites;
    bool FCleanUpPending = false;
    std::string FServiceStartText;  // rows a put-off clean-up finds written since are kept
    // When each job's last run started since the service start, and that
    // start: what a lost row's next start counts from.
    std::map<std::string, std::string> FLastStarts;
    std::string FRunsCountFrom;
    std::mutex FDb2Lock;              // destQuery2, dbFormOut2
    TDateTime FNextLostRowCheck = 0;  // main thread only
    std::mutex FLogLock;              // the three master log pointers
    std::atomic<bool> FDestroyed{false};
    // Whether the timer should run. A tick that ends re-enables the timer only
    // while it should, so a stop or pause during a tick is not undone.
    std::mutex FTimerLock;
    bool FTimerWanted = false;
};
