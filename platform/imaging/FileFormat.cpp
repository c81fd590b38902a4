#include "FileFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TIOFileType FindFileFormat(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return ioUnknown;
    unsigned char head[4] = {};
    size_t got = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        while (got < sizeof head) {
            const ssize_t n = ::read(fd, head + got, sizeof head - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (got < sizeof head) return ioUnknown;
    static const unsigned char kSignatures[][4] = {
        {'I', 'I', 42, 0}, {'M', 'M', 0, 42},  // TIFF
        {'I', 'I', 43, 0}, {'M', 'M', 0, 43},  // BigTIFF
    };
    for (const auto& signature : kSignatures) {
        if (std::memcmp(head, signature, sizeof head) == 0) return ioTIFF;
    }
    return ioUnknown;
}
