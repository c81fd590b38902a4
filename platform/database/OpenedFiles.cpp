#include "OpenedFiles.h"

#include <sys/stat.h>

FileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino};
}

OpenedFiles OpenedFiles::Of(const std::string& databasePath) {
    return {IdentityOf(databasePath), IdentityOf(databasePath + "-wal"), IdentityOf(databasePath + "-shm")};
}

bool OpenedFiles::DatabaseStillUnder(const std::string& databasePath) const {
    return database.present && IdentityOf(databasePath) == database;
}

bool OpenedFiles::CompanionsStillUnder(const std::string& databasePath) const {
    // A companion that is gone or another file means another connection
    // checkpointed and removed the log this connection still writes into.
    return (!wal.present || IdentityOf(databasePath + "-wal") == wal) &&
           (!shm.present || IdentityOf(databasePath + "-shm") == shm);
}
