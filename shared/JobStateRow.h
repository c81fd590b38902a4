#pragma once
// The job-state row: table JobDatas of the job database, one row per job
// with its run state, its start times, a stop request and the error text of
// a failed run. The service writes the rows, the control panel activates,
// deactivates and polls them, the quorvex-db tool makes the table; each
// spells the table, its columns and its values through the names below.
// The names and values are what stored files hold and what other programs
// read: none of them may change.

#include <array>
#include <initializer_list>
#include <string>

#include "SqlText.h"

namespace staterow {

inline constexpr const char* kTable = "JobDatas";

// The columns, every one text, in the table's order.
inline constexpr const char* kKey = "SREGNAME";             // the job's key in the settings store
inline constexpr const char* kActive = "ACTIVE";            // kYes: the scheduler may start the job
inline constexpr const char* kName = "SNAME";               // the job's name
inline constexpr const char* kStatus = "SSTATUS";           // one of the run states below
inline constexpr const char* kStopNow = "STOPNOW";          // kYes: the running run is asked to stop
inline constexpr const char* kErrorText = "SONSTIG";        // why a run failed; kNone for a warning
inline constexpr const char* kStartedAt = "STARTEDAT";      // the last start, "yyyymmdd hh:nn:ss"
inline constexpr const char* kStartNextAt = "STARTNEXTAT";  // the next start; kNone: never due
inline constexpr std::array<const char*, 8> kColumns{kKey,     kActive,    kName,      kStatus,
                                                     kStopNow, kErrorText, kStartedAt, kStartNextAt};

// The run states (kStatus).
inline constexpr const char* kStarted = "STARTED";        // a run is on; its end writes the row
inline constexpr const char* kEnded = "ENDED";            // no run; due at kStartNextAt
inline constexpr const char* kFatalError = "FATALERROR";  // off after a failure until activated again
// Asks a write to end the row only if it is kStarted; written as such
// (and read as no run) where the job had no row.
inline constexpr const char* kEndIfStarted = "END_IF_STARTED";

// kActive and kStopNow. kActive also holds the settings' own switch as the
// service read it ("0" while the panel saves a job).
inline constexpr const char* kYes = "YES";
inline constexpr const char* kNo = "NO";
// No value: no next start, no stop request, no error text.
inline constexpr const char* kNone = "";
// Never stored: the kActive of a state write that keeps the row's own.
inline constexpr const char* kKeepActive = "DONT_UPDATE";

// "COLUMN='value'" with the value quoted: a condition or an assignment.
inline std::string Is(const char* column, const std::string& value) {
    return std::string(column) + "='" + SqlQuote(value) + "'";
}

inline std::string IsNot(const char* column, const std::string& value) {
    return std::string(column) + "<>'" + SqlQuote(value) + "'";
}

// The statements' heads on the table.
inline std::string SelectWhere(const std::string& condition) {
    return std::string("SELECT * FROM ") + kTable + " WHERE " + condition + " ";
}

inline std::string UpdateWhere(const std::string& assignments, const std::string& condition) {
    return std::string("UPDATE ") + kTable + " SET " + assignments + " WHERE " + condition + " ";
}

inline std::string DeleteWhere(const std::string& condition) {
    return std::string("DELETE FROM ") + kTable + " WHERE " + condition + " ";
}

// A value as an SQL literal for Insert; kNull leaves the column NULL.
inline std::string Text(const std::string& value) { return "'" + SqlQuote(value) + "'"; }
inline constexpr const char* kNull = "NULL";

struct Cell {
    const char* column;
    std::string literal;
};

// One new row: the columns given, in their order, the others NULL.
inline std::string Insert(std::initializer_list<Cell> cells) {
    std::string columns;
    std::string values;
    for (const Cell& cell : cells) {
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += cell.column;
        values += cell.literal;
    }
    return std::string("INSERT INTO ") + kTable + " (" + columns + ") VALUES (" + values + ")";
}

}  // namespace staterow
