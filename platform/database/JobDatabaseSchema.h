#pragma once
// The job database: its file name, its two tables and how a new file is made.
// The programs never create the file; the quorvex-db tool and the tests do,
// both through CreateJobDatabase, and the repair falls back on these tables
// when a damaged file no longer tells its own schema.

#include <string>
#include <sys/types.h>
#include <vector>

namespace jobdb {

inline constexpr const char* kDatabaseFileName = "dest.ABS";

// Owner and group may read and write: the service runs as root and the
// control panel as a member of the administrators' group, and SQLite's
// -wal/-shm files take the same mode. Others get nothing: the rows carry
// folder paths and error texts of the print jobs.
inline constexpr mode_t kDatabaseFileMode = 0660;

struct TableSchema {
    std::string name;
    std::string createSql;
    std::vector<std::string> columns;
};

// The job-state table (shared/JobStateRow.h): one row per job. JobStats: one
// counter row per job and day.
const std::vector<TableSchema>& JobTables();

// A folder gives FOLDER/dest.ABS; anything else is taken as the file itself.
std::string ResolveDatabasePath(const std::string& path);

// Makes a new database file with both tables, mode kDatabaseFileMode, WAL
// journal. Refuses (EABSError) to touch a file that already exists; leaves no
// partial file behind on failure.
void CreateJobDatabase(const std::string& filePath);

// Names of the job tables missing from an open database, or columns missing
// from them, as readable lines ("table JobStats is missing").
std::vector<std::string> FindSchemaProblems(const std::string& filePath);

}  // namespace jobdb
