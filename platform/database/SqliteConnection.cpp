/*
 * Wraps SQLite's C calls so that every failure becomes an EABSError carrying SQLite's message and
 * extended code. Connections and statements come back as owning pointers that close or finalize on
 * scope exit.
 */
#include "SqliteConnection.h"

namespace absdb {

void RaiseSqlite(sqlite3* db, int code, const std::string& what) {
    // Without a connection, for example when the open gave no handle, the generic text for the
    // code is used.
    std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
    // The connection's extended code may belong to an earlier call; when its low byte differs from
    // `code`, the given code is reported. Example: SQLITE_BUSY (5) with a stale 522 (low byte 10)
    // reports 5.
    if ((extended & 0xff) != (code & 0xff)) extended = code;
    throw EABSError(what + ": " + detail + " (SQLite code " + std::to_string(extended) + ")", extended);
}

ConnectionPtr OpenExisting(const std::string& path, int busyTimeoutMs) {
    if (path.empty()) throw EABSError("no database file name set");
    sqlite3* raw = nullptr;
    // FULLMUTEX: a connection may be reached from two threads of the service;
    // SQLite then serialises the calls instead of corrupting its state.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // sqlite3_open_v2 can hand back a handle even on failure; owning it first closes it when
    // RaiseSqlite throws.
    ConnectionPtr db(raw);
    if (rc != SQLITE_OK) RaiseSqlite(db.get(), rc, "cannot open database file '" + path + "'");
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    return db;
}

void CloseWithoutCheckpoint(ConnectionPtr& db) {
    if (!db) return;
    // The option must be set before reset() closes the handle.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db.reset();
}

StatementPtr Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    StatementPtr stmt(raw);
    if (rc != SQLITE_OK) RaiseSqlite(db, rc, "cannot prepare statement");
    // Text holding only blanks or comments prepares to a null statement with SQLITE_OK.
    if (!stmt) throw EABSError("empty SQL text");
    const char* end = sql.c_str() + sql.size();
    // Example: "SELECT 1; ;" passes, while "SELECT 1; SELECT 2" raises, and so does a trailing
    // comment.
    for (const char* p = tail; p != nullptr && p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';')
            throw EABSError("only one statement per query text is allowed");
    }
    return stmt;
}

void ExecuteScript(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // sqlite3_exec allocates the message, which must be released with sqlite3_free.
        std::string text = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw EABSError("cannot run '" + sql + "': " + text + " (SQLite code " +
                            std::to_string(sqlite3_extended_errcode(db)) + ")",
                        sqlite3_extended_errcode(db));
    }
}

bool StepRow(sqlite3* db, sqlite3_stmt* stmt, const std::string& what) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // RaiseSqlite never returns, so no return value is needed here.
    RaiseSqlite(db, rc, what);
}

std::string QuoteIdentifier(const std::string& name) {
    // Embedded quotes are doubled: a"b becomes "a""b".
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace absdb
