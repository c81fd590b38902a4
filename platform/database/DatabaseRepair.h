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
// is always kept next to it first, read through SQLite's own handles: the
// repair never opens the file or its companions itself, since closing such
// a descriptor would drop the locks of every connection of the process.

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

// "" when every row of the file is kept: the file was sound, a sound file
// only lacked job tables (they are created empty), or a damaged file was
// rebuilt without losing a row, table, index, view or trigger. Otherwise
// the log names what was lost, line by line: the damage found, per table
// how many rows were recovered and which rowid ranges could not be read,
// and where the damaged copy was kept (it is kept in either case); or the
// schema problems a sound file still has ("Not repaired: ..."). Raises
// EABSError when the repair cannot run (the reasons of CheckDatabaseFile, a
// folder without write right, a repaired file that still fails its check);
// the file is then left as it was.
std::string RepairDatabaseFile(const std::string& filePath);

// Lock wait of the check and the repair: longer than the programs' own,
// since nobody retries a repair that gave up on a lock.
inline constexpr int kRepairBusyTimeoutMs = 3000;
