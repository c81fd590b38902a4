// Job rows that must reach the database even when another program holds
// its lock for longer than the writers' own retries: kept and tried again
// at every scheduler tick, one quick attempt each, so the tick does not wait
// out the lock and each kept-back write has its one error line. Rows
// kStarted that no worker will ever end are ended by the tick with their
// next start; active jobs whose row is gone get it back.

#include <set>
#include <vector>

#include "CQORPrinterService.h"
#include "CThPrintFile22.h"
#include "JobSchedule.h"
#include "JobSettings.h"
#include "JobStateRow.h"
#include "ProgramIdentity.h"
#include "QueryRows.h"
#include "Strings.h"
#include "Tregistrydatas2.h"
#include "WriteTransaction.h"

bool TQORTPrnSrv::TryWriteJobRow(const std::string& jobKey, RowWrite& write, bool retry) {
    if (!write.stateWritten) {
        const bool written =
            retry ? WriteJobStateOnce(jobKey, write.active, write.name, write.status, write.errorText, "")
                  : SetJobState(jobKey, write.active, write.name, write.status, write.errorText, "");
        if (!written) return false;
        // The times are written only after the state, which decides whether they apply.
        write.stateWritten = true;
    }
    if (!write.writeTimes) return true;
    return retry ? WriteJobTimesOnce(jobKey, write.startedAt, write.nextStart)
                 : SetJobTimes(jobKey, write.startedAt, write.nextStart);
}

void TQORTPrnSrv::WriteJobRow(const std::string& jobKey, RowWrite write) {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    if (TryWriteJobRow(jobKey, write, false)) {
        FPendingRowWrites.erase(jobKey);
    } else {
        FPendingRowWrites[jobKey] = std::move(write);  // the latest state of the job wins
    }
}

size_t TQORTPrnSrv::PendingRowWrites() {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    return FPendingRowWrites.size() + (FCleanUpPending ? 1 : 0);
}

bool TQORTPrnSrv::CatchUpJobRows() {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    if (FCleanUpPending) {
        std::set<std::string> keep;
        try {
            // Rows the control panel wrote since the start (an activation)
            // are newer than anything the start knew: they stay as written.
            DeleteRowsOfEarlierRuns(FServiceStartText);
            keep = KeysOfRowsToKeep();
            FCleanUpPending = false;
        } catch (const std::exception&) {
            return false;
        }
        WriteStartRows(FormatTimestampText(Now()), true, false, keep, ReasonsOfFatalRows());
    }
    for (auto it = FPendingRowWrites.begin(); it != FPendingRowWrites.end();) {
        if (!TryWriteJobRow(it->first, it->second, true)) break;  // still locked: the next tick tries again
        it = FPendingRowWrites.erase(it);
    }
    return true;
}

bool TQORTPrnSrv::RowWrittenByTheJobsRun(const std::string& jobKey) {
    for (const TThPrintFile22* worker : FRunningWorkers->Items) {
        if (worker->Start().jobKey == jobKey) return true;  // its end writes the row
    }
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    return FPendingRowWrites.count(jobKey) != 0;  // its run's end is on its way
}

void TQORTPrnSrv::EndOrphanedStartedRows() {
    struct StartedRow {
        std::string key, name, startedAt;
    };
    std::vector<StartedRow> started;
    {
        std::lock_guard<std::mutex> db2(FDb2Lock);
        try {
            absquery::ForEachRow(destQuery2, staterow::SelectWhere(staterow::Is(staterow::kStatus, staterow::kStarted)),
                                 [&](const TABSQuery& row) {
                                     started.push_back({IntToStr(row.FieldByName(staterow::kKey).AsInteger()),
                                                        row.FieldByName(staterow::kName).AsString(),
                                                        row.FieldByName(staterow::kStartedAt).AsString()});
                                 });
        } catch (const std::exception&) {
            return;  // the next tick looks again
        }
    }
    for (const StartedRow& row : started) {
        if (RowWrittenByTheJobsRun(row.key)) continue;
        TRegistryDatas2 store(identity::kSettingsKey);
        const RunSchedule schedule = ReadJobSettings(store, row.key).schedule;
        RowWrite end;
        end.active = staterow::kKeepActive;
        end.name = row.name;
        end.status = staterow::kEnded;
        end.startedAt = row.startedAt;
        try {
            end.nextStart = FormatTimestampText(schedule.NextRun(row.startedAt));
        } catch (const std::exception&) {
            // No next start can be made: the job is ended without one, as
            // for an unusable daily time.
        }
        WriteJobRow(row.key, end);
    }
}

void TQORTPrnSrv::LogLostRowWrittenAgain(const std::string& jobName) {
    MasterLogLine("Job '" + jobName + "' had lost its row in the job database: written again");
}

TQORTPrnSrv::LostRow TQORTPrnSrv::InsertLostJobRow(const std::string& jobKey, const std::string& lastStart) {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    std::string name;
    try {
        // The check, the settings' switch and the insert are one transaction:
        // an activation in the control panel meanwhile has written its row
        // (which stays), a deactivation has switched the settings off.
        WriteTransaction transaction(destQuery);
        if (absquery::FirstRow(destQuery, staterow::SelectWhere(staterow::Is(staterow::kKey, jobKey)),
                               [](const TABSQuery&) {}) != 0) {
            return LostRow::NotLost;
        }
        TRegistryDatas2 store(identity::kSettingsKey);
        const JobSettings settings = ReadJobSettings(store, jobKey);
        if (!settings.Active()) return LostRow::NotLost;
        // The row as it was: a next start passed meanwhile makes the job due at once.
        const RowWrite row = StartRowOf(settings, lastStart, lastStart);
        const std::string startedAt = row.writeTimes ? staterow::Text(row.startedAt) : staterow::kNull;
        const std::string nextStart = row.writeTimes ? staterow::Text(row.nextStart) : staterow::kNull;
        absquery::Run(destQuery, staterow::Insert({{staterow::kKey, staterow::Text(jobKey)},
                                                   {staterow::kActive, staterow::Text(staterow::kYes)},
                                                   {staterow::kName, staterow::Text(row.name)},
                                                   {staterow::kStatus, staterow::Text(staterow::kEnded)},
                                                   {staterow::kStopNow, staterow::Text(staterow::kNone)},
                                                   {staterow::kErrorText, staterow::Text(staterow::kNone)},
                                                   {staterow::kStartedAt, startedAt},
                                                   {staterow::kStartNextAt, nextStart}}));
        transaction.Commit();
        name = row.name;
    } catch (const std::exception&) {
        return LostRow::Failed;
    }
    LogLostRowWrittenAgain(name);
    return LostRow::Restored;
}

void TQORTPrnSrv::RestoreLostJobRows() {
    const TDateTime now = Now();
    // A clock set back must not put the check off for as long.
    if (now < FNextLostRowCheck && now > FNextLostRowCheck - kLostRowCheckSpacing) return;
    std::set<std::string> keysWithRow;
    {
        std::lock_guard<std::mutex> db2(FDb2Lock);
        try {
            const std::string keys = std::string("SELECT ") + staterow::kKey + " FROM " + staterow::kTable;
            absquery::ForEachRow(destQuery2, keys, [&](const TABSQuery& row) {
                keysWithRow.insert(row.FieldByName(staterow::kKey).AsString());
            });
        } catch (const std::exception&) {
            return;  // the next tick looks again
        }
    }
    FNextLostRowCheck = now + kLostRowCheckSpacing;

    TRegistryDatas2 store(identity::kSettingsKey);
    store.CountJobs();
    for (int32_t index = 0; index < store.FJobCount; ++index) {
        const std::string key = store.GetJobKeyName(static_cast<uint32_t>(index));
        if (keysWithRow.count(key) != 0) continue;
        if (RowWrittenByTheJobsRun(key)) continue;
        if (!ReadJobSettings(store, key).Active()) continue;
        std::string lastStart;
        {
            std::lock_guard<std::recursive_mutex> lock(FDbLock);
            const auto found = FLastStarts.find(key);
            lastStart = found != FLastStarts.end() ? found->second : FRunsCountFrom;
        }
        // A lock kept the row out: the next tick looks again.
        if (InsertLostJobRow(key, lastStart) == LostRow::Failed) FNextLostRowCheck = 0;
    }
}
