#pragma once
// One page of a TIFF file, decoded with libtiff. A page is either decoded
// completely or refused: a damaged or truncated file never yields half a
// page. A grey or colour page larger than the limits keep is decoded in full
// but kept reduced, its resolution reduced alike (see ImageLimits.h).

#include <cstddef>
#include <cstdint>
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
    // Refused for what the file claims (its size, its resolution), before
    // any image data was read: reading it again cannot change the verdict.
    bool beyondBounds = false;
    Bitmap bitmap;      // empty unless ok; oriented as the page is meant to be seen
    int dpiX = kFallbackDpi;
    int dpiY = kFallbackDpi;
};

// What one page may cost; a page beyond them is refused before its image
// data is decoded. Tests shrink them to show their effect on small files.
struct TiffLoadLimits {
    size_t maxBitmapBytes = kDefaultMaxBitmapBytes;
    int64_t maxPagePixels = kMaxPagePixels;
    int64_t maxGreyColourPixels = kMaxGreyColourPixels;  // reduced on decoding beyond it
};

TiffPage LoadTiffPage(const std::string& path, int pageIndex, const TiffLoadLimits& limits = {});
TiffPage LoadTiffPage(const uint8_t* data, size_t size, int pageIndex, const TiffLoadLimits& limits = {});

}  // namespace imaging
