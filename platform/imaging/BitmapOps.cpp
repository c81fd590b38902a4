/*
 * Creates bitmaps only after their sides and total bytes pass the limits, and checks a given
 * bitmap's stride and buffer against its size. RowBytes is the shared measure: MakeBitmap sizes
 * each row by it, and IsConsistent requires the stride to cover it.
 */
#include "BitmapOps.h"

#include <stdexcept>
#include <string>

namespace imaging {

size_t RowBytes(int width, PixelFormat format) {
    if (width <= 0 || width > kMaxPageSide) return 0;
    const size_t w = static_cast<size_t>(width);
    switch (format) {
        case PixelFormat::Bilevel: return (w + 7) / 8;
        case PixelFormat::Gray8: return w;
        case PixelFormat::Rgb24: return 3 * w;
    }
    return 0;
}

Bitmap MakeBitmap(int width, int height, PixelFormat format, size_t maxBytes) {
    if (width <= 0 || height <= 0 || width > kMaxPageSide || height > kMaxPageSide) {
        throw std::length_error("page size " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is out of range");
    }
    const size_t rowBytes = RowBytes(width, format);
    // Dividing maxBytes by rowBytes instead of multiplying keeps the product from overflowing. For
    // example, a Gray8 page 10000 wide with maxBytes 100000000 allows at most 10000 rows.
    if (rowBytes == 0 || static_cast<size_t>(height) > maxBytes / rowBytes) {
        throw std::length_error("page of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels needs more memory than allowed");
    }
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.format = format;
    bitmap.stride = static_cast<int>(rowBytes);
    // White: no bit set for 1-bit pages, full intensity for grey and colour.
    bitmap.pixels.assign(rowBytes * static_cast<size_t>(height), format == PixelFormat::Bilevel ? 0x00 : 0xFF);
    return bitmap;
}

bool IsConsistent(const Bitmap& bitmap) {
    if (bitmap.IsEmpty()) return false;
    const size_t rowBytes = RowBytes(bitmap.width, bitmap.format);
    if (rowBytes == 0 || bitmap.height > kMaxPageSide || bitmap.stride < 0 ||
        static_cast<size_t>(bitmap.stride) < rowBytes) {
        return false;
    }
    // Comparing by division avoids overflow and is the same test as size >= stride * height, so
    // the padding of the last row must be present too.
    return bitmap.pixels.size() / static_cast<size_t>(bitmap.stride) >= static_cast<size_t>(bitmap.height);
}

}  // namespace imaging
