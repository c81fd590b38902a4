// The counters of the job runs: in memory for the daily report, and per job
// and day in table JobStats.

#include "CQORPrinterService.h"
#include "CThPrintFile22.h"
#include "DateTime.h"
#include "SqlText.h"

namespace {

// The seven counts of one run or of a day's stored rows, in the same order as the JobStats columns
// named by the insert and update below.
struct Counters {
    int64_t totalFiles = 0, tiffTotal = 0, tiffPrinted = 0, pagesPrinted = 0, tiffMoved = 0, otherTotal = 0,
            otherMoved = 0;
};

// Brace initialization fills the fields by position, so the worker's members must stay listed in
// the field order of Counters.
Counters RunCounters(const TThPrintFile22& worker) {
    return {worker.FTotalFiles, worker.FTiffTotal, worker.FTiffPrinted, worker.FPagesPrinted,
            worker.FTiffMoved,  worker.FOtherTotal, worker.FOtherMoved};
}

// Field-by-field sum, used both to merge the day's stored rows and to add the run on top of them.
void Add(Counters& sum, const Counters& more) {
    sum.totalFiles += more.totalFiles;
    sum.tiffTotal += more.tiffTotal;
    sum.tiffPrinted += more.tiffPrinted;
    sum.pagesPrinted += more.pagesPrinted;
    sum.tiffMoved += more.tiffMoved;
    sum.otherTotal += more.otherTotal;
    sum.otherMoved += more.otherMoved;
}

std::string N(int64_t value) { return std::to_string(value); }

}  // namespace

// Registers a job once per key. A later call with the same key changes nothing, so neither the
// name nor the type can be updated after the first start.
void TQORTPrnSrv::AddReportEntry(const std::string& jobKey, const std::string& jobName, const std::string& jobType) {
    std::lock_guard<std::mutex> lock(FReportEntries->Lock);
    for (const auto& entry : FReportEntries->Items) {
        if (entry->FJobKeyName == jobKey) return;  // keeps the name and type of the first start
    }
    auto entry = std::make_unique<APR_REPORT>();
    entry->FJobKeyName = jobKey;
    entry->FJobName = jobName;
    entry->FJobType = jobType;
    FReportEntries->Items.push_back(std::move(entry));
}

// Counts only for a key that AddReportEntry registered: for an unknown key the loop finds no
// entry, and neither the memory counters nor JobStats change. The report lock is taken before
// FDbLock, so other code taking both should keep that order.
void TQORTPrnSrv::AddRunStatistics(const TThPrintFile22& worker) {
    std::lock_guard<std::mutex> reportLock(FReportEntries->Lock);
    for (const auto& entry : FReportEntries->Items) {
        if (entry->FJobKeyName != worker.FJobKeyName) continue;
        entry->FTotalFiles += worker.FTotalFiles;
        entry->FTiffTotal += worker.FTiffTotal;
        entry->FOtherTotal += worker.FOtherTotal;
        entry->FTiffPrinted += worker.FTiffPrinted;
        entry->FPagesPrinted += worker.FPagesPrinted;
        entry->FTiffMoved += worker.FTiffMoved;
        entry->FOtherMoved += worker.FOtherMoved;

        // Apostrophes are doubled, so O'Neil becomes O''Neil. The day comes from the current time,
        // so a run finishing after midnight is stored under the new day.
        const std::string key = SqlQuote(worker.FJobKeyName);
        const std::string day = FormatDateTime("yyyymmdd", Now());
        const std::string where = "WHERE SREGNAME='" + key + "' AND SDATE='" + day + "' ";

        std::lock_guard<std::recursive_mutex> dbLock(FDbLock);
        // The day's rows of the job; normally one. Several rows (left by an
        // earlier failed read) are merged into one, so that no stored count
        // is lost and the run is counted once.
        Counters stored;
        int rows = -1;
        try {
            destQuery.Close();
            destQuery.SetSQL("SELECT * FROM JobStats " + where);
            destQuery.Open();
            destQuery.First();
            // The row count chooses the write below: update for one row, insert for none, merge
            // for more.
            rows = destQuery.RecordCount();
            while (!destQuery.Eof()) {
                // The brace list is positional as well: the column names must stay in Counters
                // field order.
                Add(stored, {destQuery.FieldByName("ITOTALFILES").AsInteger(),
                             destQuery.FieldByName("ITIFFTOTAL").AsInteger(),
                             destQuery.FieldByName("ITIFFPRINTED").AsInteger(),
                             destQuery.FieldByName("IPAGESPRINTED").AsInteger(),
                             destQuery.FieldByName("ITIFFMOVED").AsInteger(),
                             destQuery.FieldByName("IOTHERTOTAL").AsInteger(),
                             destQuery.FieldByName("IOTHERMOVED").AsInteger()});
                destQuery.Next();
            }
            destQuery.Close();
        } catch (const std::exception&) {
            // Closing on failure leaves the query closed before the write step sets its next
            // statement.
            destQuery.Close();
            MasterLogLine("ERROR, can't open Database, 1005");
            // Without a sound reading, adding a row of the run's own counters
            // keeps every stored count; the rows are merged at a later run.
            rows = 0;
            // Sums read before the error are dropped. Written as a new row next to the untouched
            // rows, they would be counted twice.
            stored = Counters{};
        }

        // For example, a stored totalFiles of 10 and a run of 3 write 13.
        Counters sum = stored;
        Add(sum, RunCounters(worker));
        // Values follow the column order of the insert statement.
        const std::string values = N(sum.totalFiles) + ", " + N(sum.tiffTotal) + ", " + N(sum.tiffPrinted) + ", " +
                                   N(sum.pagesPrinted) + ", " + N(sum.tiffMoved) + ", " + N(sum.otherTotal) + ", " +
                                   N(sum.otherMoved);
        const std::string insert =
            "INSERT INTO JobStats (SREGNAME, SDATE, ITOTALFILES, ITIFFTOTAL, ITIFFPRINTED, IPAGESPRINTED, ITIFFMOVED, "
            "IOTHERTOTAL, IOTHERMOVED ) VALUES ('" + key + "', '" + day + "', " + values + " ) ";
        try {
            destQuery.Close();
            // With rows of 4 and 6 files plus a run of 2, the merge branch deletes both rows and
            // inserts a single row of 12.
            if (rows == 1) {
                destQuery.SetSQL("UPDATE JobStats SET ITOTALFILES=" + N(sum.totalFiles) + ", " +
                              "ITIFFTOTAL=" + N(sum.tiffTotal) + ", " + "ITIFFPRINTED=" + N(sum.tiffPrinted) + ", " +
                              "IPAGESPRINTED=" + N(sum.pagesPrinted) + ", " + "ITIFFMOVED=" + N(sum.tiffMoved) + ", " +
                              "IOTHERTOTAL=" + N(sum.otherTotal) + ", " + "IOTHERMOVED=" + N(sum.otherMoved) + " " +
                              where);
                destQuery.ExecSQL();
            } else if (rows == 0) {
                destQuery.SetSQL(insert);
                destQuery.ExecSQL();
            } else {
                // Replace the day's rows by their merged sum in one transaction.
                destQuery.SetSQL("BEGIN");
                destQuery.ExecSQL();
                // A failed delete or insert is rolled back, so the rows are never removed without
                // their replacement. The rethrow reaches the outer catch, which logs 1006.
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
            // Both the success path and the failure path end with the query closed for the next
            // call.
            destQuery.Close();
        } catch (const std::exception&) {
            destQuery.Close();
            MasterLogLine("ERROR, can't open Database, 1006");
        }
    }
}

// Holds the report lock, then the log lock. Without a master log it returns at once, writing
// nothing and resetting no counters even when reset is true.
void TQORTPrnSrv::WriteDailyReport(bool reset) {
    std::lock_guard<std::mutex> reportLock(FReportEntries->Lock);
    std::lock_guard<std::mutex> logLock(FLogLock);
    if (!FMasterLog) return;
    TCLog& log = *FMasterLog;
    for (const auto& entry : FReportEntries->Items) {
        log.WriteRawLine("");
        // Type "0" gets the full print report; any other type value gets the shorter move report.
        if (entry->FJobType == "0") {
            log.WriteRawLine("Daily Report for Print Job");
            log.WriteRawLabeledLine("Job Name         : ", entry->FJobName);
            log.WriteRawLabeledLine("Total files found: ", N(entry->FTotalFiles));
            log.WriteRawLabeledLine("Total .tiff files: ", N(entry->FTiffTotal));
            log.WriteRawLabeledLine(".tiff printed    : ", N(entry->FTiffPrinted));
            log.WriteRawLabeledLine("pages printed    : ", N(entry->FPagesPrinted));
            log.WriteRawLabeledLine(".tiff moved      : ", N(entry->FTiffMoved));
            log.WriteRawLabeledLine("Total other files: ", N(entry->FOtherTotal));
            log.WriteRawLabeledLine("Other files moved: ", N(entry->FOtherMoved));
        } else {
            log.WriteRawLine("Daily Report for Move Job");
            log.WriteRawLabeledLine("Job Name         : ", entry->FJobName);
            log.WriteRawLabeledLine("Total files found: ", N(entry->FTotalFiles));
            log.WriteRawLabeledLine("Other files moved: ", N(entry->FOtherMoved));
        }
        // Resetting zeroes the counters after each entry's lines are written, but the entries
        // themselves stay registered.
        if (reset) {
            entry->FTotalFiles = entry->FTiffTotal = entry->FOtherTotal = entry->FTiffPrinted = 0;
            entry->FPagesPrinted = entry->FTiffMoved = entry->FOtherMoved = 0;
        }
    }
}
