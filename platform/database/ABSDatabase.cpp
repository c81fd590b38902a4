#include "ABSDatabase.h"

#include <set>

#include "DatabaseRepair.h"

namespace {

// Every instance of the process, so that one that finds its companions
// replaced can drop the others' connections to the same file.
std::mutex& InstancesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<TABSDatabase*>& Instances() {
    // Never destroyed: instances with static storage may outlive it.
    static auto* const instances = new std::set<TABSDatabase*>;
    return *instances;
}

}  // namespace

TABSDatabase::TABSDatabase() {
    std::lock_guard<std::mutex> lock(InstancesMutex());
    Instances().insert(this);
}

TABSDatabase::TABSDatabase(std::string fileName) : TABSDatabase() { fileName_ = std::move(fileName); }

TABSDatabase::~TABSDatabase() {
    {
        std::lock_guard<std::mutex> lock(InstancesMutex());
        Instances().erase(this);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    DropConnectionLocked();
}

std::string TABSDatabase::DatabaseFileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileName_;
}

void TABSDatabase::SetDatabaseFileName(std::string fileName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fileName == fileName_) return;
    DropConnectionLocked();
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

void TABSDatabase::DropConnectionLocked() {
    if (!connection_) return;
    if (opened_.DatabaseStillUnder(fileName_) && opened_.CompanionsStillUnder(fileName_)) connection_.reset();
    else absdb::CloseWithoutCheckpoint(connection_);
}

bool TABSDatabase::DropOtherConnectionsTo(const FileIdentity& file) {
    std::lock_guard<std::mutex> lock(InstancesMutex());
    bool reachedAll = true;
    for (TABSDatabase* other : Instances()) {
        if (other == this) continue;
        // Waiting could deadlock with an instance that is doing the same.
        std::unique_lock<std::mutex> otherLock(other->mutex_, std::try_to_lock);
        if (!otherLock.owns_lock()) {
            reachedAll = false;
            continue;
        }
        if (other->connection_ && other->opened_.database == file) absdb::CloseWithoutCheckpoint(other->connection_);
    }
    return reachedAll;
}

void TABSDatabase::OpenLocked() {
    if (connection_) {
        if (!opened_.DatabaseStillUnder(fileName_)) {
            absdb::CloseWithoutCheckpoint(connection_);
        } else if (!opened_.CompanionsStillUnder(fileName_)) {
            absdb::CloseWithoutCheckpoint(connection_);
            othersMayBeStale_ = true;
        } else {
            return;
        }
    }
    if (othersMayBeStale_) {
        if (!DropOtherConnectionsTo(opened_.database))
            throw EABSError("the log of database file '" + fileName_ +
                                "' was replaced and another connection of this program is busy; try again",
                            SQLITE_BUSY);
        othersMayBeStale_ = false;
    }
    absdb::ConnectionPtr db = absdb::OpenExisting(fileName_, kBusyTimeoutMs);
    // sqlite3_open_v2 reads nothing yet: touch the schema so a file that is
    // not a database fails here, at the connection, and not at some later
    // statement. The read also opens the WAL and shared memory, whose
    // identities are taken next.
    absdb::StatementPtr probe = absdb::Prepare(db.get(), "SELECT count(*) FROM sqlite_master");
    absdb::StepRow(db.get(), probe.get(), "cannot read database file '" + fileName_ + "'");
    probe.reset();
    OpenedFiles opened = OpenedFiles::Of(fileName_);
    if (!opened.database.present) {
        absdb::CloseWithoutCheckpoint(db);
        throw EABSError("database file '" + fileName_ + "' went away");
    }
    opened_ = opened;
    connection_ = std::move(db);
}

void TABSDatabase::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    DropConnectionLocked();
}

bool TABSDatabase::Connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_ != nullptr;
}

std::string TABSDatabase::RepairDatabase() {
    std::lock_guard<std::mutex> lock(mutex_);
    DropConnectionLocked();
    return RepairDatabaseFile(fileName_);
}
