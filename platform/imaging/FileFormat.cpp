/*
 * Tells TIFF files from anything else by their first four bytes, opening without following links
 * or blocking. It keeps "could not be read" apart from "read and not a TIFF". A process-wide hook,
 * guarded by a mutex, can make the open fail with a chosen errno.
 */
#include "FileFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

std::mutex gOpenFaultMutex;
FileFormatOpenFault gOpenFault;

int InjectedOpenFault(const std::string& path) {
    // The hook is copied under the lock and called outside it. That way a slow hook, or one that
    // calls SetFileFormatOpenFault, neither holds up nor deadlocks other callers.
    FileFormatOpenFault hook;
    {
        std::lock_guard<std::mutex> lock(gOpenFaultMutex);
        hook = gOpenFault;
    }
    return hook ? hook(path) : 0;
}

FileFormatProbe Unread(int error) {
    FileFormatProbe probe;
    probe.readError = error;
    return probe;
}

}  // namespace

void SetFileFormatOpenFault(FileFormatOpenFault hook) {
    std::lock_guard<std::mutex> lock(gOpenFaultMutex);
    gOpenFault = std::move(hook);
}

FileFormatProbe FindFileFormat(const std::string& path) {
    if (const int injected = InjectedOpenFault(path); injected != 0) return Unread(injected);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    // A link is never read through: what it is, not what it names, decides.
    if (fd < 0) return errno == ELOOP ? FileFormatProbe{} : Unread(errno);
    unsigned char head[4] = {};
    size_t got = 0;
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISREG(info.st_mode)) {
        // Only regular files are read, looping over short reads and retrying on EINTR. A folder or
        // device leaves got at 0 and comes back known but not a TIFF.
        while (got < sizeof head) {
            const ssize_t n = ::read(fd, head + got, sizeof head - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = errno;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (error != 0) return Unread(error);
    FileFormatProbe probe;
    if (got < sizeof head) return probe;
    static const unsigned char kSignatures[][4] = {
        {'I', 'I', 42, 0},
        {'M', 'M', 0, 42},  // TIFF
        {'I', 'I', 43, 0},
        {'M', 'M', 0, 43},  // BigTIFF
    };
    for (const auto& signature : kSignatures) {
        if (std::memcmp(head, signature, sizeof head) == 0) probe.type = ioTIFF;
    }
    return probe;
}
