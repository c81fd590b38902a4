#pragma once
// One SQL statement on a TABSDatabase, in the manner the programs use it:
// set the whole SQL text, then Open() a SELECT and walk its rows, or
// ExecSQL() any other statement; Close() after each statement.
//
// Open() reads the whole result at once and ends the statement, so an open
// query holds no lock on the file while the caller walks its rows. The
// database must outlive every query bound to it.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ABSDatabase.h"
#include "ABSField.h"

class TABSQuery {
public:
    // Results larger than this raise instead of exhausting memory; the job
    // tables hold a few rows per job and day.
    static constexpr size_t kMaxRecords = 1'000'000;

    explicit TABSQuery(TABSDatabase& database) : database_(database) {}
    ~TABSQuery() = default;
    TABSQuery(const TABSQuery&) = delete;
    TABSQuery& operator=(const TABSQuery&) = delete;

    // Setting the text closes the query.
    void SetSQL(std::string text);
    std::string SQL() const;

    // Runs the SELECT and moves to its first row. Opening an open query does
    // nothing; a statement that returns no columns raises without running.
    void Open();
    // Runs a statement that returns no rows (a SELECT runs and is discarded).
    void ExecSQL();
    void Close();
    bool Active() const;

    void First();
    void Next();
    bool Eof() const;
    int RecordCount() const;
    // Rows changed by the last ExecSQL.
    int RowsAffected() const;

    // Column names compare case-insensitively. Before the first row of an
    // empty result every field reads as NULL.
    TABSField FieldByName(const std::string& name) const;  // raises when absent
    std::optional<TABSField> FindField(const std::string& name) const;

private:
    void RequireActive() const;
    std::optional<TABSField> FieldLocked(const std::string& name) const;

    mutable std::mutex mutex_;
    TABSDatabase& database_;
    std::string sql_;
    bool active_ = false;
    std::vector<std::string> columns_;
    std::vector<std::vector<TABSField>> records_;
    size_t cursor_ = 0;
    bool eof_ = true;
    int rowsAffected_ = 0;
};
