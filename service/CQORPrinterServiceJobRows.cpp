// Job rows that must reach the database even when another program holds
// its lock for longer than the writers' own retries: kept and tried again
// at every scheduler tick, one quick attempt each, so the tick does not wait
// out the lock and each kept-back write has its one error line. Rows
// 'STARTED' that no worker will ever end are ended by the tick with their
// next start.

#include <set>
#include <vector>

#include "CQORPrinterService.h"
#include "CThPrintFile22.h"
#include "JobSchedule.h"
#include "JobSettings.h"
#include "Strings.h"
#include "Tregistrydatas2.h"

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
            destQuery.Close();
            return false;
        }
        WriteStartRows(FormatTimestampText(Now()), true, false, keep);
    }
    for (auto it = FPendingRowWrites.begin(); it != FPendingRowWrites.end();) {
        if (!TryWriteJobRow(it->first, it->second, true)) break;  // still locked: the next tick tries again
        it = FPendingRowWrites.erase(it);
    }
    return true;
}

void TQORTPrnSrv::EndOrphanedStartedRows() {
    struct StartedRow {
        std::string key, name, startedAt;
    };
    std::vector<StartedRow> started;
    {
        std::lock_guard<std::mutex> db2(FDb2Lock);
        try {
            destQuery2.Close();
            destQuery2.SetSQL("SELECT * FROM JobDatas WHERE SSTATUS='STARTED' ");
            destQuery2.Open();
            destQuery2.First();
            while (!destQuery2.Eof()) {
                started.push_back({IntToStr(destQuery2.FieldByName("SREGNAME").AsInteger()),
                                   destQuery2.FieldByName("SNAME").AsString(),
                                   destQuery2.FieldByName("STARTEDAT").AsString()});
                destQuery2.Next();
            }
            destQuery2.Close();
        } catch (const std::exception&) {
            destQuery2.Close();
            return;  // the next tick looks again
        }
    }
    for (const StartedRow& row : started) {
        bool running = false;
        for (const TThPrintFile22* worker : FRunningWorkers->Items) running = running || worker->FJobKeyName == row.key;
        if (running) continue;
        {
            std::lock_guard<std::recursive_mutex> lock(FDbLock);
            if (FPendingRowWrites.count(row.key) != 0) continue;  // its run's end is on its way
        }
        TRegistryDatas2 store(FAppKeyName);
        const RunSchedule schedule = ReadJobSettings(store, row.key).schedule;
        RowWrite end;
        end.active = "DONT_UPDATE";
        end.name = row.name;
        end.status = "ENDED";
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
