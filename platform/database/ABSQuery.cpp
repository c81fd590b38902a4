/*
 * Runs SQL on the database's connection and keeps a SELECT's whole result in memory as column
 * names plus rows of TABSField, so cursor and field calls afterwards read only that copy. Every
 * public method takes the query's own mutex; Open and ExecSQL then take the database's lock
 * through WithConnection, so the query lock always comes first. Open fills local vectors and
 * installs them only after the statement ran to its end, so a raise leaves the query closed and
 * empty.
 */
#include "ABSQuery.h"

#include <strings.h>

namespace {

// Copies the value out of the statement, since SQLite's text and blob pointers are valid only
// until the next step.
TABSField ReadColumn(sqlite3_stmt* stmt, int column, const std::string& name) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return TABSField(name, TABSField::Kind::Integer, sqlite3_column_int64(stmt, column), 0, {});
        case SQLITE_FLOAT: return TABSField(name, TABSField::Kind::Real, 0, sqlite3_column_double(stmt, column), {});
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            // Asked after the text, so it gives the UTF-8 byte length and embedded zero bytes are
            // kept.
            const int size = sqlite3_column_bytes(stmt, column);
            return TABSField(name, TABSField::Kind::Text, 0, 0, std::string(text, static_cast<size_t>(size)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            const int size = sqlite3_column_bytes(stmt, column);
            return TABSField(name, TABSField::Kind::Blob, 0, 0,
                             data != nullptr ? std::string(data, static_cast<size_t>(size)) : std::string());
        }
        // SQLITE_NULL lands here.
        default: return TABSField(name, TABSField::Kind::Null, 0, 0, {});
    }
}

}  // namespace

void TABSQuery::SetSQL(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing here means rows of the old text are never read under the new one.
    active_ = false;
    columns_.clear();
    records_.clear();
    sql_ = std::move(text);
}

std::string TABSQuery::SQL() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sql_;
}

void TABSQuery::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (active_) return;
    std::vector<std::string> columns;
    std::vector<std::vector<TABSField>> records;
    database_.WithConnection([&](sqlite3* db) {
        absdb::StatementPtr stmt = absdb::Prepare(db, sql_);
        const int count = sqlite3_column_count(stmt.get());
        // An INSERT or UPDATE has no columns, so it raises before any step and writes nothing.
        if (count == 0) throw EABSError("the statement returns no result set: " + sql_);
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(stmt.get(), i);
            columns.emplace_back(name != nullptr ? name : "");
        }
        while (absdb::StepRow(db, stmt.get(), "cannot read the result of: " + sql_)) {
            // Checked before adding a row: row 1,000,001 raises, and the whole Open fails.
            if (records.size() >= kMaxRecords)
                throw EABSError("the result has more than " + std::to_string(kMaxRecords) + " rows: " + sql_);
            std::vector<TABSField> record;
            record.reserve(columns.size());
            for (int i = 0; i < count; ++i) record.push_back(ReadColumn(stmt.get(), i, columns[i]));
            records.push_back(std::move(record));
        }
    });
    columns_ = std::move(columns);
    records_ = std::move(records);
    cursor_ = 0;
    // An empty result is at Eof at once.
    eof_ = records_.empty();
    active_ = true;
}

void TABSQuery::ExecSQL() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    columns_.clear();
    records_.clear();
    database_.WithConnection([&](sqlite3* db) {
        absdb::StatementPtr stmt = absdb::Prepare(db, sql_);
        // Steps to the end; rows a SELECT returns are dropped.
        while (absdb::StepRow(db, stmt.get(), "cannot execute: " + sql_)) {
        }
        // Read while the database lock is still held, so no other query's statement can change the
        // count in between.
        rowsAffected_ = sqlite3_changes(db);
    });
}

void TABSQuery::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    columns_.clear();
    records_.clear();
    cursor_ = 0;
    eof_ = true;
}

bool TABSQuery::Active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

void TABSQuery::RequireActive() const {
    if (!active_) throw EABSError("the query is not open");
}

void TABSQuery::First() {
    std::lock_guard<std::mutex> lock(mutex_);
    RequireActive();
    cursor_ = 0;
    eof_ = records_.empty();
}

void TABSQuery::Next() {
    std::lock_guard<std::mutex> lock(mutex_);
    RequireActive();
    // At the last row the cursor stays on it and only Eof turns true.
    if (cursor_ + 1 < records_.size()) ++cursor_;
    else eof_ = true;
}

bool TABSQuery::Eof() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A closed query reads as Eof, so a loop until Eof does nothing.
    return !active_ || eof_;
}

int TABSQuery::RecordCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    RequireActive();
    return static_cast<int>(records_.size());
}

int TABSQuery::RowsAffected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rowsAffected_;
}

// Caller holds mutex_. With duplicate column names the first match wins.
std::optional<TABSField> TABSQuery::FieldLocked(const std::string& name) const {
    RequireActive();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (strcasecmp(columns_[i].c_str(), name.c_str()) != 0) continue;
        if (records_.empty()) return TABSField(columns_[i], TABSField::Kind::Null, 0, 0, {});
        // cursor_ is within range here, since Next never moves past the last row.
        return records_[cursor_][i];
    }
    return std::nullopt;
}

TABSField TABSQuery::FieldByName(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<TABSField> field = FieldLocked(name);
    if (!field) throw EABSError("field '" + name + "' not found in: " + sql_);
    return *field;
}

std::optional<TABSField> TABSQuery::FindField(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return FieldLocked(name);
}
