#pragma once
// The format of a file judged by its content, never by its name.

#include <string>

enum TIOFileType {
    ioUnknown = 0,
    ioTIFF = 1,  // classic TIFF and BigTIFF, either byte order
};

// Reads the first four bytes; a short, unreadable or missing file, a folder
// or a special file is ioUnknown. Never raises, never blocks.
TIOFileType FindFileFormat(const std::string& path);
