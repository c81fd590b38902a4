// The service's writers of table JobDatas: one row per job with its state,
// start times, stop request and the error text of a failed run.

#include <chrono>
#include <thread>

#include "CQORPrinterService.h"
#include "JobSettings.h"
#include "ProgramIdentity.h"
#include "QueryRows.h"
#include "SqlText.h"
#include "Tregistrydatas2.h"

bool TQORTPrnSrv::WriteJobStateOnce(const std::string& jobKey, std::string active, const std::string& jobName,
                                    std::string status, const std::string& errorText, const std::string& stopFlag) {
    const std::string key = SqlQuote(jobKey);
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    try {
        const bool endIfStarted = status == "END_IF_STARTED";
        // The first row decides: a failed job stays failed (until the control
        // panel activates it again), and "DONT_UPDATE" keeps the row's ACTIVE.
        const int count = absquery::FirstRow(
            destQuery, "SELECT * FROM JobDatas WHERE SREGNAME='" + key + "' ", [&](const TABSQuery& row) {
                if (endIfStarted) return;
                if (row.FieldByName("SSTATUS").AsString() == "FATALERROR") status = "FATALERROR";
                if (active == "DONT_UPDATE") active = row.FieldByName("ACTIVE").AsString();
            });
        if (count != 0 && endIfStarted) {
            absquery::Run(destQuery, "UPDATE JobDatas SET SNAME='" + SqlQuote(jobName) + "', ACTIVE='" +
                                         SqlQuote(active) + "', SSTATUS='ENDED',  STOPNOW='" + SqlQuote(stopFlag) +
                                         "' WHERE SREGNAME='" + key + "' AND SSTATUS='STARTED' ");
            return true;
        }
        if (count != 0) {
            absquery::Run(destQuery, "UPDATE JobDatas SET SNAME='" + SqlQuote(jobName) + "', ACTIVE='" +
                                         SqlQuote(active) + "', SSTATUS='" + SqlQuote(status) + "', STOPNOW='" +
                                         SqlQuote(stopFlag) + "', SONSTIG='" + SqlQuote(errorText) +
                                         "' WHERE SREGNAME='" + key + "' ");
            return true;
        }
        // "DONT_UPDATE" keeps a row's state, so without a row (a job database
        // made anew while the service runs) the job's state comes from the
        // settings; a row 'DONT_UPDATE' would never be due again.
        const bool lost = active == "DONT_UPDATE";
        if (lost) {
            TRegistryDatas2 store(identity::kSettingsKey);
            active = ReadJobSettings(store, jobKey).Active() ? "YES" : "NO";
        }
        absquery::Run(destQuery, "INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STOPNOW, SONSTIG ) "
                                 "VALUES ('" + key + "', '" + SqlQuote(active) + "', '" + SqlQuote(jobName) + "', '" +
                                 SqlQuote(status) + "', '" + SqlQuote(stopFlag) + "', '" + SqlQuote(errorText) +
                                 "' )");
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
                                    const std::string& nextStart) {
    const std::string key = SqlQuote(jobKey);
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    try {
        const int count = absquery::ForEachRow(
            destQuery, "SELECT * FROM JobDatas WHERE SREGNAME='" + key + "' AND ACTIVE='YES' ", [](const TABSQuery&) {});
        if (count == 1) {
            absquery::Run(destQuery, "UPDATE JobDatas SET STARTEDAT='" + SqlQuote(startedAt) + "', STARTNEXTAT='" +
                                         SqlQuote(nextStart) + "' WHERE SREGNAME='" + key + "' ");
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQORTPrnSrv::SetJobTimes(const std::string& jobKey, const std::string& startedAt, const std::string& nextStart) {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    if (FDbErrorCount > 3) RepairJobDatabase(false);
    if (WriteJobTimesOnce(jobKey, startedAt, nextStart)) return true;
    ++FDbErrorCount;
    MasterLogLine("ERROR, can't open Database, 1003 - " + std::to_string(FDbErrorCount));
    return false;
}

void TQORTPrnSrv::RepairJobDatabase(bool atStart) {
    std::lock_guard<std::recursive_mutex> lock(FDbLock);
    try {
        destQuery.Close();
        dbFormOut.Close();
        const std::string repairLog = dbFormOut.RepairDatabase();
        if (repairLog.empty()) {
            MasterLogLine("Repair database succesfully.");
        } else if (!atStart) {
            // At the start a repair that lost rows is not written about.
            MasterLogLine("ERROR try to repair database.");
            MasterLogTextLines(repairLog);
        }
    } catch (const std::exception&) {
        if (atStart) MasterLogLine("ERROR: CLOSE the Frontend if running and TRY to start from Windows service manager");
        // Otherwise the statement that follows tries the reopened connection all the same.
    }
    dbFormOut.Close();
    FDbErrorCount = 0;
}
