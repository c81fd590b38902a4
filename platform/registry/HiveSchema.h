#pragma once
// Layout of a hive file. Keys form a tree below the root row (id 1,
// HKEY_LOCAL_MACHINE); names compare with SQLite's NOCASE collation, which
// folds ASCII letters, and keep the case they were written with. Key ids are
// never reused, so a key deleted and made again is a different key for
// anyone who still has the old one open.

#include <cstdint>

constexpr int32_t kHiveApplicationId = 0x51524547;  // marks the file as a hive
constexpr int32_t kHiveFormatVersion = 1;
constexpr int64_t kRootKeyId = 1;

// Value types as the Windows registry numbers them.
constexpr int64_t kTypeString = 1;  // REG_SZ
constexpr int64_t kTypeDWord = 4;   // REG_DWORD

constexpr const char* kHiveSchemaSql =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER,"
    "  name TEXT NOT NULL COLLATE NOCASE);"
    "CREATE UNIQUE INDEX keys_by_parent ON keys(parent, name);"
    "CREATE TABLE vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data,"
    "  PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "INSERT INTO keys(id, parent, name) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE');";
