#pragma once
// A connection to the job database file "dest.ABS". Both programs keep
// connections to the same file open at the same time: the file is always
// opened shared, in WAL mode (set when the file is made), so readers never
// wait for a writer and a writer waits at most kBusyTimeoutMs for another.
//
// The connection opens on Open() or on the first statement of a query bound
// to it. All members may be called from several threads; each call is atomic.
//
// Before every statement the file under the name is checked to be the one
// the connection opened. One that was removed or replaced drops the
// connection, so nothing more is written into a file nobody sees; the
// statement then fails while no file is there and uses the new file once
// one is. The same holds for the file's "-wal" and "-shm": when another
// program removed or replaced them (it may, once this process has lost its
// locks), the connection is dropped without the checkpoint of its close,
// which would copy its stale log over newer rows, and opened again. Every
// other connection of this process to the same file is dropped with it,
// since SQLite would hand a new connection their stale shared memory.

#include <mutex>
#include <string>

#include "OpenedFiles.h"
#include "SqliteConnection.h"

class TABSDatabase {
public:
    // Short on purpose: the callers retry a failed statement themselves
    // (5 attempts 100 ms apart), so a lock held by the other program must
    // fail the statement well before the caller's next attempt is due.
    static constexpr int kBusyTimeoutMs = 50;

    TABSDatabase();
    explicit TABSDatabase(std::string fileName);
    ~TABSDatabase();
    TABSDatabase(const TABSDatabase&) = delete;
    TABSDatabase& operator=(const TABSDatabase&) = delete;

    std::string DatabaseFileName() const;
    // Changing the name closes an open connection; the next use opens the new file.
    void SetDatabaseFileName(std::string fileName);

    // Kept for the callers' settings; the file is opened shared either way.
    bool MultiUser() const;
    void SetMultiUser(bool multiUser);

    // Opens the existing file; a missing file or one that is not a database
    // raises EABSError. Opening an open connection does nothing.
    void Open();
    void Close();
    bool Connected() const;

    // Checks the file and rebuilds it from every readable row when it is
    // damaged (see DatabaseRepair.h). Closes this connection first. Returns
    // "" when no row was lost (the file was sound or rebuilt whole), else the
    // log of what was lost; raises when the repair cannot run.
    std::string RepairDatabase();

private:
    friend class TABSQuery;

    // Runs `work` on the open connection while holding the connection lock.
    template <typename Work>
    void WithConnection(Work&& work) {
        std::lock_guard<std::mutex> lock(mutex_);
        OpenLocked();
        work(connection_.get());
    }

    void OpenLocked();
    // Closes the connection; without the checkpoint when its files were
    // removed or replaced under it.
    void DropConnectionLocked();
    // Drops the connections of the other instances of this process to
    // `file`; false when one of them is busy and could not be reached.
    bool DropOtherConnectionsTo(const FileIdentity& file);

    mutable std::mutex mutex_;
    std::string fileName_;
    bool multiUser_ = true;
    absdb::ConnectionPtr connection_;
    OpenedFiles opened_;
    // Set when this connection's companions were found replaced, until the
    // other connections to the same file are dropped too.
    bool othersMayBeStale_ = false;
};
