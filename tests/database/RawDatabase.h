#pragma once
// Direct SQLite access for the tests: filling, damaging and reading files
// outside the layer under test.

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace rawdb {

class Connection {
public:
    explicit Connection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed: " + path);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message != nullptr ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }

    // The row of `rowid` as one text ("" when absent); false when unreadable.
    bool ReadRow(const std::string& table, int64_t rowid, std::string& row) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT * FROM " + table + " WHERE rowid = ?";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_bind_int64(stmt, 1, rowid);
        row.clear();
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row += (text != nullptr ? text : "<null>");
                row += '|';
            }
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    sqlite3* Handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Every row of rowids 1..maxRowid that a single lookup can still read.
inline std::map<int64_t, std::string> ReadableRows(const std::string& path, const std::string& table,
                                                   int64_t maxRowid) {
    Connection db(path);
    std::map<int64_t, std::string> rows;
    std::string row;
    for (int64_t rowid = 1; rowid <= maxRowid; ++rowid)
        if (db.ReadRow(table, rowid, row) && !row.empty()) rows[rowid] = row;
    return rows;
}

// The first page of a table's or an index's b-tree; 0 when there is none.
inline int RootPageOf(const std::string& path, const std::string& name) {
    Connection db(path);
    sqlite3_stmt* stmt = nullptr;
    int page = 0;
    if (sqlite3_prepare_v2(db.Handle(), "SELECT rootpage FROM sqlite_master WHERE name=?", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) page = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return page;
}

// Overwrites whole pages with noise, as a failing disk or a stray write would.
inline void DamagePages(const std::string& path, int pageSize, std::initializer_list<int> pages) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 noise(12345);
    for (int page : pages) {
        std::string junk(static_cast<size_t>(pageSize), '\0');
        for (char& c : junk) c = static_cast<char>(noise());
        file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
}

}  // namespace rawdb
