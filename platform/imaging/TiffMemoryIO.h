#pragma once
// libtiff over a byte buffer in memory: reading a file that arrived as bytes
// and writing an encoded page without touching the disk. Every handle gets
// its own error and warning handlers, so nothing reaches stderr and parallel
// workers never share libtiff state.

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

TIFF* OpenTiffForReading(MemoryReadSource& source, TIFFOpenOptions* options);
TIFF* OpenTiffForWriting(MemoryWriteTarget& target, TIFFOpenOptions* options);

}  // namespace imaging
