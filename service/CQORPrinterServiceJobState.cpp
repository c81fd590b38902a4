// The service's writers of the job-state rows (JobStateRow.h): one row per
// job with its state, start times, stop request and the error text of a
// failed run.

#include <chrono>
#include <thread>

#include "ABSError.h"
#include "CQORPrinterService.h"
#include "DatabaseRepair.h"
#include "JobSettings.h"
#include "JobStateRow.h"
#include "ProgramIdentity.h"
#include "QueryRows.h"
#include "Tregistrydatas2.h"
#include "WriteTransaction.h"

bool TQORTPrnSrv::WriteJobStateOnce(const std::string& jobKey, std::string active, const std::string& jobName,
                                    std::string status, std::string errorText, const std::string& stopFlag) {
    const std::string ofJob = staterow::Is(staterow::kKey, jobKey);
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    try {
        // The check and the write that follows it are one transaction, so
        // the control panel's activation or deactivation lands before or
        // after both, never between them.
        WriteTransaction transaction(destQuery);
        const bool endIfStarted = status == staterow::kEndIfStarted;
        // The first row decides: a failed job stays failed, switched off
        // with its reason, until the control panel activates it again; and
        // kKeepActive keeps the row's kActive.
        const int count = absquery::FirstRow(destQuery, staterow::SelectWhere(ofJob), [&](const TABSQuery& row) {
            if (endIfStarted) return;
            if (row.FieldByName(staterow::kStatus).AsString() == staterow::kFatalError &&
                status != staterow::kFatalError) {
                status = staterow::kFatalError;
                active = staterow::kNo;
                errorText = row.FieldByName(staterow::kErrorText).AsString();
            }
            if (active == staterow::kKeepActive) active = row.FieldByName(staterow::kActive).AsString();
        });
        const std::string nameAndSwitches = staterow::Is(staterow::kName, jobName) + ", " +
                                            staterow::Is(staterow::kActive, active) + ", " +
                                            staterow::Is(staterow::kStopNow, stopFlag) + ", ";
        if (count != 0 && endIfStarted) {
            const std::string running = ofJob + " AND " + staterow::Is(staterow::kStatus, staterow::kStarted);
            absquery::Run(destQuery, staterow::UpdateWhere(
                                         nameAndSwitches + staterow::Is(staterow::kStatus, staterow::kEnded), running));
            transaction.Commit();
            return true;
        }
        if (count != 0) {
            absquery::Run(destQuery, staterow::UpdateWhere(nameAndSwitches + staterow::Is(staterow::kStatus, status) +
                                                               ", " + staterow::Is(staterow::kErrorText, errorText),
                                                           ofJob));
            transaction.Commit();
            return true;
        }
        // No row (a job database made anew, or a row another program
        // deleted): a row kYes only while the settings' switch, read now
        // under the write lock, is on; kKeepActive takes the switch's
        // state, since a row kKeepActive would never be due again.
        const bool lost = active == staterow::kKeepActive;
        if (lost || active == staterow::kYes) {
            TRegistryDatas2 store(identity::kSettingsKey);
            active = ReadJobSettings(store, jobKey).Active() ? staterow::kYes : staterow::kNo;
        }
        absquery::Run(destQuery, staterow::Insert({{staterow::kKey, staterow::Text(jobKey)},
                                                   {staterow::kActive, staterow::Text(active)},
                                                   {staterow::kName, staterow::Text(jobName)},
                                                   {staterow::kStatus, staterow::Text(status)},
                                                   {staterow::kStopNow, staterow::Text(stopFlag)},
                                                   {staterow::kErrorText, staterow::Text(errorText)}}));
        transaction.Commit();
        if (lost) LogLostRowWrittenAgain(jobName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQORTPrnSrv::SetJobState(const std::string& jobKey, std::string active, const std::string& jobName,
                              std::string status, const std::string& errorText, const std::string& stopFlag) {
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (WriteJobStateOnce(jobKey, active, jobName, status, errorText, stopFlag)) return true;
        if (attempt < 5) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    MasterLogLine("ERROR, can't open Database, 1004");
    return false;
}

bool TQORTPrnSrv::WriteJobTimesOnce(const std::string& jobKey, const std::string& startedAt,
                                    const std::string& nextStart, bool* lockedOut) {
    const std::string ofJob = staterow::Is(staterow::kKey, jobKey);
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    try {
        // A row kFatalError gets no times: its job is off until activated again.
        const int count = absquery::ForEachRow(
            destQuery,
            staterow::SelectWhere(ofJob + " AND " + staterow::Is(staterow::kActive, staterow::kYes) + " AND " +
                                  staterow::IsNot(staterow::kStatus, staterow::kFatalError)),
            [](const TABSQuery&) {});
        if (count == 1) {
            absquery::Run(destQuery, staterow::UpdateWhere(staterow::Is(staterow::kStartedAt, startedAt) + ", " +
                                                               staterow::Is(staterow::kStartNextAt, nextStart),
                                                           ofJob));
        }
        return true;
    } catch (const EABSError& e) {
        if (lockedOut != nullptr) *lockedOut = e.IsBusy();
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQORTPrnSrv::SetJobTimes(const std::string& jobKey, const std::string& startedAt, const std::string& nextStart) {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    if (FDbErrorCount > 3) RepairJobDatabase(false);
    bool lockedOut = false;
    if (WriteJobTimesOnce(jobKey, startedAt, nextStart, &lockedOut)) return true;
    if (lockedOut) {
        // Another program's lock is no damage: it counts toward no repair,
        // and the write is tried again once the lock is gone.
        MasterLogLine("ERROR, can't open Database, 1003 - locked by another program");
        return false;
    }
    ++FDbErrorCount;
    MasterLogLine("ERROR, can't open Database, 1003 - " + std::to_string(FDbErrorCount));
    return false;
}

void TQORTPrnSrv::RepairJobDatabase(bool atStart) {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    try {
        destQuery.Close();
        dbFormOut.Close();
        // Failures that were no lock may still come from a sound file (a
        // statement refused, a right missing): such a file is left as it is.
        const DatabaseCheckResult check = CheckDatabaseFile(dbFormOut.DatabaseFileName());
        if (check.sound) {
            MasterLogLine("Database checked: no damage found, nothing repaired.");
        } else {
            const std::string repairLog = dbFormOut.RepairDatabase();
            if (repairLog.empty()) {
                const size_t more = check.problems.size() - 1;
                MasterLogLine("Repair database succesfully, found: " + check.problems.front() +
                              (more > 0 ? " (and " + std::to_string(more) + " more findings)" : "") + "; no row lost.");
            } else if (!atStart) {
                // At the start a repair that lost rows is not written about.
                MasterLogLine("ERROR try to repair database.");
                MasterLogTextLines(repairLog);
            }
        }
    } catch (const std::exception& e) {
        if (atStart) {
            MasterLogLine("ERROR: CLOSE the Frontend if running and TRY to start from Windows service manager");
        } else {
            // The statement that follows tries the reopened connection all the same.
            MasterLogLine(std::string("ERROR, Database repair could not run: ") + e.what());
        }
    }
    dbFormOut.Close();
    FDbErrorCount = 0;
}
