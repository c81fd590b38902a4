/*
 * Walks and edits the key tree and its values inside a transaction the caller holds on `db`. Keys
 * are reached by following names one at a time from the root row, each step a lookup of (parent,
 * name) that NOCASE makes blind to ASCII case. Values are written through one upsert statement and
 * read back through a decoder that downgrades any row whose stored type and data disagree.
 */
#include "HiveTree.h"

#include "HiveSchema.h"
#include "SqlStatement.h"

namespace {

// Returns the id of the first matching row, or nullopt when the parent has no child of that name.
std::optional<int64_t> FindChild(sqlite3* db, int64_t parent, const std::string& name) {
    SqlStatement stmt(db, "SELECT id FROM keys WHERE parent=? AND name=?");
    stmt.Bind(1, parent).Bind(2, name);
    if (!stmt.Step()) return std::nullopt;
    return stmt.ColumnInt(0);
}

// Rows come from a file other programs may write: a type that does not fit
// its data is reported as a foreign type, never trusted.
StoredValue Decode(const SqlStatement& row) {
    // A row that matches neither branch keeps the default type Other, with empty text and a number
    // of 0.
    StoredValue value;
    value.name = row.ColumnText(0);
    const int64_t type = row.ColumnInt(1);
    const int storage = row.ColumnType(2);
    // String data may be stored as TEXT or BLOB. A DWord must be an INTEGER within 0..4294967295,
    // so a stored -1 or 4294967296 decodes as Other.
    if (type == kTypeString && (storage == SQLITE_TEXT || storage == SQLITE_BLOB)) {
        value.type = RegValueType::String;
        value.text = row.ColumnText(2);
    } else if (type == kTypeDWord && storage == SQLITE_INTEGER && row.ColumnInt(2) >= 0 &&
               row.ColumnInt(2) <= int64_t{UINT32_MAX}) {
        value.type = RegValueType::DWord;
        value.number = static_cast<uint32_t>(row.ColumnInt(2));
        value.text = std::to_string(value.number);
    }
    return value;
}

// Binds the three columns shared by both value kinds and runs the statement. Callers bind the
// data, column 4, beforehand.
void PutValue(SqlStatement& stmt, int64_t key, const std::string& name, int64_t type) {
    stmt.Bind(1, key).Bind(2, name).Bind(3, type);
    stmt.Step();
}

// When a row with that key and name already exists, it is updated in place, so the stored name
// keeps the case it was first written with: writing "Path" over "path" leaves "path".
constexpr const char* kUpsertSql =
    "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
    "ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data";

}  // namespace

// An empty list yields the root's id. The first name not found yields nullopt, and the rest of the
// path is not looked at.
std::optional<int64_t> FindKey(sqlite3* db, const std::vector<std::string>& names) {
    int64_t key = kRootKeyId;
    for (const std::string& name : names) {
        const auto child = FindChild(db, key, name);
        if (!child) return std::nullopt;
        key = *child;
    }
    return key;
}

// For the names A, B where only A exists, A's id is reused and B is inserted under it.
// AUTOINCREMENT keeps B's new id from ever matching the id of a deleted key.
int64_t CreateKeyPath(sqlite3* db, const std::vector<std::string>& names) {
    int64_t key = kRootKeyId;
    for (const std::string& name : names) {
        if (const auto child = FindChild(db, key, name)) {
            key = *child;
            continue;
        }
        SqlStatement insert(db, "INSERT INTO keys(parent, name) VALUES(?, ?)");
        insert.Bind(1, key).Bind(2, name);
        insert.Step();
        // The id of the row just inserted becomes the parent for the next name.
        key = sqlite3_last_insert_rowid(db);
    }
    return key;
}

bool KeyIdExists(sqlite3* db, int64_t key) {
    SqlStatement stmt(db, "SELECT 1 FROM keys WHERE id=?");
    stmt.Bind(1, key);
    return stmt.Step();
}

std::vector<std::string> ChildKeyNames(sqlite3* db, int64_t key) {
    // The second ordering term breaks ties between names that differ only in case, so their order
    // is fixed.
    SqlStatement stmt(db, "SELECT name FROM keys WHERE parent=? ORDER BY name COLLATE NOCASE, name");
    stmt.Bind(1, key);
    std::vector<std::string> names;
    while (stmt.Step()) names.push_back(stmt.ColumnText(0));
    return names;
}

void DeleteKeyTree(sqlite3* db, int64_t key) {
    // UNION (not UNION ALL) ends the walk even in a file whose parent links
    // run in a circle.
    constexpr const char* kTreeSql =
        "WITH RECURSIVE tree(id) AS (SELECT ? UNION SELECT keys.id FROM keys JOIN tree ON keys.parent=tree.id) ";
    // Values are deleted first, while their keys still let the walk reach them. Each statement
    // walks the tree anew, so deleting the keys first would strand the subkeys' values.
    SqlStatement values(db, (std::string(kTreeSql) + "DELETE FROM vals WHERE key IN tree").c_str());
    values.Bind(1, key);
    values.Step();
    SqlStatement keys(db, (std::string(kTreeSql) + "DELETE FROM keys WHERE id IN tree").c_str());
    keys.Bind(1, key);
    keys.Step();
}

std::optional<StoredValue> FindValue(sqlite3* db, int64_t key, const std::string& name) {
    SqlStatement stmt(db, "SELECT name, type, data FROM vals WHERE key=? AND name=?");
    stmt.Bind(1, key).Bind(2, name);
    if (!stmt.Step()) return std::nullopt;
    return Decode(stmt);
}

std::vector<StoredValue> ListValues(sqlite3* db, int64_t key) {
    SqlStatement stmt(db, "SELECT name, type, data FROM vals WHERE key=? ORDER BY name COLLATE NOCASE, name");
    stmt.Bind(1, key);
    std::vector<StoredValue> values;
    while (stmt.Step()) values.push_back(Decode(stmt));
    return values;
}

void PutStringValue(sqlite3* db, int64_t key, const std::string& name, const std::string& text) {
    SqlStatement stmt(db, kUpsertSql);
    stmt.Bind(4, text);
    PutValue(stmt, key, name, kTypeString);
}

void PutDWordValue(sqlite3* db, int64_t key, const std::string& name, uint32_t number) {
    SqlStatement stmt(db, kUpsertSql);
    stmt.Bind(4, int64_t{number});
    PutValue(stmt, key, name, kTypeDWord);
}

bool RemoveValue(sqlite3* db, int64_t key, const std::string& name) {
    SqlStatement stmt(db, "DELETE FROM vals WHERE key=? AND name=?");
    stmt.Bind(1, key).Bind(2, name);
    stmt.Step();
    // sqlite3_changes counts the rows this DELETE removed, so false means no value of that name
    // was there.
    return sqlite3_changes(db) > 0;
}
