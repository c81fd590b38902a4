#include "Hive.h"

#include <chrono>
#include <thread>

#include "HiveError.h"
#include "HiveFile.h"
#include "HiveSchema.h"
#include "SqlStatement.h"

namespace {

using Clock = std::chrono::steady_clock;

// SQLite waits this long for a lock before it gives up one attempt; the
// runner then repeats the whole transaction until the budget is spent. The
// budget bounds every call, so a stuck process elsewhere cannot hang ours.
constexpr int kBusyTimeoutMs = 2000;
constexpr auto kRetryBudget = std::chrono::seconds(10);
constexpr auto kRetryPause = std::chrono::milliseconds(10);

int64_t QueryNumber(sqlite3* db, const char* sql) {
    SqlStatement stmt(db, sql);
    return stmt.Step() ? stmt.ColumnInt(0) : 0;
}

std::string QueryText(sqlite3* db, const char* sql) {
    SqlStatement stmt(db, sql);
    return stmt.Step() ? stmt.ColumnText(0) : std::string();
}

void RollbackIfOpen(sqlite3* db) {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Repeats `step` while another process holds the lock.
void RetryWhileBusy(const std::string& path, const std::function<void()>& step) {
    const auto deadline = Clock::now() + kRetryBudget;
    for (;;) {
        try {
            step();
            return;
        } catch (const HiveError& error) {
            if (!error.Busy()) throw;
            if (Clock::now() >= deadline) {
                throw HiveError("registry hive '" + path + "' stayed locked by another process: " + error.what());
            }
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

void UseWriteAheadLog(sqlite3* db) {
    // WAL lets readers go on while another process writes.
    if (QueryText(db, "PRAGMA journal_mode") != "wal") ExecSql(db, "PRAGMA journal_mode=WAL");
}

void InitialiseEmptyFile(sqlite3* db) {
    UseWriteAheadLog(db);
    ExecSql(db, "BEGIN IMMEDIATE");
    try {
        // Another process may have won the race to set the file up.
        if (QueryNumber(db, "PRAGMA application_id") == 0 &&
            QueryNumber(db, "SELECT count(*) FROM sqlite_master") == 0) {
            ExecSql(db, kHiveSchemaSql);
            ExecSql(db, ("PRAGMA application_id=" + std::to_string(kHiveApplicationId)).c_str());
            ExecSql(db, ("PRAGMA user_version=" + std::to_string(kHiveFormatVersion)).c_str());
        }
        ExecSql(db, "COMMIT");
    } catch (...) {
        RollbackIfOpen(db);
        throw;
    }
}

// The file's marks and its schema, read from one snapshot: read one by one,
// a connection opening while the last other one closes and checkpoints has
// been seen to read the mark as 0 beside a full schema.
struct FileMarks {
    int64_t applicationId = 0;
    int64_t version = 0;
    int64_t tables = 0;
};

FileMarks ReadFileMarks(sqlite3* db) {
    ExecSql(db, "BEGIN");
    try {
        FileMarks marks;
        marks.applicationId = QueryNumber(db, "PRAGMA application_id");
        marks.version = QueryNumber(db, "PRAGMA user_version");
        marks.tables = QueryNumber(db, "SELECT count(*) FROM sqlite_master");
        ExecSql(db, "COMMIT");
        return marks;
    } catch (...) {
        RollbackIfOpen(db);
        throw;
    }
}

void CheckFormat(sqlite3* db, const std::string& path) {
    FileMarks marks = ReadFileMarks(db);
    if (marks.applicationId == 0) {
        if (marks.tables != 0) {
            throw HiveError("'" + path + "' is not a registry hive: it holds another database");
        }
        InitialiseEmptyFile(db);
        marks = ReadFileMarks(db);
    }
    if (marks.applicationId != kHiveApplicationId) {
        throw HiveError("'" + path + "' is not a registry hive: it belongs to another program");
    }
    if (marks.version != kHiveFormatVersion) {
        throw HiveError("registry hive '" + path + "' has the unknown format version " + std::to_string(marks.version));
    }
}

void CheckTables(sqlite3* db, const std::string& path) {
    try {
        // A trigger or view would run foreign code on our writes.
        if (QueryNumber(db, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger','view')") != 0) {
            throw HiveError("it holds triggers or views");
        }
        SqlStatement root(db, "SELECT name FROM keys WHERE id=1 AND parent IS NULL");
        if (!root.Step()) throw HiveError("its root key is missing");
        SqlStatement values(db, "SELECT key, name, type, data FROM vals LIMIT 0");
        values.Step();
    } catch (const HiveError& error) {
        if (error.Busy()) throw;
        throw HiveError("registry hive '" + path + "' is damaged: " + error.what());
    }
}

}  // namespace

Hive::Hive(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

Hive::~Hive() { sqlite3_close_v2(db_); }

std::unique_ptr<Hive> Hive::Open(const std::string& path, bool create) {
    if (path.empty()) throw HiveError("no registry hive path is set");
    if (!HiveFileExists(path)) {
        if (!create) return nullptr;
        CreateHiveFile(path);
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw HiveError("cannot open registry hive '" + path + "': " + detail);
    }
    std::unique_ptr<Hive> hive(new Hive(db, path));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    RetryWhileBusy(path, [&] {
        try {
            CheckFormat(db, path);
        } catch (const HiveError& error) {
            if (error.Busy()) throw;
            const std::string text = error.what();
            // SQLite's own words ("file is not a database") need the file name.
            if (text.find(path) != std::string::npos) throw;
            throw HiveError("'" + path + "' is not a usable registry hive: " + text);
        }
    });
    // Only a file found sound is changed in any way.
    RetryWhileBusy(path, [&] {
        CheckTables(db, path);
        UseWriteAheadLog(db);
    });
    // Each commit reaches the disk before the call returns: settings are
    // written rarely, and a saved job must survive a power cut.
    ExecSql(db, "PRAGMA synchronous=FULL");
    return hive;
}

void Hive::Read(const std::function<void(sqlite3*)>& work) { Transact(false, work); }

void Hive::Write(const std::function<void(sqlite3*)>& work) { Transact(true, work); }

void Hive::Transact(bool write, const std::function<void(sqlite3*)>& work) {
    RetryWhileBusy(path_, [&] {
        // IMMEDIATE takes the write lock up front, so a writer never has to
        // upgrade a read lock (which SQLite refuses without waiting).
        ExecSql(db_, write ? "BEGIN IMMEDIATE" : "BEGIN");
        try {
            work(db_);
            ExecSql(db_, "COMMIT");
        } catch (...) {
            RollbackIfOpen(db_);
            throw;
        }
    });
}
