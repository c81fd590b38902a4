/*
 * Compares two bitmaps for a gtest assertion and fails on the first difference in format, size or
 * pixel, naming where it is. Bilevel pixels are compared through IsBlack from the fixtures, so
 * only each pixel's colour counts. Other formats are compared sample by sample, and each row is
 * found by its own bitmap's stride, so bytes past the last pixel are never read.
 */
#pragma once
// Pixel comparison for tests: reports the first differing pixel.

#include <gtest/gtest.h>

#include <string>

#include "Bitmap.h"
#include "tiff_fixtures.h"

namespace imagingtest {

// Only Rgb24 has three samples. Every other format counts as one byte per pixel, and the byte loop
// below relies on that.
inline int BytesPerPixelOf(PixelFormat format) { return format == PixelFormat::Rgb24 ? 3 : 1; }

inline testing::AssertionResult SamePixels(const Bitmap& actual, const Bitmap& expected) {
    if (actual.format != expected.format) return testing::AssertionFailure() << "pixel formats differ";
    if (actual.width != expected.width || actual.height != expected.height) {
        return testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                           << expected.width << "x" << expected.height;
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (actual.format == PixelFormat::Bilevel) {
                if (tifffixtures::IsBlack(actual, x, y) != tifffixtures::IsBlack(expected, x, y)) {
                    return testing::AssertionFailure() << "pixel (" << x << "," << y << ") differs";
                }
                continue;
            }
            const int bpp = BytesPerPixelOf(actual.format);
            for (int i = 0; i < bpp; ++i) {
                // Example: Rgb24, stride 12, pixel (2,1), sample 1 reads byte 1*12 + 2*3 + 1 = 19.
                const int a = actual.pixels[static_cast<size_t>(y * actual.stride + x * bpp + i)];
                const int e = expected.pixels[static_cast<size_t>(y * expected.stride + x * bpp + i)];
                if (a != e) {
                    return testing::AssertionFailure()
                           << "pixel (" << x << "," << y << ") sample " << i << " is " << a << ", expected " << e;
                }
            }
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace imagingtest
