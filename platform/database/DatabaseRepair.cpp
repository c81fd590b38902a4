#include "DatabaseRepair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "JobDatabaseSchema.h"
#include "SqliteConnection.h"
#include "SqliteFiles.h"
#include "Strings.h"
#include "TableRecovery.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxIntegrityLines = 100;

std::string FolderOf(const std::string& filePath) {
    fs::path parent = fs::path(filePath).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Everything that would make the check or the repair fail half-way is
// refused before the file is touched.
void RequireUsableFile(const std::string& filePath, bool needFolderWrite) {
    if (filePath.empty()) throw EABSError("no database file name set");
    struct stat info {};
    if (::stat(filePath.c_str(), &info) != 0) {
        // A folder the caller may not enter is no missing file.
        const int error = errno;
        throw EABSError("database file '" + filePath +
                        (error == ENOENT ? "' cannot be found: " : "' cannot be reached: ") + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) throw EABSError("'" + filePath + "' is not a regular file");
    if (::access(filePath.c_str(), R_OK | W_OK) != 0)
        throw EABSError("no right to read and write '" + filePath + "': " + std::strerror(errno));
    if (needFolderWrite && ::access(FolderOf(filePath).c_str(), W_OK | X_OK) != 0)
        throw EABSError("no right to write into the folder of '" + filePath + "': " + std::strerror(errno));
}

// Opens the file, refusing one that is no database. The header is read
// through SQLite's own handle: a descriptor of ours, once closed, would drop
// the locks of every other connection of this process.
absdb::ConnectionPtr OpenDatabaseFile(const std::string& filePath) {
    absdb::ConnectionPtr db = absdb::OpenExisting(filePath, kRepairBusyTimeoutMs);
    static constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero, as in the file
    const std::string start = absdb::ReadDatabaseStart(db.get(), sizeof kHeader);
    // An empty file is an empty database to SQLite.
    if (!start.empty() && (start.size() != sizeof kHeader || std::memcmp(start.data(), kHeader, sizeof kHeader) != 0))
        throw EABSError("'" + filePath + "' is not a database file", SQLITE_NOTADB);
    return db;
}

bool IsDamage(int code) {
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR || code == SQLITE_FORMAT ||
           code == SQLITE_ERROR;
}

std::vector<std::string> RunIntegrityCheck(sqlite3* db) {
    std::vector<std::string> lines;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, ("PRAGMA integrity_check(" + std::to_string(kMaxIntegrityLines) + ")").c_str(), -1,
                                &raw, nullptr);
    absdb::StatementPtr stmt(raw);
    if (rc != SQLITE_OK) {
        if (!IsDamage(rc)) absdb::RaiseSqlite(db, rc, "cannot check the database");
        return {sqlite3_errmsg(db)};
    }
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // One finding may span several lines, headed by the schema's name.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
        std::string finding = text != nullptr ? text : "";
        size_t start = 0;
        while (start <= finding.size()) {
            size_t end = finding.find('\n', start);
            if (end == std::string::npos) end = finding.size();
            const std::string line = Trim(std::string_view(finding).substr(start, end - start));
            if (!line.empty() && line.rfind("*** in database", 0) != 0) lines.push_back(line);
            start = end + 1;
        }
    }
    if (rc != SQLITE_DONE) {
        if (!IsDamage(rc)) absdb::RaiseSqlite(db, rc, "cannot check the database");
        lines.emplace_back(sqlite3_errmsg(db));
    }
    if (lines.size() == 1 && lines[0] == "ok") lines.clear();
    return lines;
}

std::string BackupName(const std::string& filePath) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = filePath + ".damaged-" + stamp;
    std::string name = base;
    for (int n = 2; fs::exists(name) || fs::exists(name + "-wal"); ++n) name = base + "-" + std::to_string(n);
    return name;
}

// The damaged file and its WAL, as they are, before anything is rewritten;
// read through the connection's own handles. A read transaction, where the
// damage allows one, keeps other programs from restarting the WAL meanwhile.
std::string KeepDamagedCopy(sqlite3* damaged, const std::string& filePath) {
    const std::string backup = BackupName(filePath);
    struct stat info {};
    const unsigned mode = ::stat(filePath.c_str(), &info) == 0 ? info.st_mode & 0666 : 0600;
    auto endRead = [damaged] {
        if (sqlite3_get_autocommit(damaged) == 0) sqlite3_exec(damaged, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    sqlite3_exec(damaged, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    try {
        absdb::CopyDatabaseFiles(damaged, backup, mode);
    } catch (const EABSError& error) {
        endRead();
        throw EABSError("cannot keep a copy of the damaged file as '" + backup + "': " + error.what());
    }
    endRead();
    return backup;
}

struct SchemaEntry {
    std::string type;
    std::string name;
    std::string sql;
};

// As many schema rows as can be read; `complete` tells whether all could.
std::vector<SchemaEntry> ReadSchema(sqlite3* db, bool& complete) {
    std::vector<SchemaEntry> entries;
    complete = false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return entries;
    }
    absdb::StatementPtr stmt(raw);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        auto text = [&](int column) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
            return std::string(value != nullptr ? value : "");
        };
        entries.push_back({text(0), text(1), text(2)});
    }
    complete = rc == SQLITE_DONE;
    return entries;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return UpperCase(Trim(text)).rfind(prefix, 0) == 0;
}

// Schema text from the damaged file is input like any other: only plain
// CREATE statements of the expected kind run on the fresh database, one each.
void CreateFromSchemaText(sqlite3* fresh, const SchemaEntry& entry) {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> allowed = {
        {"table", {"CREATE TABLE"}},
        {"index", {"CREATE INDEX", "CREATE UNIQUE INDEX"}},
        {"view", {"CREATE VIEW"}},
        {"trigger", {"CREATE TRIGGER"}},
    };
    for (const auto& [type, prefixes] : allowed) {
        if (entry.type != type) continue;
        for (const std::string& prefix : prefixes) {
            if (!StartsWithNoCase(entry.sql, prefix)) continue;
            absdb::StatementPtr stmt = absdb::Prepare(fresh, entry.sql);
            absdb::StepRow(fresh, stmt.get(), "cannot create " + entry.name);
            return;
        }
    }
    throw EABSError("unexpected schema text");
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string DescribeLoss(const std::string& table, const TableRecoveryResult& result) {
    std::string line = "Table " + table + ": " + std::to_string(result.recovered) + " rows recovered";
    if (result.rejected > 0) line += ", " + std::to_string(result.rejected) + " garbled rows dropped";
    for (const std::string& stretch : result.unreadable) line += ", unreadable " + stretch;
    return line;
}

void CopyFileMode(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return;
    ::chmod(to.c_str(), info.st_mode & 07777);
    // Best effort: only root can hand the file back to its owner.
    if (::chown(to.c_str(), info.st_uid, info.st_gid) != 0) {
    }
}

// Writes the fresh database over the file in one transaction of the file.
void WriteBack(sqlite3* fresh, const std::string& filePath) {
    absdb::ConnectionPtr target = absdb::OpenExisting(filePath, kRepairBusyTimeoutMs);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", fresh, "main");
    if (backup == nullptr)
        absdb::RaiseSqlite(target.get(), sqlite3_errcode(target.get()), "cannot start the write-back");
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) absdb::RaiseSqlite(target.get(), rc, "cannot write the repaired database back");
}

// Fallback when the damaged file cannot take a write transaction: a rebuilt
// file takes its place by rename. Programs holding the old file open must
// reconnect to see it.
void ReplaceByRename(sqlite3* fresh, const std::string& filePath) {
    const std::string rebuilt = filePath + ".rebuilt";
    std::error_code ec;
    fs::remove(rebuilt, ec);
    absdb::ExecuteScript(fresh, "VACUUM INTO '" + StringReplaceAll(rebuilt, "'", "''") + "'");
    try {
        absdb::ConnectionPtr db = absdb::OpenExisting(rebuilt, kRepairBusyTimeoutMs);
        absdb::ExecuteScript(db.get(), "PRAGMA journal_mode=WAL");
        db.reset();
        CopyFileMode(filePath, rebuilt);
        // The old WAL must go before the new file arrives: replayed onto the
        // new file it would damage it again.
        fs::remove(filePath + "-wal", ec);
        fs::remove(filePath + "-shm", ec);
        fs::rename(rebuilt, filePath);
    } catch (const fs::filesystem_error& error) {
        fs::remove(rebuilt, ec);
        throw EABSError(std::string("cannot put the rebuilt file in place: ") + error.what());
    } catch (...) {
        fs::remove(rebuilt, ec);
        throw;
    }
}

int PageSizeOf(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    int size = 4096;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &raw, nullptr) == SQLITE_OK && sqlite3_step(raw) == SQLITE_ROW)
        size = sqlite3_column_int(raw, 0);
    sqlite3_finalize(raw);
    return size >= 512 && size <= 65536 ? size : 4096;
}

std::string FirstProblems(const std::vector<std::string>& problems) {
    std::string text = problems.empty() ? std::string("unknown damage") : problems.front();
    if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more findings)";
    return text;
}

// A sound file that lacks job tables gets them, empty: every row of the
// file is kept, so that alone leaves the log empty. A table that lacks a
// column is left as it is and named.
std::string AddMissingTables(const std::string& filePath, const std::vector<std::string>& problems) {
    absdb::ConnectionPtr db = absdb::OpenExisting(filePath, kRepairBusyTimeoutMs);
    for (const jobdb::TableSchema& table : jobdb::JobTables()) {
        const std::string missing = "table " + table.name + " is missing";
        bool isMissing = false;
        for (const std::string& problem : problems) isMissing = isMissing || problem == missing;
        if (isMissing) absdb::ExecuteScript(db.get(), table.createSql);
    }
    std::vector<std::string> notRepaired;
    for (const std::string& problem : problems)
        if (problem.find(" is missing") == std::string::npos) notRepaired.push_back("Not repaired: " + problem);
    return JoinLines(notRepaired);
}

}  // namespace

DatabaseCheckResult CheckDatabaseFile(const std::string& filePath) {
    RequireUsableFile(filePath, false);
    absdb::ConnectionPtr db = OpenDatabaseFile(filePath);
    DatabaseCheckResult result;
    result.problems = RunIntegrityCheck(db.get());
    db.reset();
    if (result.problems.empty()) result.problems = jobdb::FindSchemaProblems(filePath);
    result.sound = result.problems.empty();
    return result;
}

std::string RepairDatabaseFile(const std::string& filePath) {
    RequireUsableFile(filePath, true);
    absdb::ConnectionPtr damaged = OpenDatabaseFile(filePath);
    const std::vector<std::string> findings = RunIntegrityCheck(damaged.get());
    if (findings.empty()) {
        damaged.reset();
        const std::vector<std::string> schemaProblems = jobdb::FindSchemaProblems(filePath);
        return schemaProblems.empty() ? std::string() : AddMissingTables(filePath, schemaProblems);
    }

    // What could not be carried over. Only when something was is there a log.
    std::vector<std::string> lost;
    const std::string backup = KeepDamagedCopy(damaged.get(), filePath);

    sqlite3* rawFresh = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &rawFresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    absdb::ConnectionPtr fresh(rawFresh);
    if (rc != SQLITE_OK) absdb::RaiseSqlite(fresh.get(), rc, "cannot make the fresh database");
    sqlite3_extended_result_codes(fresh.get(), 1);
    absdb::ExecuteScript(fresh.get(), "PRAGMA page_size=" + std::to_string(PageSizeOf(damaged.get())));

    bool schemaComplete = false;
    const std::vector<SchemaEntry> schema = ReadSchema(damaged.get(), schemaComplete);
    if (!schemaComplete) lost.push_back("The list of tables could not be read completely");

    std::vector<std::string> tables;
    for (const SchemaEntry& entry : schema) {
        if (entry.type != "table" || entry.name.rfind("sqlite_", 0) == 0) continue;
        try {
            CreateFromSchemaText(fresh.get(), entry);
            tables.push_back(entry.name);
        } catch (const EABSError& error) {
            lost.push_back("Table " + entry.name + ": cannot be recreated (" + error.what() + "), all its rows lost");
        }
    }
    for (const jobdb::TableSchema& known : jobdb::JobTables()) {
        bool present = false;
        for (const std::string& name : tables) present = present || UpperCase(name) == UpperCase(known.name);
        if (present) continue;
        absdb::ExecuteScript(fresh.get(), known.createSql);
        lost.push_back("Table " + known.name +
                       ": not found in the damaged file, created empty (any rows it had are lost)");
    }

    absdb::ExecuteScript(fresh.get(), "BEGIN");
    for (const std::string& table : tables) {
        try {
            const TableRecoveryResult result = RecoverTableRows(damaged.get(), fresh.get(), table);
            if (!result.Complete()) lost.push_back(DescribeLoss(table, result));
        } catch (const EABSError& error) {
            if (error.IsBusy()) throw;
            lost.push_back("Table " + table + ": rows could not be copied (" + error.what() + ")");
        }
    }
    absdb::ExecuteScript(fresh.get(), "COMMIT");

    for (const SchemaEntry& entry : schema) {
        if (entry.type == "table" || entry.sql.empty()) continue;  // automatic indexes have no text
        try {
            CreateFromSchemaText(fresh.get(), entry);
        } catch (const EABSError& error) {
            lost.push_back("The " + entry.type + " " + entry.name + " could not be recreated (" + error.what() + ")");
        }
    }
    damaged.reset();

    std::string replaced;
    try {
        WriteBack(fresh.get(), filePath);
    } catch (const EABSError& error) {
        if (error.IsBusy()) throw;
        ReplaceByRename(fresh.get(), filePath);
        replaced = "The file was replaced by a rebuilt one (" + std::string(error.what()) + ")";
    }

    const DatabaseCheckResult after = CheckDatabaseFile(filePath);
    if (!after.sound) throw EABSError("the repaired file still fails its check: " + FirstProblems(after.problems));
    if (lost.empty()) return std::string();
    lost.insert(lost.begin(), "Database file '" + filePath + "' was damaged: " + FirstProblems(findings));
    if (!replaced.empty()) lost.push_back(replaced);
    lost.push_back("The damaged file was kept as '" + backup + "'");
    return JoinLines(lost);
}
