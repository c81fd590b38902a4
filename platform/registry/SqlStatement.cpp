/*
 * Wraps SQLite calls so that any result code other than OK, ROW or DONE becomes a HiveError.
 * SqlStatement prepares in its constructor, binds through chained calls, steps one row at a time
 * and finalizes in its destructor. ExecSql runs whole SQL strings that return no rows.
 */
#include "SqlStatement.h"

#include "HiveError.h"

void ThrowOnSqlError(sqlite3* db, int rc, const std::string& what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    // Extended result codes keep the primary code in the low byte, so the mask lets every busy or
    // locked variant be flagged as busy.
    const int primary = rc & 0xff;
    const bool busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    // Uses the connection's message when there is a connection, and otherwise the generic text for
    // the code.
    std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw HiveError(what + ": " + detail, busy);
}

SqlStatement::SqlStatement(sqlite3* db, const char* sql) : db_(db) {
    ThrowOnSqlError(db_, sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr), "registry hive query failed");
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

SqlStatement& SqlStatement::Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, and the explicit length keeps any embedded
    // zero bytes.
    ThrowOnSqlError(db_, sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
                    "registry hive query failed");
    return *this;
}

SqlStatement& SqlStatement::Bind(int index, int64_t number) {
    ThrowOnSqlError(db_, sqlite3_bind_int64(stmt_, index, number), "registry hive query failed");
    return *this;
}

bool SqlStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    ThrowOnSqlError(db_, rc, "registry hive access failed");
    return false;
}

int SqlStatement::ColumnType(int column) const { return sqlite3_column_type(stmt_, column); }

int64_t SqlStatement::ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string SqlStatement::ColumnText(int column) const {
    // Read as a blob with its byte count so embedded zero bytes survive; a NULL or empty column
    // gives an empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<size_t>(size));
}

void ExecSql(sqlite3* db, const char* sql) {
    ThrowOnSqlError(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), "registry hive access failed");
}
