#pragma once
// One connection to a hive file, with the checks that keep a foreign or
// damaged file from being used and the transaction runner that makes every
// write atomic and waits out other processes.

#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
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

    // False once the path names another file than the one this connection
    // has open, or none: the hive was removed or replaced since the open (a
    // remount, which changes the device number, counts as replaced too).
    bool PathStillNamesItsFile() const;

    // False when the file's header no longer marks it as a hive: it was
    // written over in place by something other than SQLite. Read through
    // SQLite's own handle, past its cache; a file whose header is still only
    // in the journal (a new hive) passes.
    bool HeaderStillMarksAHive() const;

    // Runs `hook` after each commit of this connection, in place of SQLite's
    // own checkpoint once the journal is long: the hook decides when and on
    // which thread the journal is moved into the file.
    void OnCommit(std::function<void()> hook);

    // Moves the journal's transactions into the file and empties the journal,
    // waiting at most `wait` for other connections' writes and reads. False
    // when they took longer: the journal is then left as it was.
    bool EmptyJournal(std::chrono::milliseconds wait);

private:
    Hive(sqlite3* db, std::string path);
    void Transact(bool write, const std::function<void(sqlite3*)>& work);

    sqlite3* db_;
    std::string path_;
    std::function<void()> onCommit_;
    // The file the path named when the connection was opened.
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
