#include "CQORPrinterService.h"

#include <thread>

#include "ABSError.h"
#include "CThPrintFile22.h"
#include "DateTime.h"
#include "JobSchedule.h"
#include "JobSettings.h"
#include "JobStateRow.h"
#include "ProgramIdentity.h"
#include "QueryRows.h"
#include "RootValueNames.h"
#include "SqlText.h"
#include "Strings.h"
#include "Tregistrydatas2.h"

namespace {

// Each master log pair: the switch, the file and where the writer goes.
std::unique_ptr<TCLog> MakeMasterLog(TRegistryDatas2& store, const char* enabledValue, const char* fileValue) {
    const std::string enabled = store.ReadBaseValue(enabledValue);
    const std::string file = store.ReadBaseValue(fileValue);
    if (enabled != "YES") return nullptr;
    auto log = std::make_unique<TCLog>();
    log->FFileName = file;
    log->FEnabled = true;
    return log;
}

}  // namespace

TQORTPrnSrv::TQORTPrnSrv(std::unique_ptr<SchedulerTimer> timer)
    : TimerLauf2(std::move(timer)), destQuery(dbFormOut), destQuery2(dbFormOut2) {
    FRunningWorkers = std::make_unique<LockedList<TThPrintFile22*>>();
    FReportEntries = std::make_unique<LockedList<std::unique_ptr<APR_REPORT>>>();

    FErrorLogRelay->Module = this;

    TRegistryDatas2 store(identity::kSettingsKey);
    store.WriteBaseValue(rootvalue::kServiceVersion, FVersion);
    const std::string database = identity::JobDatabasePathIn(store.ReadBaseValue(rootvalue::kFrontendPath));
    dbFormOut.SetDatabaseFileName(database);
    dbFormOut2.SetDatabaseFileName(database);
    FMasterLog = MakeMasterLog(store, rootvalue::kMasterLogEnabled, rootvalue::kMasterLogFile);
    FMasterErrorLog = MakeMasterLog(store, rootvalue::kMasterErrorLogEnabled, rootvalue::kMasterErrorLogFile);
    FMasterReportLog = MakeMasterLog(store, rootvalue::kMasterReportLogEnabled, rootvalue::kMasterReportLogFile);
    if (TimerLauf2) TimerLauf2->SetInterval(1000);
}

TQORTPrnSrv::~TQORTPrnSrv() { ServiceDestroy(); }

bool TQORTPrnSrv::HasMasterLog() {
    std::lock_guard<std::mutex> lock(FLogLock);
    return FMasterLog != nullptr;
}

void TQORTPrnSrv::MasterLogLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(FLogLock);
    if (FMasterLog) FMasterLog->WriteLine(text);
}

void TQORTPrnSrv::MasterLogLabeled(const std::string& label, const std::string& text) {
    std::lock_guard<std::mutex> lock(FLogLock);
    if (FMasterLog) FMasterLog->WriteLabeledLine(label, text);
}

void TQORTPrnSrv::MasterLogRaw(const std::string& text) {
    std::lock_guard<std::mutex> lock(FLogLock);
    if (FMasterLog) FMasterLog->WriteRawLine(text);
}

void TQORTPrnSrv::MasterLogTextLines(const std::string& text) {
    std::lock_guard<std::mutex> lock(FLogLock);
    if (!FMasterLog) return;
    size_t start = 0;
    bool first = true;
    do {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (first) FMasterLog->WriteLine(line);
        else FMasterLog->WriteRawLine(line);
        first = false;
        start = end + 1;
    } while (start < text.size());  // a last line break ends the text, it starts no empty line
}

void TQORTPrnSrv::MasterErrorLogLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(FLogLock);
    if (FMasterErrorLog) FMasterErrorLog->WriteLine(text);
}

void TQORTPrnSrv::MasterErrorLogLabeled(const std::string& label, const std::string& text) {
    std::lock_guard<std::mutex> lock(FLogLock);
    if (FMasterErrorLog) FMasterErrorLog->WriteLabeledLine(label, text);
}

MasterErrorReporter TQORTPrnSrv::MasterErrorLogReporter() {
    return [relay = FErrorLogRelay](const std::string& line) {
        std::lock_guard<std::mutex> lock(relay->Lock);
        if (relay->Module) relay->Module->MasterErrorLogLine(line);
    };
}

int32_t TQORTPrnSrv::DbErrorCount() {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    return FDbErrorCount;
}

void TQORTPrnSrv::CloseConnections() {
    {
        std::lock_guard<std::recursive_mutex> lock(FDbLock);
        destQuery.Close();
        dbFormOut.Close();
    }
    std::lock_guard<std::mutex> lock(FDb2Lock);
    destQuery2.Close();
    dbFormOut2.Close();
}

void TQORTPrnSrv::DeleteRowsOfEarlierRuns(const std::string& writtenSince) {
    const std::string notFailed = staterow::IsNot(staterow::kStatus, staterow::kFatalError);
    if (writtenSince.empty()) {
        absquery::Run(destQuery, staterow::DeleteWhere(notFailed));
    } else {
        // The control panel's activations since then carry their time.
        absquery::Run(destQuery, staterow::DeleteWhere(notFailed + " AND (" + staterow::kStartedAt + " IS NULL OR " +
                                                       staterow::kStartedAt + "<'" + SqlQuote(writtenSince) + "')"));
    }
}

std::set<std::string> TQORTPrnSrv::KeysOfRowsToKeep() {
    std::set<std::string> keys;
    absquery::ForEachRow(destQuery, staterow::SelectWhere(staterow::IsNot(staterow::kStatus, staterow::kFatalError)),
                         [&](const TABSQuery& row) { keys.insert(row.FieldByName(staterow::kKey).AsString()); });
    return keys;
}

void TQORTPrnSrv::CleanUpJobRows() {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    FCleanUpPending = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool locked = false;
        try {
            DeleteRowsOfEarlierRuns();
            return;
        } catch (const EABSError& e) {
            locked = e.IsBusy();
        } catch (const std::exception&) {
        }
        MasterLogLine("ERROR, can't open Database, 1001");
        // Another program's lock is no damage: it counts toward no repair.
        if (!locked) ++FDbErrorCount;
        if (FDbErrorCount > 3) {
            RepairJobDatabase(true);
            return;
        }
        if (attempt == 3) {
            // The clean-up and the job rows wait for the tick that can write them.
            FCleanUpPending = true;
            if (locked) MasterLogLine("Database locked by another program: the job rows follow once it is free.");
        }
    }
}

void TQORTPrnSrv::ReportRefusedMasterLogs() {
    std::lock_guard<std::mutex> lock(FLogLock);
    for (const TCLog* log : {FMasterLog.get(), FMasterErrorLog.get(), FMasterReportLog.get()}) {
        if (log == nullptr) continue;
        const std::string reason = RefusedLogFileReason(log->FFileName);
        // The writers drop every line into such a file; the administrator learns why.
        if (!reason.empty() && FMasterErrorLog) {
            FMasterErrorLog->WriteLine("ERROR, Log file '" + log->FFileName + "' refused: " + reason);
        }
    }
}

TQORTPrnSrv::RowWrite TQORTPrnSrv::StartRowOf(const JobSettings& settings, const std::string& startText,
                                              const std::string& lastStart) {
    RowWrite row;
    row.name = settings.name;
    row.status = staterow::kEnded;
    row.startedAt = startText;
    row.active = settings.Active() ? staterow::kYes : staterow::kNo;
    row.writeTimes = false;
    if (!settings.Active()) return row;
    try {
        const TDateTime next = lastStart.empty() ? settings.schedule.FirstRun() : settings.schedule.NextRun(lastStart);
        row.nextStart = FormatTimestampText(next);
        row.writeTimes = true;
    } catch (const std::exception& e) {
        // A daily time that is no time of day: the job gets its row but no
        // next start, so it never becomes due, and the administrator learns why.
        const std::string text = "ERROR, Job '" + settings.name + "' has an invalid start time '" +
                                 settings.schedule.runAt + "': " + e.what();
        MasterLogLine(text);
        MasterErrorLogLine(text);
    }
    return row;
}

std::map<std::string, std::string> TQORTPrnSrv::ReasonsOfFatalRows() {
    std::map<std::string, std::string> reasons;
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    try {
        absquery::ForEachRow(destQuery, staterow::SelectWhere(staterow::Is(staterow::kStatus, staterow::kFatalError)),
                             [&](const TABSQuery& row) {
                                 reasons[row.FieldByName(staterow::kKey).AsString()] =
                                     row.FieldByName(staterow::kErrorText).AsString();
                             });
    } catch (const std::exception&) {
        // Unreadable now: the rows keep their state all the same, the list names them as active.
    }
    return reasons;
}

void TQORTPrnSrv::WriteStartRows(const std::string& startText, bool writeRows, bool logJobs,
                                 const std::set<std::string>& keep,
                                 const std::map<std::string, std::string>& fatalReasons) {
    TRegistryDatas2 store(identity::kSettingsKey);
    store.CountJobs();
    for (int32_t index = 0; index < store.FJobCount; ++index) {
        const std::string key = store.GetJobKeyName(static_cast<uint32_t>(index));
        JobSettings settings = ReadJobSettings(store, key);
        const auto fatal = fatalReasons.find(key);
        if (fatal != fatalReasons.end() && settings.Active()) {
            // Set back on in the settings alone, it would still never run:
            // both stores say off until the control panel activates it.
            WriteJobActive(store, key, false);
            settings.activeText = "NO";
        }
        if (writeRows && keep.count(key) == 0) WriteJobRow(key, StartRowOf(settings, startText));
        if (!logJobs) continue;
        const char* label = settings.IsPrintJob() ? "Print Job        :" : "Move Job         :";
        if (fatal != fatalReasons.end()) {
            const std::string reason = fatal->second.empty() ? "no reason recorded" : fatal->second;
            MasterLogLabeled(label, settings.name + " - switched off after an error: " + reason +
                                        "; activate it again in the control panel");
        } else if (settings.Active()) {
            MasterLogLabeled(label, settings.name);
        }
    }
}

void TQORTPrnSrv::ServiceStart(bool& /*started*/) {
    ReportRefusedMasterLogs();
    MasterLogRaw("");
    MasterLogLabeled("ServiceStart     :", identity::kServiceDisplayName);
    MasterLogLine("Active Jobs to run");
    MasterLogLine("Database file:");
    MasterLogLabeled("Quorvex Version:", FVersion);
    MasterLogLine(dbFormOut.DatabaseFileName());

    const TDateTime now = Now();
    const std::string startText = FormatTimestampText(now);
    bool cleanUpPutOff = false;
    {
        std::lock_guard<std::recursive_mutex> lock(FDbLock);
        FDbErrorCount = 0;
        FLastStarts.clear();
        FRunsCountFrom = startText;
        CleanUpJobRows();
        cleanUpPutOff = FCleanUpPending;
    }

    if (cleanUpPutOff) {
        std::lock_guard<std::recursive_mutex> lock(FDbLock);
        FServiceStartText = startText;
    }
    FLastReportDay = FormatDateTime("yyyymmdd", now);
    try {
        // Rows written before a put-off clean-up would be deleted by it: they
        // follow it, made from the settings as they are then.
        WriteStartRows(startText, !cleanUpPutOff, true, {}, ReasonsOfFatalRows());
    } catch (const std::exception& e) {
        // Whatever goes wrong with one job, the scheduler still gets its timer.
        MasterErrorLogLine(std::string("ERROR, ServiceStart: ") + e.what());
    }

    {
        std::lock_guard<std::mutex> lock(FLogLock);
        if (FMasterReportLog) {
            FMasterReportLog->WriteRawLine("");
            FMasterReportLog->WriteLine("ServiceStart     :");
        }
    }
    SetTimerWanted(true);
    MasterLogLine("Timer is enabled");
}

void TQORTPrnSrv::ServiceStop(bool& /*stopped*/) {
    SetTimerWanted(false);
    {
        std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
        TRegistryDatas2 store(identity::kSettingsKey);
        store.CountJobs();
        EndAllWorkers();
        for (int32_t index = 0; index < store.FJobCount; ++index) {
            const std::string key = store.GetJobKeyName(static_cast<uint32_t>(index));
            const JobSettings settings = ReadJobSettings(store, key);
            SetJobState(key, settings.activeText, settings.name, staterow::kEndIfStarted, "", "");
        }
    }
    MasterLogLabeled("ServiceTryToStop :", identity::kServiceDisplayName);
    // The runs end after their file in hand; waiting for them (bounded) puts
    // their counters into the report instead of losing them from it.
    WaitForWorkers();
    WriteDailyReport(false);
    CloseConnections();
}

void TQORTPrnSrv::EndAllWorkers() {
    // A paused worker is let go on as well: it finishes the file in hand and
    // ends, rather than staying suspended until the process is gone.
    for (TThPrintFile22* worker : FRunningWorkers->Items) {
        worker->Terminate();
        worker->Resume();
    }
}

bool TQORTPrnSrv::WaitForWorkers() {
    const auto deadline = std::chrono::steady_clock::now() + FWorkerEndBound;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
            if (FRunningWorkers->Items.empty()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TQORTPrnSrv::ServicePause(bool& /*paused*/) {
    SetTimerWanted(false);
    {
        std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
        for (TThPrintFile22* worker : FRunningWorkers->Items) worker->Suspend();
    }
    MasterLogLabeled("ServicePaused    :", identity::kServiceDisplayName);
}

void TQORTPrnSrv::ServiceContinue(bool& /*continued*/) {
    {
        std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
        for (TThPrintFile22* worker : FRunningWorkers->Items) worker->Resume();
    }
    SetTimerWanted(true);
    MasterLogLabeled("ServiceContinue  :", identity::kServiceDisplayName);
}

void TQORTPrnSrv::ServiceShutdown() {
    // The runs are asked to end and waited for: no tick may start another.
    SetTimerWanted(false);
    {
        std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
        EndAllWorkers();
    }
    MasterLogLabeled("ServiceShutdown  :", identity::kServiceDisplayName);
    CloseConnections();
}

void TQORTPrnSrv::ServiceBeforeUninstall() {
    SetTimerWanted(false);
    MasterLogLine("ServiceBeforeUninstall");
    CloseConnections();
    ServiceDestroy();
}

void TQORTPrnSrv::ServiceDestroy() {
    if (FDestroyed.exchange(true)) return;  // runs once, also after an uninstall
    SetTimerWanted(false);
    MasterLogLabeled("ServiceStop      :", identity::kServiceDisplayName);
    MasterLogLabeled("Quorvex Version:", FVersion);
    if (FRunningWorkers) {
        // The main loop has ended: no termination handler runs any more. A
        // worker whose body has returned had its handler dropped and is
        // freed here; one still running is given up and frees itself.
        std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
        EndAllWorkers();
        for (TThPrintFile22* worker : FRunningWorkers->Items) {
            if (worker->Finished()) {
                worker->WaitFor();  // its thread is past its last use of the object
                delete worker;
            } else {
                worker->Abandon();
            }
        }
        FRunningWorkers->Items.clear();
    }
    if (FReportEntries) {
        std::lock_guard<std::mutex> lock(FReportEntries->Lock);
        FReportEntries->Items.clear();
    }
    {
        std::lock_guard<std::mutex> lock(FErrorLogRelay->Lock);
        FErrorLogRelay->Module = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(FLogLock);
        FMasterLog.reset();
        FMasterErrorLog.reset();
        FMasterReportLog.reset();
    }
    CloseConnections();
}
