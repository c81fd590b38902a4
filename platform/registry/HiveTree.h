#pragma once
// Keys and values inside one hive transaction.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Registry.h"

struct StoredValue {
    std::string name;
    RegValueType type = RegValueType::Other;
    std::string text;     // the string, or the number in decimal
    uint32_t number = 0;  // for DWord
};

std::optional<int64_t> FindKey(sqlite3* db, const std::vector<std::string>& names);
// Makes the missing keys along the path; returns the last one.
int64_t CreateKeyPath(sqlite3* db, const std::vector<std::string>& names);
bool KeyIdExists(sqlite3* db, int64_t key);
// Sorted without regard to case.
std::vector<std::string> ChildKeyNames(sqlite3* db, int64_t key);
// Removes the key, its subkeys and all their values.
void DeleteKeyTree(sqlite3* db, int64_t key);

std::optional<StoredValue> FindValue(sqlite3* db, int64_t key, const std::string& name);
std::vector<StoredValue> ListValues(sqlite3* db, int64_t key);
// Replaces a value of the same name (keeping that name's case) or adds one.
void PutStringValue(sqlite3* db, int64_t key, const std::string& name, const std::string& text);
void PutDWordValue(sqlite3* db, int64_t key, const std::string& name, uint32_t number);
bool RemoveValue(sqlite3* db, int64_t key, const std::string& name);
