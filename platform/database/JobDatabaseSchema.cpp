#include "JobDatabaseSchema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "DatabaseRepair.h"
#include "JobStateRow.h"
#include "SqliteConnection.h"
#include "Strings.h"

namespace jobdb {

namespace {

// The job-state table: every column text.
TableSchema StateRowTable() {
    // The column list starts empty, so the first column gets no leading comma, and createSql and
    // columns grow in the same order. Example: columns A, B give "CREATE TABLE name (A TEXT, B
    // TEXT)".
    TableSchema table{staterow::kTable, std::string("CREATE TABLE ") + staterow::kTable + " (", {}};
    for (const char* column : staterow::kColumns) {
        if (!table.columns.empty()) table.createSql += ", ";
        table.createSql += std::string(column) + " TEXT";
        table.columns.emplace_back(column);
    }
    table.createSql += ")";
    return table;
}

}  // namespace

const std::vector<TableSchema>& JobTables() {
    // Built once, on the first call; every caller gets the same vector by reference.
    static const std::vector<TableSchema> tables = {
        StateRowTable(),
        {"JobStats",
         "CREATE TABLE JobStats (SREGNAME TEXT, SDATE TEXT, ITOTALFILES INTEGER, ITIFFTOTAL INTEGER, "
         "ITIFFPRINTED INTEGER, IPAGESPRINTED INTEGER, ITIFFMOVED INTEGER, IOTHERTOTAL INTEGER, "
         "IOTHERMOVED INTEGER)",
         {"SREGNAME", "SDATE", "ITOTALFILES", "ITIFFTOTAL", "ITIFFPRINTED", "IPAGESPRINTED", "ITIFFMOVED",
          "IOTHERTOTAL", "IOTHERMOVED"}},
    };
    return tables;
}

std::string ResolveDatabasePath(const std::string& path) {
    std::error_code ec;
    // With an error_code, is_directory does not throw, and a path that does not exist counts as a
    // file. Example: "/data" and "/data/" both give "/data/dest.ABS".
    if (!path.empty() && std::filesystem::is_directory(path, ec)) {
        std::string folder = path;
        if (folder.back() != '/') folder += '/';
        return folder + kDatabaseFileName;
    }
    return path;
}

void CreateJobDatabase(const std::string& filePath) {
    if (filePath.empty()) throw EABSError("no database file name given");
    // Companions of a removed database would be taken for this one's.
    for (const char* companion : {"-wal", "-shm"}) {
        struct stat st {};
        // lstat also catches a companion that is a dangling symlink.
        if (::lstat((filePath + companion).c_str(), &st) == 0) {
            throw EABSError("'" + filePath + companion + "' is left from an earlier database; remove it first");
        }
    }
    // O_EXCL makes the refusal to overwrite race-free: whoever comes second fails.
    int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kDatabaseFileMode);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST) throw EABSError("'" + filePath + "' already exists; it is not overwritten");
        throw EABSError("cannot create '" + filePath + "': " + std::strerror(err));
    }
    // The umask must not take the group's write right away.
    const bool modeSet = ::fchmod(fd, kDatabaseFileMode) == 0;
    // errno is kept before close can overwrite it.
    const int modeErr = errno;
    ::close(fd);
    // From here on the file exists, so every failure below, the mode error included, goes through
    // the catch that deletes it.
    try {
        if (!modeSet) throw EABSError("cannot set the mode of '" + filePath + "': " + std::strerror(modeErr));
        // The page size only takes effect on an empty database, so it is set before WAL and the
        // tables write anything.
        absdb::ConnectionPtr db = absdb::OpenExisting(filePath, 5000);
        absdb::ExecuteScript(db.get(), "PRAGMA page_size=4096");
        // journal_mode answers with the mode now in effect rather than failing, so the returned
        // text is checked.
        absdb::StatementPtr wal = absdb::Prepare(db.get(), "PRAGMA journal_mode=WAL");
        absdb::StepRow(db.get(), wal.get(), "cannot switch to WAL");
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0));
        if (mode == nullptr || LowerCase(mode) != "wal") throw EABSError("the file system refuses the WAL journal");
        // Finalized here, so no unfinished statement stays on the connection while the tables are
        // created.
        wal.reset();
        // One transaction: either both tables exist afterwards or neither does.
        std::string script = "BEGIN;";
        for (const TableSchema& table : JobTables()) script += table.createSql + ";";
        script += "COMMIT;";
        absdb::ExecuteScript(db.get(), script);
    } catch (...) {
        std::error_code ec;
        // The removals ignore their own errors so that the original exception is the one rethrown.
        std::filesystem::remove(filePath, ec);
        std::filesystem::remove(filePath + "-wal", ec);
        std::filesystem::remove(filePath + "-shm", ec);
        throw;
    }
}

// Uses its own connection with the repair's lock wait; it is closed when db leaves scope.
std::vector<std::string> FindSchemaProblems(const std::string& filePath) {
    std::vector<std::string> problems;
    absdb::ConnectionPtr db = absdb::OpenExisting(filePath, kRepairBusyTimeoutMs);
    for (const TableSchema& table : JobTables()) {
        absdb::StatementPtr info =
            absdb::Prepare(db.get(), "PRAGMA table_info(" + absdb::QuoteIdentifier(table.name) + ")");
        std::set<std::string> present;
        while (absdb::StepRow(db.get(), info.get(), "cannot read the columns of " + table.name)) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            // Names are upper-cased, so the expected names match only as upper-case.
            if (name != nullptr) present.insert(UpperCase(name));
        }
        if (present.empty()) {
            problems.push_back("table " + table.name + " is missing");
            continue;
        }
        for (const std::string& column : table.columns)
            if (present.count(column) == 0) problems.push_back("table " + table.name + " has no column " + column);
    }
    return problems;
}

}  // namespace jobdb
