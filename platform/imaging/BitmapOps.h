#pragma once
// Making bitmaps of a checked size, and checking bitmaps handed in from
// outside before their buffer is trusted.

#include <cstddef>

#include "Bitmap.h"
#include "ImageLimits.h"

namespace imaging {

// Bytes per row with rows padded to whole bytes; 0 when the width is absurd.
size_t RowBytes(int width, PixelFormat format);

// A white bitmap of the given size. Raises std::length_error when a side
// is not positive, exceeds kMaxPageSide or the pixels exceed maxBytes.
Bitmap MakeBitmap(int width, int height, PixelFormat format, size_t maxBytes = kDefaultMaxBitmapBytes);

// True when the buffer holds every row the size and stride promise.
bool IsConsistent(const Bitmap& bitmap);

}  // namespace imaging
