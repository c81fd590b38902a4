#pragma once
// CCITT Group 4 encoding of a 1-bit page, as raw code data (no TIFF
// wrapper), for embedding in a PDF with the CCITTFaxDecode filter.

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace imaging {

// Raw G4 data of a Bilevel bitmap, first bit most significant, a black run
// is a run of set bits. Raises std::runtime_error when libtiff refuses.
std::vector<uint8_t> EncodeG4(const Bitmap& bitmap);

// The decode parameters of G4 data for a page of this size, in the form
// cairo takes for its CCITT image data. EncodeG4's output shows coded black
// as black; a file's own data may code its pixels the other way round.
std::string G4DecodeParams(int width, int height, bool codedBlackIsBlack = true);

}  // namespace imaging
