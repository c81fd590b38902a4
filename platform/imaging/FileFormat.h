#pragma once
// The format of a file judged by its content, never by its name.

#include <functional>
#include <string>

enum TIOFileType {
    ioUnknown = 0,
    ioTIFF = 1,  // classic TIFF and BigTIFF, either byte order
};

// What reading a file's first bytes found. A file that could not be opened
// or read now (a writer's lease, no descriptors left, an I/O error, gone)
// has no type yet: it is not a file that was read and found to be no TIFF.
struct FileFormatProbe {
    TIOFileType type = ioUnknown;
    int readError = 0;  // the errno of the open or read that failed; 0 when the type is known
    bool Known() const { return readError == 0; }
};

// Reads the first four bytes. A short file, a folder, a link (never
// followed) or a special file was read and is ioUnknown. Never raises,
// never blocks.
FileFormatProbe FindFileFormat(const std::string& path);

// The tests' seam: a hook that makes the open of `path` fail with the errno
// it returns (0 opens as usual). Process-wide; the service never sets one.
using FileFormatOpenFault = std::function<int(const std::string& path)>;
void SetFileFormatOpenFault(FileFormatOpenFault hook);
