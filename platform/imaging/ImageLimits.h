#pragma once
// Bounds on what a page may cost. A TIFF header can claim any size; these
// keep a hostile or broken file from exhausting memory.

#include <cstddef>

namespace imaging {

// Longest side accepted, in pixels (a 600 dpi page 8 m long stays under it).
inline constexpr int kMaxPageSide = 200000;

// Largest decoded page, and the largest single allocation libtiff may make.
inline constexpr size_t kDefaultMaxBitmapBytes = size_t{512} * 1024 * 1024;

}  // namespace imaging
