/*
 * Copies the readable rows of one table from a damaged connection into a fresh one. Tables with
 * rowids are scanned in rowid order. When a step fails, probes at doubling distances find the next
 * rowid a seek can reach; the stretch in between is read row by row, unreadable runs are noted as
 * rowid ranges, and the scan resumes. A table without rowids is scanned once, and whatever lies
 * after the first failure is reported. Rows the fresh table refuses count as rejected, while lock
 * errors and write failures raise.
 */
#include "TableRecovery.h"

#include <limits>

#include "SqliteConnection.h"

namespace {

enum class Step { Row, Done, Unreadable };

// Only the low byte is compared, so extended busy and locked codes count too.
bool IsLockFailure(int code) {
    code &= 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// A damaged page shows as an error of the step; a lock is no damage and
// must end the repair instead of being counted as lost rows.
Step StepSource(sqlite3* db, sqlite3_stmt* stmt) {
    // Any other error, such as SQLITE_CORRUPT, counts as unreadable.
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    if (IsLockFailure(rc)) absdb::RaiseSqlite(db, rc, "the damaged file is locked");
    return Step::Unreadable;
}

class TableCopier {
public:
    TableCopier(sqlite3* damaged, sqlite3* fresh, const std::string& table)
        : damaged_(damaged), fresh_(fresh), table_(absdb::QuoteIdentifier(table)) {}

    // False for a table without rowids (scanned plainly instead).
    bool PrepareByRowid() {
        const std::string sql = "SELECT rowid, * FROM " + table_ + " WHERE rowid >= ? ORDER BY rowid";
        sqlite3_stmt* raw = nullptr;
        // A prepare failure here is taken as a table without rowids; the raw handle is not yet
        // owned, so it is finalized by hand.
        if (sqlite3_prepare_v2(damaged_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return false;
        }
        scan_.reset(raw);
        probe_ = absdb::Prepare(damaged_, "SELECT rowid FROM " + table_ + " WHERE rowid >= ? ORDER BY rowid LIMIT 1");
        single_ = absdb::Prepare(damaged_, "SELECT rowid, * FROM " + table_ + " WHERE rowid = ?");
        // The insert's columns follow the scan: rowid first, then every column, so the rowids are
        // kept.
        PrepareInsert(scan_.get(), true);
        return true;
    }

    void RecoverByRowid(TableRecoveryResult& result) {
        // Starts at the smallest int64, so negative rowids are read too.
        int64_t next = std::numeric_limits<int64_t>::min();
        for (;;) {
            bool readAny = false;
            int64_t last = 0;
            Step outcome = Scan(next, result, readAny, last);
            if (outcome == Step::Done) return;
            // Everything up to `floor` has been read.
            int64_t floor = readAny ? last : (next == std::numeric_limits<int64_t>::min() ? 0 : next - 1);
            // floor + 1 would overflow.
            if (floor == std::numeric_limits<int64_t>::max()) return;
            bool bounded = false;
            bool resumeFound = false;
            int64_t upper = 0;
            FindNextReadable(floor, bounded, resumeFound, upper);
            // No probe got an answer, so everything from floor + 1 on is reported lost.
            if (!bounded) {
                result.unreadable.push_back("rowids from " + std::to_string(floor + 1) + " on");
                return;
            }
            // When the probe reached the table's end, upper is the probe's start, and the rowids
            // below it are still tried singly.
            ReadOneByOne(floor + 1, upper, result);
            if (!resumeFound) return;
            // Example: a scan from 100 fails at once, and the probe from floor 99 finds 100, so
            // ReadOneByOne(100, 100) reads nothing. Without this branch next would stay 100 and
            // the loop would repeat forever.
            if (upper == next && !readAny) {
                // The scan failed before its first row although a single read
                // of that row works: take it alone and go on behind it.
                ReadOneByOne(upper, upper + 1, result);
                if (upper == std::numeric_limits<int64_t>::max()) return;
                next = upper + 1;
            } else {
                next = upper;
            }
        }
    }

    void RecoverPlainly(TableRecoveryResult& result) {
        scan_ = absdb::Prepare(damaged_, "SELECT * FROM " + table_);
        PrepareInsert(scan_.get(), false);
        Step step;
        while ((step = StepSource(damaged_, scan_.get())) == Step::Row) Copy(scan_.get(), result);
        // Without rowids nothing can seek past the damage; the count of rows read so far is
        // recovered plus rejected.
        if (step == Step::Unreadable)
            result.unreadable.push_back("every row after the " + std::to_string(result.recovered + result.rejected) +
                                        " read (table without rowids)");
    }

private:
    void PrepareInsert(sqlite3_stmt* source, bool withRowid) {
        // Example: with "rowid, *" on a table (A, B) this builds INSERT INTO t (rowid, "A", "B")
        // VALUES (?, ?, ?).
        const int count = sqlite3_column_count(source);
        std::string columns;
        std::string values;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                columns += ", ";
                values += ", ";
            }
            columns +=
                (withRowid && i == 0) ? std::string("rowid") : absdb::QuoteIdentifier(sqlite3_column_name(source, i));
            values += "?";
        }
        insert_ = absdb::Prepare(fresh_, "INSERT INTO " + table_ + " (" + columns + ") VALUES (" + values + ")");
    }

    void Copy(sqlite3_stmt* source, TableRecoveryResult& result) {
        // Each call rebinds every parameter, since the source's column count equals the insert's
        // parameter count.
        sqlite3_reset(insert_.get());
        const int count = sqlite3_column_count(source);
        for (int i = 0; i < count; ++i) sqlite3_bind_value(insert_.get(), i + 1, sqlite3_column_value(source, i));
        const int rc = sqlite3_step(insert_.get());
        if (rc == SQLITE_DONE) {
            ++result.recovered;
        } else if ((rc & 0xff) == SQLITE_CONSTRAINT || (rc & 0xff) == SQLITE_MISMATCH) {
            ++result.rejected;
        } else {
            absdb::RaiseSqlite(fresh_, rc, "cannot write the recovered rows");
        }
    }

    Step Scan(int64_t from, TableRecoveryResult& result, bool& readAny, int64_t& last) {
        sqlite3_reset(scan_.get());
        sqlite3_bind_int64(scan_.get(), 1, from);
        Step step;
        while ((step = StepSource(damaged_, scan_.get())) == Step::Row) {
            last = sqlite3_column_int64(scan_.get(), 0);
            readAny = true;
            Copy(scan_.get(), result);
            // No rowid lies beyond this one, and resuming at last + 1 would overflow.
            if (last == std::numeric_limits<int64_t>::max()) return Step::Done;
        }
        return step;
    }

    // Probes floor+1, floor+2, floor+4, ... for the first rowid a seek can
    // reach again. `upper` is that rowid (resumeFound) or, when the probe
    // found the table's end, the probe's start; both exclusive bounds of the
    // stretch to read one by one.
    void FindNextReadable(int64_t floor, bool& bounded, bool& resumeFound, int64_t& upper) {
        // Example: floor 40 probes 41, 42, 44, 48 and so on; each probe uses ">=", so the first
        // answer is the smallest reachable rowid at or after it.
        for (int64_t step = 1;; step *= 2) {
            // floor + step would pass the int64 maximum, so the search ends unbounded.
            if (floor > std::numeric_limits<int64_t>::max() - step) return;
            const int64_t at = floor + step;
            sqlite3_reset(probe_.get());
            sqlite3_bind_int64(probe_.get(), 1, at);
            const Step outcome = StepSource(damaged_, probe_.get());
            if (outcome == Step::Row) {
                upper = sqlite3_column_int64(probe_.get(), 0);
                bounded = resumeFound = true;
                return;
            }
            if (outcome == Step::Done) {
                upper = at;
                bounded = true;
                return;
            }
            // The next doubling would overflow.
            if (step > std::numeric_limits<int64_t>::max() / 2) return;
        }
    }

    // Reads rowids [from, to) singly and notes the unreadable stretches.
    void ReadOneByOne(int64_t from, int64_t to, TableRecoveryResult& result) {
        if (to <= from) return;
        // pointReads_ caps single reads per table across all stretches; a gap wider than what
        // remains is reported whole and not read.
        if (to - from > kMaxPointReads - pointReads_) {
            result.unreadable.push_back(Stretch(from, to - 1) + " (not read: too wide)");
            return;
        }
        pointReads_ += to - from;
        bool inGap = false;
        int64_t gapStart = 0;
        int64_t gapRows = 0;
        for (int64_t rowid = from; rowid < to; ++rowid) {
            sqlite3_reset(single_.get());
            sqlite3_bind_int64(single_.get(), 1, rowid);
            const Step outcome = StepSource(damaged_, single_.get());
            if (outcome == Step::Unreadable) {
                if (!inGap) gapStart = rowid;
                inGap = true;
                ++gapRows;
                continue;
            }
            if (outcome == Step::Row) Copy(single_.get(), result);
            // A rowid with no row (Done) also ends the gap; gapRows counts only failed reads,
            // hence "up to".
            if (inGap) result.unreadable.push_back(Stretch(gapStart, rowid - 1) + Upto(gapRows));
            inGap = false;
            gapRows = 0;
        }
        // Closes a gap that runs to the end of the stretch.
        if (inGap) result.unreadable.push_back(Stretch(gapStart, to - 1) + Upto(gapRows));
    }

    static std::string Stretch(int64_t first, int64_t last) {
        if (first == last) return "rowid " + std::to_string(first);
        return "rowids " + std::to_string(first) + "-" + std::to_string(last);
    }
    static std::string Upto(int64_t rows) { return " (up to " + std::to_string(rows) + " rows)"; }

    sqlite3* damaged_;
    sqlite3* fresh_;
    std::string table_;
    absdb::StatementPtr scan_;
    absdb::StatementPtr probe_;
    absdb::StatementPtr single_;
    absdb::StatementPtr insert_;
    int64_t pointReads_ = 0;
};

}  // namespace

TableRecoveryResult RecoverTableRows(sqlite3* damaged, sqlite3* fresh, const std::string& table) {
    TableRecoveryResult result;
    TableCopier copier(damaged, fresh, table);
    // Both paths fill the same result with the counts and the unreadable lines.
    if (copier.PrepareByRowid()) copier.RecoverByRowid(result);
    else copier.RecoverPlainly(result);
    return result;
}
