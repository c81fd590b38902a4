#pragma once
// A prepared SQLite statement that turns every failure into a HiveError.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    SqlStatement& Bind(int index, const std::string& text);
    SqlStatement& Bind(int index, int64_t number);

    // True while a row is available.
    bool Step();

    int ColumnType(int column) const;
    int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Raises HiveError for a result code that is neither OK, ROW nor DONE.
void ThrowOnSqlError(sqlite3* db, int rc, const std::string& what);

// Runs statements that return no rows.
void ExecSql(sqlite3* db, const char* sql);
