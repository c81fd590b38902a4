// The scheduler: a tick every second on the main thread that writes the
// daily report at a new date, ends workers past their page deadline, serves
// one stop request and starts the job due longest. Whatever fails inside a
// tick is logged and the timer runs again.

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "CQORPrinterService.h"
#include "CThPrintFile22.h"
#include "DateTime.h"
#include "JobSchedule.h"
#include "JobSettings.h"
#include "JobStateRow.h"
#include "ProgramIdentity.h"
#include "QueryRows.h"
#include "Strings.h"
#include "Tregistrydatas2.h"

namespace {

// A next start as the service writes it, "yyyymmdd hh:nn:ss" with every
// field in range; nullopt for anything else. A text of another length would
// otherwise read as "now" and never come due while it stays first in line.
std::optional<TDateTime> ReadNextStart(const std::string& text) {
    if (text.size() != 17 || text[8] != ' ' || text[11] != ':' || text[14] != ':') return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != 8 && i != 11 && i != 14 && (text[i] < '0' || text[i] > '9')) return std::nullopt;
    }
    try {
        return ParseTimestampText(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void TQORTPrnSrv::TimerLauf2Timer() {
    if (TimerLauf2) TimerLauf2->SetEnabled(false);
    try {
        RunTick();
    } catch (const std::exception& e) {
        MasterErrorLogLine(std::string("ERROR, Scheduler: ") + e.what());
    } catch (...) {
        MasterErrorLogLine("ERROR, Scheduler: unknown failure");
    }
    std::lock_guard<std::mutex> lock(FTimerLock);
    if (TimerLauf2 && FTimerWanted) TimerLauf2->SetEnabled(true);
}

bool TQORTPrnSrv::TimerWanted() {
    std::lock_guard<std::mutex> lock(FTimerLock);
    return FTimerWanted;
}

void TQORTPrnSrv::SetTimerWanted(bool wanted) {
    std::lock_guard<std::mutex> lock(FTimerLock);
    FTimerWanted = wanted;
    if (TimerLauf2) TimerLauf2->SetEnabled(wanted);
}

void TQORTPrnSrv::RunTick() {
    const int32_t today = StrToIntDef(FormatDateTime("yyyymmdd", Now()), -1);
    if (today > StrToIntDef(FLastReportDay, -1)) {
        FLastReportDay = IntToStr(today);
        WriteDailyReport(true);
    }

    // Job rows a lock kept back come first; while the start-up clean-up is
    // still put off, the rows hold stale states and no job may start.
    if (!CatchUpJobRows()) return;

    WatchRunningWorkers();
    const DueJob due = FindDueJob();

    // A stop, pause or shutdown that came during this tick starts no further run.
    const bool running = TimerWanted();
    if (due.key.empty()) return;
    const std::optional<TDateTime> dueAt = ReadNextStart(due.nextStart);
    if (!dueAt) {
        SetJobAside(due.key, due.name, "has an invalid next start '" + due.nextStart + "'", due.startedAt);
        return;
    }
    if (running && Now() > *dueAt) StartJob(due.key);
}

void TQORTPrnSrv::WatchRunningWorkers() {
    std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
    KillTimedOutWorkers();
    EndOrphanedStartedRows();
    RestoreLostJobRows();
    std::string stopKey;
    {
        std::lock_guard<std::mutex> db2(FDb2Lock);
        try {
            // One request per tick: the first row found.
            const std::string stopRequests =
                staterow::SelectWhere(staterow::Is(staterow::kActive, staterow::kNo) + " AND " +
                                      staterow::Is(staterow::kStatus, staterow::kStarted) + " AND " +
                                      staterow::Is(staterow::kStopNow, staterow::kYes));
            absquery::FirstRow(destQuery2, stopRequests, [&](const TABSQuery& row) {
                stopKey = IntToStr(row.FieldByName(staterow::kKey).AsInteger());
            });
        } catch (const std::exception&) {
            MasterLogLine("ERROR, can't open Database, 1002-1");
        }
    }
    if (!stopKey.empty()) StopWorkerOfJob(stopKey);
}

TQORTPrnSrv::DueJob TQORTPrnSrv::FindDueJob() {
    // A job whose worker runs can still have a due row (its kStarted row
    // kept back by a lock, or an activation during the run): it is passed
    // over, so it holds back no other job.
    std::set<std::string> runningKeys;
    {
        std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
        for (const TThPrintFile22* worker : FRunningWorkers->Items) runningKeys.insert(worker->Start().jobKey);
    }
    DueJob due;
    const std::string dueRows = staterow::SelectWhere(staterow::Is(staterow::kActive, staterow::kYes) + " AND " +
                                                      staterow::Is(staterow::kStatus, staterow::kEnded) + " AND " +
                                                      staterow::IsNot(staterow::kStartNextAt, staterow::kNone) +
                                                      " ORDER BY " + staterow::kStartNextAt + " ASC");
    for (int attempt = 1; attempt <= 5; ++attempt) {
        bool failed = false;
        {
            std::lock_guard<std::mutex> db2(FDb2Lock);
            try {
                absquery::ForEachRow(destQuery2, dueRows, [&](const TABSQuery& row) {
                    if (!due.key.empty()) return;  // the first row of a job no worker runs
                    const std::string key = IntToStr(row.FieldByName(staterow::kKey).AsInteger());
                    if (runningKeys.count(key) != 0) return;
                    due.key = key;
                    due.nextStart = row.FieldByName(staterow::kStartNextAt).AsString();
                    due.name = row.FieldByName(staterow::kName).AsString();
                    due.startedAt = row.FieldByName(staterow::kStartedAt).AsString();
                });
            } catch (const std::exception&) {
                due.key.clear();
                failed = true;
            }
        }
        if (!failed) break;
        if (attempt < 5 || !HasMasterLog()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (attempt == 5) MasterLogLine("ERROR, can't open Database, 1002-2");
    }
    return due;
}

void TQORTPrnSrv::SetJobAside(const std::string& jobKey, const std::string& jobName, const std::string& why,
                              const std::string& startedAt) {
    // Without a next start the job is never due again, so the others run;
    // the administrator learns why once.
    const std::string text = "ERROR, Job '" + jobName + "' " + why;
    MasterLogLine(text);
    MasterErrorLogLine(text);
    SetJobTimes(jobKey, startedAt, "");
}

void TQORTPrnSrv::KillTimedOutWorkers() {
    const PageDeadline::Clock::time_point now = PageDeadline::Clock::now();
    auto& workers = FRunningWorkers->Items;
    for (size_t i = 0; i < workers.size();) {
        TThPrintFile22* worker = workers[i];
        if (!worker->PageOverdueAt(now)) {
            ++i;
            continue;
        }
        if (!worker->Kill()) {
            ++i;
            continue;
        }
        // No thread can be cancelled safely: the run is given up instead. It
        // stops at its next chance, runs no termination handler and frees
        // itself once its blocked call returns; nothing here touches it again.
        const std::string key = worker->Start().jobKey;
        const std::string name = worker->Start().settings.name;
        std::string errorText = worker->ErrorText();
        if (errorText.empty()) {
            // The row keeps why the job was switched off, across restarts.
            errorText =
                "Job timeout: a page did not finish within " + std::to_string(worker->PageDeadlineSeconds()) + " s";
        }
        const std::string startedAt = worker->Start().startedAt;
        worker->Terminate();
        worker->Abandon();
        workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
        // Switched off in both stores, as after every other fatal error.
        TRegistryDatas2 store(identity::kSettingsKey);
        WriteJobActive(store, key, false);
        RowWrite end;
        end.active = staterow::kNo;
        end.name = name;
        end.status = staterow::kFatalError;
        end.errorText = errorText;
        end.startedAt = startedAt;
        WriteJobRow(key, end);
        const std::string text = "FATAL ERROR, Job timeout, is deactivated : '" + name + "'";
        MasterLogLine(text);
        MasterErrorLogLine(text);
    }
}

void TQORTPrnSrv::StopWorkerOfJob(const std::string& jobKey) {
    for (TThPrintFile22* worker : FRunningWorkers->Items) {
        if (worker->Start().jobKey == jobKey) {
            worker->Terminate();
            return;
        }
    }
}

void TQORTPrnSrv::StartJob(const std::string& jobKey) {
    TRegistryDatas2 store(identity::kSettingsKey);
    JobSettings settings = ReadJobSettings(store, jobKey);
    const TDateTime now = Now();
    const std::string startText = FormatTimestampText(now);

    bool hasMaintenance = false;
    TDateTime maintenanceStart = 0;
    if (settings.maintenance.enabled) {
        hasMaintenance = true;
        const std::string day = FormatDateTime("yyyymmdd", now);
        const std::string& fromValue = settings.maintenance.from;
        const std::string& toValue = settings.maintenance.to;
        std::string toText = day + " " + toValue;
        TDateTime from = 0;
        TDateTime to = 0;
        try {
            from = ParseTimestampText(day + " " + fromValue);
            to = ParseTimestampText(toText);
        } catch (const std::exception& e) {
            SetJobAside(jobKey, settings.name,
                        "has an invalid maintenance window '" + fromValue + "' - '" + toValue + "': " + e.what(),
                        startText);
            return;
        }
        if (from > to) {
            to += 1.0;
            toText = FormatTimestampText(to);
        }
        if (from <= now && now <= to) {
            const TDateTime next = settings.schedule.NextRun(toText);
            SetJobState(jobKey, staterow::kKeepActive, settings.name, staterow::kEnded, "", "");
            SetJobTimes(jobKey, startText, FormatTimestampText(next));
            return;
        }
        maintenanceStart = now < from ? from : from + 1.0;
    }

    WorkerStart start;
    start.jobKey = jobKey;
    start.settings = std::move(settings);
    start.startedAt = startText;
    start.hasMaintenance = hasMaintenance;
    start.maintenanceStart = maintenanceStart;
    start.serviceVersion = FVersion;
    auto worker = std::make_unique<TThPrintFile22>(true, std::move(start), MasterErrorLogReporter());
    TThPrintFile22& w = *worker;
    w.FreeOnTerminate = true;
    w.OnTerminate = [this](TThread* sender) { WorkerTerminated(static_cast<TThPrintFile22*>(sender)); };

    {
        std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
        // A stop or shutdown that began meanwhile has asked the listed runs
        // to end: this one would run on unasked.
        if (!TimerWanted()) return;
        FRunningWorkers->Items.push_back(worker.get());
    }
    {
        std::lock_guard<std::recursive_mutex> lock(FDbLock);
        FLastStarts[jobKey] = startText;
    }
    AddReportEntry(jobKey, w.Start().settings.name, w.Start().settings.kind);
    SetJobState(jobKey, staterow::kYes, w.Start().settings.name, staterow::kStarted, "", "");
    SetJobTimes(jobKey, w.Start().startedAt, staterow::kNone);
    worker.release()->Resume();  // from here on the worker owns itself
}

void TQORTPrnSrv::WorkerTerminated(TThPrintFile22* worker) {
    std::lock_guard<std::mutex> lock(FRunningWorkers->Lock);
    auto& workers = FRunningWorkers->Items;
    const auto found = std::find(workers.begin(), workers.end(), worker);
    if (found == workers.end()) return;  // given up by the watchdog meanwhile
    try {
        TRegistryDatas2 store(identity::kSettingsKey);
        const WorkerStart& start = worker->Start();
        const RunResult result = worker->Result();
        AddRunStatistics(start.jobKey, result.counters);
        const std::string& errorText = result.errorText;
        RowWrite end;
        end.name = start.settings.name;
        end.startedAt = start.startedAt;
        if (!errorText.empty()) {
            WriteJobActive(store, start.jobKey, false);
            const std::string text = "FATAL ERROR, Job '" + start.settings.name + "' is deactivated : " + errorText;
            MasterLogLine(text);
            MasterLogLabeled("Quorvex Version:", FVersion);
            MasterErrorLogLine(text);
            MasterErrorLogLabeled("Quorvex Version:", FVersion);
            end.active = staterow::kNo;
            end.status = staterow::kFatalError;
            end.errorText = errorText;
        } else {
            const TDateTime nextRun = start.settings.schedule.NextRun(start.startedAt);
            end.active = staterow::kKeepActive;
            end.status = staterow::kEnded;
            end.nextStart = FormatTimestampText(nextRun);
        }
        WriteJobRow(start.jobKey, end);
    } catch (const std::exception& e) {
        MasterErrorLogLine("ERROR, Job end of '" + worker->Start().settings.name + "': " + e.what());
    }
    workers.erase(std::find(workers.begin(), workers.end(), worker));
}
