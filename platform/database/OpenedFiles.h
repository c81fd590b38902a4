#pragma once
// Which files a connection opened: the database file and, in WAL mode, its
// "-wal" and "-shm" companions, each by device and inode. A name that leads
// to another file later means the file was removed or replaced under the
// connection.

#include <sys/types.h>

#include <string>

struct FileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path);

struct OpenedFiles {
    FileIdentity database;
    FileIdentity wal;
    FileIdentity shm;

    // Taken right after the connection first read the file, when SQLite has
    // opened the companions of a WAL file.
    static OpenedFiles Of(const std::string& databasePath);

    // The database file must still be there under its name; a companion
    // must be there only when it was at the start (a file in another journal
    // mode has none).
    bool DatabaseStillUnder(const std::string& databasePath) const;
    bool CompanionsStillUnder(const std::string& databasePath) const;
};
