#include "WriteTransaction.h"

#include "QueryRows.h"

WriteTransaction::WriteTransaction(TABSQuery& query) : query_(query) { absquery::Run(query_, "BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
    if (!open_) return;
    try {
        absquery::Run(query_, "ROLLBACK");
    } catch (const std::exception&) {
        // The connection was dropped meanwhile: SQLite rolled back with it.
    }
}

void WriteTransaction::Commit() {
    absquery::Run(query_, "COMMIT");
    open_ = false;
}
