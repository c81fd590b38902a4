#pragma once
// One write transaction on a query's connection, taken at its start (BEGIN
// IMMEDIATE): a check and the write it decides land together, and another
// program's check-then-write waits for both or fails on the lock instead of
// interleaving. Rolled back when it ends without Commit.

#include "ABSQuery.h"

class WriteTransaction {
public:
    // Raises EABSError when the write lock cannot be had (busy) or the file not reached.
    explicit WriteTransaction(TABSQuery& query);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Raises EABSError when the commit fails; the transaction is then rolled back.
    void Commit();

private:
    TABSQuery& query_;
    bool open_ = true;
};
