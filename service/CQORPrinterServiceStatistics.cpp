// The counters of the job runs: in memory for the daily report, and per job
// and day in table JobStats.

#include "CQORPrinterService.h"
#include "CThPrintFile22.h"
#include "DateTime.h"
#include "SqlText.h"

namespace {

std::string N(int64_t value) { return std::to_string(value); }

}  // namespace

void TQORTPrnSrv::AddReportEntry(const std::string& jobKey, const std::string& jobName, JobKind kind) {
    std::lock_guard<std::mutex> lock(FReportEntries->Lock);
    for (const auto& entry : FReportEntries->Items) {
        if (entry->FJobKeyName == jobKey) return;  // keeps the name and type of the first start
    }
    auto entry = std::make_unique<APR_REPORT>();
    entry->FJobKeyName = jobKey;
    entry->FJobName = jobName;
    entry->FKind = kind;
    FReportEntries->Items.push_back(std::move(entry));
}

void TQORTPrnSrv::AddRunStatistics(const TThPrintFile22& worker) {
    std::lock_guard<std::mutex> reportLock(FReportEntries->Lock);
    for (const auto& entry : FReportEntries->Items) {
        if (entry->FJobKeyName != worker.FJobKeyName) continue;
        entry->FCounters += worker.FCounters;

        const std::string key = SqlQuote(worker.FJobKeyName);
        const std::string day = FormatDateTime("yyyymmdd", Now());
        const std::string where = "WHERE SREGNAME='" + key + "' AND SDATE='" + day + "' ";

        std::lock_guard<std::recursive_mutex> dbLock(FDbLock);
        // The day's rows of the job; normally one. Several rows (left by an
        // earlier failed read) are merged into one, so that no stored count
        // is lost and the run is counted once.
        JobCounters stored;
        int rows = -1;
        try {
            destQuery.Close();
            destQuery.SetSQL("SELECT * FROM JobStats " + where);
            destQuery.Open();
            destQuery.First();
            rows = destQuery.RecordCount();
            while (!destQuery.Eof()) {
                for (const JobCounterColumn& column : kJobCounterColumns) {
                    stored.*column.field += destQuery.FieldByName(column.name).AsInteger();
                }
                destQuery.Next();
            }
            destQuery.Close();
        } catch (const std::exception&) {
            destQuery.Close();
            MasterLogLine("ERROR, can't open Database, 1005");
            // Without a sound reading, adding a row of the run's own counters
            // keeps every stored count; the rows are merged at a later run.
            rows = 0;
            stored = JobCounters{};
        }

        JobCounters sum = stored;
        sum += worker.FCounters;
        std::string columns;
        std::string values;
        std::string assignments;
        for (const JobCounterColumn& column : kJobCounterColumns) {
            const std::string separator = columns.empty() ? "" : ", ";
            columns += separator + column.name;
            values += separator + N(sum.*column.field);
            assignments += separator + column.name + "=" + N(sum.*column.field);
        }
        const std::string insert = "INSERT INTO JobStats (SREGNAME, SDATE, " + columns + " ) VALUES ('" + key + "', '" +
                                   day + "', " + values + " ) ";
        try {
            destQuery.Close();
            if (rows == 1) {
                destQuery.SetSQL("UPDATE JobStats SET " + assignments + " " + where);
                destQuery.ExecSQL();
            } else if (rows == 0) {
                destQuery.SetSQL(insert);
                destQuery.ExecSQL();
            } else {
                // Replace the day's rows by their merged sum in one transaction.
                destQuery.SetSQL("BEGIN");
                destQuery.ExecSQL();
                try {
                    destQuery.SetSQL("DELETE FROM JobStats " + where);
                    destQuery.ExecSQL();
                    destQuery.SetSQL(insert);
                    destQuery.ExecSQL();
                    destQuery.SetSQL("COMMIT");
                    destQuery.ExecSQL();
                } catch (...) {
                    destQuery.SetSQL("ROLLBACK");
                    destQuery.ExecSQL();
                    throw;
                }
            }
            destQuery.Close();
        } catch (const std::exception&) {
            destQuery.Close();
            MasterLogLine("ERROR, can't open Database, 1006");
        }
    }
}

void TQORTPrnSrv::WriteDailyReport(bool reset) {
    std::lock_guard<std::mutex> reportLock(FReportEntries->Lock);
    std::lock_guard<std::mutex> logLock(FLogLock);
    if (!FMasterLog) return;
    TCLog& log = *FMasterLog;
    for (const auto& entry : FReportEntries->Items) {
        log.WriteRawLine("");
        const JobCounters& counters = entry->FCounters;
        if (entry->FKind == JobKind::Print) {
            log.WriteRawLine("Daily Report for Print Job");
            log.WriteRawLabeledLine("Job Name         : ", entry->FJobName);
            log.WriteRawLabeledLine("Total files found: ", N(counters.totalFiles));
            log.WriteRawLabeledLine("Total .tiff files: ", N(counters.tiffTotal));
            log.WriteRawLabeledLine(".tiff printed    : ", N(counters.tiffPrinted));
            log.WriteRawLabeledLine("pages printed    : ", N(counters.pagesPrinted));
            log.WriteRawLabeledLine(".tiff moved      : ", N(counters.tiffMoved));
            log.WriteRawLabeledLine("Total other files: ", N(counters.otherTotal));
            log.WriteRawLabeledLine("Other files moved: ", N(counters.otherMoved));
        } else {
            log.WriteRawLine("Daily Report for Move Job");
            log.WriteRawLabeledLine("Job Name         : ", entry->FJobName);
            log.WriteRawLabeledLine("Total files found: ", N(counters.totalFiles));
            log.WriteRawLabeledLine("Other files moved: ", N(counters.otherMoved));
        }
        if (reset) entry->FCounters = JobCounters{};
    }
}
