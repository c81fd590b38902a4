#pragma once
// Integrity check and repair of a database file, run on a closed connection.
//
// The repair never edits the damaged file by hand: it copies every row that
// can still be read into a fresh in-memory database with the same schema and
// writes that back over the file with SQLite's backup API. The write-back is
// one transaction on the file itself, so other processes that keep the file
// open (the control panel) see the repaired content instead of holding on to
// an unlinked copy. Only when the damaged file cannot even take that
// transaction is a rebuilt file renamed over it. A copy of the damaged file
// is always kept next to it first.

#include <string>
#include <vector>

struct DatabaseCheckResult {
    bool sound = true;
    // SQLite's integrity findings and missing job tables or columns.
    std::vector<std::string> problems;
};

// Raises EABSError when the check cannot run: file missing, not a regular
// file, no read or write right, not a database at all, locked too long.
DatabaseCheckResult CheckDatabaseFile(const std::string& filePath);

// "" when the file was sound and complete. Otherwise the file is repaired and
// the returned log says what was found, per table how many rows were
// recovered and which rowid ranges could not be read, and where the damaged
// copy was kept. Raises EABSError when the repair cannot run (the reasons of
// CheckDatabaseFile, a folder without write right, a repaired file that
// still fails its check); the file is then left as it was.
std::string RepairDatabaseFile(const std::string& filePath);

// Lock wait of the check and the repair: longer than the programs' own,
// since nobody retries a repair that gave up on a lock.
inline constexpr int kRepairBusyTimeoutMs = 3000;
