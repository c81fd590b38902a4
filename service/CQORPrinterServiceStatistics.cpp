// The counters of the job runs: in memory for the daily report, and per job
// and day in table JobStats.

#include <vector>

#include "CQORPrinterService.h"
#include "DateTime.h"
#include "QueryRows.h"
#include "SqlText.h"

namespace {

std::string N(int64_t value) { return std::to_string(value); }

// All of the statements or, when one fails, none of them.
void RunAsOneTransaction(TABSQuery& query, const std::vector<std::string>& statements) {
    absquery::Run(query, "BEGIN");
    try {
        for (const std::string& statement : statements) absquery::Run(query, statement);
        absquery::Run(query, "COMMIT");
    } catch (...) {
        absquery::Run(query, "ROLLBACK");
        throw;
    }
}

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

void TQORTPrnSrv::AddRunStatistics(const std::string& jobKey, const JobCounters& counters) {
    std::lock_guard<std::mutex> reportLock(FReportEntries->Lock);
    for (const auto& entry : FReportEntries->Items) {
        if (entry->FJobKeyName != jobKey) continue;
        entry->FCounters += counters;

        const std::string key = SqlQuote(jobKey);
        const std::string day = FormatDateTime("yyyymmdd", Now());
        const std::string where = "WHERE SREGNAME='" + key + "' AND SDATE='" + day + "' ";

        std::lock_guard<std::recursive_mutex> dbLock(FDbLock);
        // The day's rows of the job; normally one. Several rows (left by an
        // earlier failed read) are merged into one, so that no stored count
        // is lost and the run is counted once.
        JobCounters stored;
        int rows = -1;
        try {
            rows = absquery::ForEachRow(destQuery, "SELECT * FROM JobStats " + where, [&](const TABSQuery& row) {
                for (const JobCounterColumn& column : kJobCounterColumns) {
                    stored.*column.field += row.FieldByName(column.name).AsInteger();
                }
            });
        } catch (const std::exception&) {
            MasterLogLine("ERROR, can't open Database, 1005");
            // Without a sound reading, adding a row of the run's own counters
            // keeps every stored count; the rows are merged at a later run.
            rows = 0;
            stored = JobCounters{};
        }

        JobCounters sum = stored;
        sum += counters;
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
            if (rows == 1) {
                absquery::Run(destQuery, "UPDATE JobStats SET " + assignments + " " + where);
            } else if (rows == 0) {
                absquery::Run(destQuery, insert);
            } else {
                // Replace the day's rows by their merged sum.
                RunAsOneTransaction(destQuery, {"DELETE FROM JobStats " + where, insert});
            }
        } catch (const std::exception&) {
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
