#pragma once
// Exact geometric operations on bitmaps: every output pixel is a copy of
// one input pixel, so a 1-bit page stays 1-bit and nothing is blurred.

#include <cstddef>

#include "Bitmap.h"
#include "ImageLimits.h"

namespace imaging {

// The page as it is meant to be seen, from pixels stored with the TIFF
// Orientation value 1-8 (row 0 / column 0 at: 1 top/left, 2 top/right,
// 3 bottom/right, 4 bottom/left, 5 left/top, 6 right/top, 7 right/bottom,
// 8 left/bottom). Values 5-8 swap width and height. Any other value is
// taken as 1.
Bitmap Reorient(const Bitmap& stored, int orientation);

// Quarter turns counter-clockwise; negative turns go clockwise.
Bitmap RotateQuarterTurns(const Bitmap& source, int turnsCounterClockwise);

// Nearest neighbour: output pixel (x, y) copies the input pixel under its
// centre. Raises std::length_error for a size out of range.
Bitmap ResampleNearest(const Bitmap& source, int width, int height, size_t maxBytes = kDefaultMaxBitmapBytes);

// Reverses black and white in place.
void Invert(Bitmap& bitmap);

}  // namespace imaging
