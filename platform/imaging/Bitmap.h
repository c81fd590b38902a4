#pragma once
// A decoded page in memory.

#include <cstdint>
#include <vector>

enum class PixelFormat {
    Bilevel,  // 1 bit per pixel, most significant bit first, a set bit is black
    Gray8,    // 8 bits per pixel, 0 is black
    Rgb24     // 3 bytes per pixel, red first
};

struct Bitmap {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Bilevel;
    int stride = 0;  // bytes per row, rows padded to whole bytes
    std::vector<uint8_t> pixels;

    bool IsEmpty() const { return width <= 0 || height <= 0 || pixels.empty(); }
};
