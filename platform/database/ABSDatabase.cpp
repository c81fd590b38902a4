#include "ABSDatabase.h"

#include <sys/stat.h>

#include "DatabaseRepair.h"

std::string TABSDatabase::DatabaseFileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileName_;
}

void TABSDatabase::SetDatabaseFileName(std::string fileName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fileName == fileName_) return;
    connection_.reset();
    fileName_ = std::move(fileName);
}

bool TABSDatabase::MultiUser() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return multiUser_;
}

void TABSDatabase::SetMultiUser(bool multiUser) {
    std::lock_guard<std::mutex> lock(mutex_);
    multiUser_ = multiUser;
}

void TABSDatabase::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    OpenLocked();
}

bool TABSDatabase::FileStillOpenedLocked() const {
    struct stat st {};
    return ::stat(fileName_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

void TABSDatabase::OpenLocked() {
    if (connection_) {
        if (FileStillOpenedLocked()) return;
        // SQLite leaves the companions of a file that is gone or replaced
        // alone when it closes, so the new file's stay intact.
        connection_.reset();
    }
    absdb::ConnectionPtr db = absdb::OpenExisting(fileName_, kBusyTimeoutMs);
    // sqlite3_open_v2 reads nothing yet: touch the schema so a file that is
    // not a database fails here, at the connection, and not at some later
    // statement.
    absdb::StatementPtr probe = absdb::Prepare(db.get(), "SELECT count(*) FROM sqlite_master");
    absdb::StepRow(db.get(), probe.get(), "cannot read database file '" + fileName_ + "'");
    probe.reset();
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) != 0) throw EABSError("database file '" + fileName_ + "' went away");
    device_ = st.st_dev;
    inode_ = st.st_ino;
    connection_ = std::move(db);
}

void TABSDatabase::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    connection_.reset();
}

bool TABSDatabase::Connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_ != nullptr;
}

std::string TABSDatabase::RepairDatabase() {
    std::lock_guard<std::mutex> lock(mutex_);
    connection_.reset();
    return RepairDatabaseFile(fileName_);
}
