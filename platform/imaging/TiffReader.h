#pragma once
// One page of a TIFF file, decoded with libtiff. A page is either decoded
// completely or refused: a damaged or truncated file never yields half a
// page.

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
    Bitmap bitmap;      // empty unless ok; oriented as the page is meant to be seen
    int dpiX = kFallbackDpi;
    int dpiY = kFallbackDpi;
};

struct TiffLoadLimits {
    size_t maxBitmapBytes = kDefaultMaxBitmapBytes;
};

TiffPage LoadTiffPage(const std::string& path, int pageIndex, const TiffLoadLimits& limits = {});
TiffPage LoadTiffPage(const uint8_t* data, size_t size, int pageIndex, const TiffLoadLimits& limits = {});

}  // namespace imaging
