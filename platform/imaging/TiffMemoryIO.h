#pragma once
// libtiff's input and output of our own: a byte buffer in memory (a file
// that arrived as bytes, an encoded page written without touching the disk)
// and an open file read through a small cache. Every handle gets its own
// error and warning handlers, so nothing reaches stderr and parallel workers
// never share libtiff state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <tiffio.h>
#include <vector>

namespace imaging {

// Collects what libtiff reports about one open file.
struct TiffDiagnostics {
    bool failed = false;
    std::string firstError;
    int warnings = 0;
};

// Options for one TIFFOpen*Ext call: handlers bound to `diagnostics` and a
// bound on libtiff's single allocations. Frees the options on destruction.
class TiffOpenOptions {
public:
    TiffOpenOptions(TiffDiagnostics& diagnostics, size_t maxSingleAlloc);
    ~TiffOpenOptions();
    TiffOpenOptions(const TiffOpenOptions&) = delete;
    TiffOpenOptions& operator=(const TiffOpenOptions&) = delete;
    TIFFOpenOptions* Get() const { return options_; }

private:
    TIFFOpenOptions* options_;
};

// A read-only view of bytes the caller keeps alive while the handle is open.
struct MemoryReadSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t position = 0;
};

// A growing buffer libtiff writes a file into.
struct MemoryWriteTarget {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

// An open file descriptor the caller keeps open while the handle is, read
// with pread through one cached block. Loading one page walks the chain of
// every page's directory, two small reads per page; as plain reads and seeks
// of the descriptor that walk cost more system calls than the page has rows.
struct FileReadSource {
    static constexpr size_t kBlockBytes = 4096;
    int fd = -1;
    uint64_t position = 0;
    std::vector<uint8_t> block;  // the cached bytes, from blockStart on
    uint64_t blockStart = 0;
};

TIFF* OpenTiffForReading(MemoryReadSource& source, TIFFOpenOptions* options);
TIFF* OpenTiffForReading(FileReadSource& source, const char* name, TIFFOpenOptions* options);
TIFF* OpenTiffForWriting(MemoryWriteTarget& target, TIFFOpenOptions* options);

}  // namespace imaging
