#pragma once
// The pages of a TIFF file, decoded with libtiff. A page is either decoded
// completely or refused: a damaged or truncated file never yields half a
// page. A grey or colour page larger than the limits keep is decoded in full
// but kept reduced, its resolution reduced alike (see ImageLimits.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "ImageLimits.h"

namespace imaging {

// Resolution reported when a file gives none (no tags, or the unit "none"
// without usable values). Fitting a page to paper depends only on the ratio
// of the two resolutions, so a square guess never distorts a page.
inline constexpr int kFallbackDpi = 200;

struct TiffPage {
    bool ok = false;
    std::string error;  // why the page was refused, when !ok
    int pageCount = 0;  // pages in the file; 0 when the file could not be counted
    // Refused for what the file claims (its size, its resolution, its
    // layout, its pages), before any image data was read: reading it again
    // cannot change the verdict.
    bool beyondBounds = false;
    Bitmap bitmap;  // empty unless ok; oriented as the page is meant to be seen
    int dpiX = kFallbackDpi;
    int dpiY = kFallbackDpi;
    // What libtiff decoded for the page, and the most it was allowed to.
    uint64_t decodedBytes = 0;
    uint64_t decodedBytesBound = 0;
};

// What one page may cost; a page beyond them is refused before its image
// data is decoded. Tests shrink them to show their effect on small files.
struct TiffLoadLimits {
    size_t maxBitmapBytes = kDefaultMaxBitmapBytes;
    int64_t maxPagePixels = kMaxPagePixels;
    int64_t maxGreyColourPixels = kMaxGreyColourPixels;  // reduced on decoding beyond it
    size_t maxDecodeBytes = kMaxPageDecodeBytes;
    int maxPages = kMaxPagesPerFile;
};

// A TIFF file open for reading its pages in turn. Its pages are counted
// once, on opening (a file of more than maxPages, or whose chain of pages
// loops, is refused whole), and each page is reached from the one read
// before it rather than from the start of the file.
class TiffFile {
public:
    // Never raises for a bad file: every page read then says why.
    explicit TiffFile(const std::string& path, const TiffLoadLimits& limits = {});
    TiffFile(const uint8_t* data, size_t size, const TiffLoadLimits& limits = {});
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    // Whether page `index` lies ahead of the page read last.
    bool ReadsOnTo(int index) const;
    TiffPage ReadPage(int index);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One page of a file opened for it alone.
TiffPage LoadTiffPage(const std::string& path, int pageIndex, const TiffLoadLimits& limits = {});
TiffPage LoadTiffPage(const uint8_t* data, size_t size, int pageIndex, const TiffLoadLimits& limits = {});

}  // namespace imaging
