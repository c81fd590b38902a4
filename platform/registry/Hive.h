#pragma once
// One connection to a hive file, with the checks that keep a foreign or
// damaged file from being used and the transaction runner that makes every
// write atomic and waits out other processes.

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

class Hive {
public:
    // Opens the hive at `path`. A missing file is created (with its missing
    // folders) only when `create` is set; otherwise the result is null.
    // Raises HiveError when the file cannot be used as a hive.
    static std::unique_ptr<Hive> Open(const std::string& path, bool create);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    // Runs `work` in one transaction: a read sees one consistent state, a
    // write is committed whole or not at all. While another process holds the
    // lock the whole transaction is repeated, up to a fixed time budget.
    void Read(const std::function<void(sqlite3*)>& work);
    void Write(const std::function<void(sqlite3*)>& work);

private:
    Hive(sqlite3* db, std::string path);
    void Transact(bool write, const std::function<void(sqlite3*)>& work);

    sqlite3* db_;
    std::string path_;
};
