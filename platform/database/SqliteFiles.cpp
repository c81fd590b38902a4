/*
 * Reads and copies the files of an open connection through the sqlite3_file handles SQLite itself
 * holds, using xFileSize and xRead. No new descriptor on these files is opened or closed in this
 * process. CopyDatabaseFiles writes the main file and then the WAL to new targets created with
 * O_EXCL, and removes whatever it made when any step fails.
 */
#include "SqliteFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ABSError.h"

namespace absdb {

namespace {

// Size of the buffer for each read and write round.
constexpr size_t kCopyChunk = 64 * 1024;

// The handle SQLite opened, or null when it has none open (a WAL before the
// first read).
sqlite3_file* OpenHandle(sqlite3* db, int operation) {
    sqlite3_file* file = nullptr;
    // pMethods is null on a handle that was never opened, so that case also gives null.
    if (sqlite3_file_control(db, "main", operation, &file) != SQLITE_OK) return nullptr;
    return file != nullptr && file->pMethods != nullptr ? file : nullptr;
}

sqlite3_int64 SizeOf(sqlite3_file* file, const std::string& what) {
    sqlite3_int64 size = 0;
    const int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK)
        throw EABSError("cannot find the size of " + what + " (SQLite code " + std::to_string(rc) + ")", rc);
    return size;
}

// Reads exactly `size` bytes at `offset`, which the caller knows are there.
void ReadAt(sqlite3_file* file, char* into, size_t size, sqlite3_int64 offset, const std::string& what) {
    // A read past the end does not return SQLITE_OK, so a file that shrinks during the copy
    // raises.
    const int rc = file->pMethods->xRead(file, into, static_cast<int>(size), offset);
    if (rc != SQLITE_OK) throw EABSError("cannot read " + what + " (SQLite code " + std::to_string(rc) + ")", rc);
}

void CopyHandle(sqlite3_file* file, const std::string& what, const std::string& target, unsigned mode) {
    // O_EXCL refuses an existing target; mode & 0666 drops execute and special bits, and the umask
    // still applies.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
    if (fd < 0) throw EABSError("cannot create '" + target + "': " + std::strerror(errno));
    try {
        const sqlite3_int64 size = SizeOf(file, what);
        std::vector<char> buffer(kCopyChunk);
        for (sqlite3_int64 offset = 0; offset < size;) {
            // Example: a 150 KiB file is read as 64, 64, then 22 KiB.
            const size_t chunk = static_cast<size_t>(std::min<sqlite3_int64>(size - offset, kCopyChunk));
            ReadAt(file, buffer.data(), chunk, offset, what);
            // write may take fewer bytes than asked, so the loop runs until the chunk is done and
            // retries after EINTR.
            for (size_t done = 0; done < chunk;) {
                const ssize_t wrote = ::write(fd, buffer.data() + done, chunk - done);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) throw EABSError("cannot write '" + target + "': " + std::strerror(errno));
                done += static_cast<size_t>(wrote);
            }
            offset += static_cast<sqlite3_int64>(chunk);
        }
        // fsync comes before close, so a failed flush is reported and the partial target removed.
        if (::fsync(fd) != 0) throw EABSError("cannot write '" + target + "': " + std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(target.c_str());
        throw;
    }
    // close can report a delayed write error; the target is removed in that case too.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        throw EABSError("cannot write '" + target + "': " + std::strerror(error));
    }
}

}  // namespace

std::string ReadDatabaseStart(sqlite3* db, size_t size) {
    sqlite3_file* file = OpenHandle(db, SQLITE_FCNTL_FILE_POINTER);
    if (file == nullptr) throw EABSError("the database file is not open");
    const sqlite3_int64 length = SizeOf(file, "the database file");
    // Example: a 100-byte file asked for 4096 bytes gives 100 bytes; an empty file gives ""
    // without any read.
    std::string bytes(static_cast<size_t>(std::min<sqlite3_int64>(length, static_cast<sqlite3_int64>(size))), '\0');
    if (!bytes.empty()) ReadAt(file, bytes.data(), bytes.size(), 0, "the database file");
    return bytes;
}

void CopyDatabaseFiles(sqlite3* db, const std::string& target, unsigned mode) {
    sqlite3_file* file = OpenHandle(db, SQLITE_FCNTL_FILE_POINTER);
    if (file == nullptr) throw EABSError("the database file is not open");
    CopyHandle(file, "the database file", target, mode);
    sqlite3_file* wal = OpenHandle(db, SQLITE_FCNTL_JOURNAL_POINTER);
    // A WAL that is not open or is empty holds no frames, so only the main file is copied.
    if (wal == nullptr || SizeOf(wal, "the WAL") == 0) return;
    try {
        CopyHandle(wal, "the WAL", target + "-wal", mode);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
}

}  // namespace absdb
