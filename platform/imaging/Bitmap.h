#pragma once
// A decoded page in memory.

#include <cstdint>
#include <memory>
#include <vector>

enum class PixelFormat {
    Bilevel,  // 1 bit per pixel, most significant bit first, a set bit is black
    Gray8,    // 8 bits per pixel, 0 is black
    Rgb24     // 3 bytes per pixel, red first
};

// A page's CCITT Group 4 data as its file held it, for a PDF to carry
// unchanged: a fax page needs no encoding again, and stays the size it came.
struct G4Data {
    std::vector<uint8_t> bytes;  // one strip, the first bit of a byte most significant
    // The file's pixel values: with MinIsBlack a coded black run shows white.
    bool codedBlackIsBlack = true;
};

struct Bitmap {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Bilevel;
    int stride = 0;  // bytes per row, rows padded to whole bytes
    std::vector<uint8_t> pixels;
    // Set by the TIFF reader when the pixels are exactly what this data
    // decodes to, no more and no less. Whatever changes pixels makes a new
    // bitmap without it, or drops it.
    std::shared_ptr<const G4Data> g4Source;

    bool IsEmpty() const { return width <= 0 || height <= 0 || pixels.empty(); }
};
