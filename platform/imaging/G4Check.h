#pragma once
// A strict decoder for a page's CCITT Group 4 data, for the pages a fax
// machine or a fax program writes: every code valid, every run inside the
// row, nothing but an end-of-block code and zero bits after the last row.
// Whatever it refuses may still be sound; the caller then asks libtiff.

#include <cstddef>
#include <cstdint>

namespace imaging {

// Decodes `size` bytes (first bit of a byte most significant) into `height`
// rows of `stride` bytes at `pixels`, which the caller has zeroed; a coded
// black pixel becomes a set bit. False when the data is not plainly sound;
// `pixels` then holds any partial result.
bool DecodePlainG4(const uint8_t* data, size_t size, int width, int height, uint8_t* pixels, size_t stride);

}  // namespace imaging
