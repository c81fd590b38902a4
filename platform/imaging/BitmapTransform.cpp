/*
 * Produces turned, mirrored and resized copies in which each target pixel is copied from one
 * computed source pixel. Remap is the shared loop: callers size a fresh white target with
 * MakeBitmap and pass a mapping from target to source coordinates. For 1-bit pages it sets only
 * the black bits, and for other formats it copies whole pixels. Each entry point that remaps
 * checks its input with IsConsistent first, so mapped coordinates index a buffer that holds every
 * row.
 */
#include "BitmapTransform.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "BitmapOps.h"

namespace imaging {
namespace {

// Returns 0 for Bilevel, which Remap handles bit by bit without asking for a size.
int BytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray8: return 1;
        case PixelFormat::Rgb24: return 3;
        case PixelFormat::Bilevel: break;
    }
    return 0;
}

// Pixel x of row y is byte x/8 of the row at bit 7 - x%8, so x = 10 is bit 5 of byte 1.
bool GetBit(const Bitmap& b, int x, int y) {
    return (b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.stride) + static_cast<size_t>(x >> 3)] >>
            (7 - (x & 7))) &
           1;
}

// Fills `target` (already sized) by sourceOf(x, y) -> source pixel.
template <typename SourceOf>
void Remap(const Bitmap& source, Bitmap& target, SourceOf sourceOf) {
    if (source.format == PixelFormat::Bilevel) {
        for (int y = 0; y < target.height; ++y) {
            uint8_t* row = target.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(target.stride);
            for (int x = 0; x < target.width; ++x) {
                const auto [sx, sy] = sourceOf(x, y);
                // It only sets bits, so it relies on the target starting with every bit clear, as
                // MakeBitmap leaves a 1-bit page.
                if (GetBit(source, sx, sy)) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
        return;
    }
    const size_t bpp = static_cast<size_t>(BytesPerPixel(source.format));
    for (int y = 0; y < target.height; ++y) {
        uint8_t* row = target.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(target.stride);
        for (int x = 0; x < target.width; ++x) {
            const auto [sx, sy] = sourceOf(x, y);
            const uint8_t* from = source.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(source.stride) +
                                  bpp * static_cast<size_t>(sx);
            std::memcpy(row + bpp * static_cast<size_t>(x), from, bpp);
        }
    }
}

struct Point {
    int x, y;
};

void RequireConsistent(const Bitmap& bitmap) {
    if (!IsConsistent(bitmap)) throw std::invalid_argument("bitmap buffer does not match its size");
}

}  // namespace

Bitmap Reorient(const Bitmap& stored, int orientation) {
    // Orientation 1 and out-of-range values return a copy of the input without checking it,
    // g4Source included.
    if (orientation < 2 || orientation > 8) return stored;
    RequireConsistent(stored);
    const int ws = stored.width;
    const int hs = stored.height;
    const bool swapsAxes = orientation >= 5;
    // For values 5-8 the target is hs wide and ws tall: a 100 x 40 page becomes 40 x 100. The new
    // bitmap carries no g4Source.
    Bitmap visual = MakeBitmap(swapsAxes ? hs : ws, swapsAxes ? ws : hs, stored.format);
    switch (orientation) {
        case 2: Remap(stored, visual, [&](int x, int y) { return Point{ws - 1 - x, y}; }); break;
        case 3: Remap(stored, visual, [&](int x, int y) { return Point{ws - 1 - x, hs - 1 - y}; }); break;
        case 4: Remap(stored, visual, [&](int x, int y) { return Point{x, hs - 1 - y}; }); break;
        case 5: Remap(stored, visual, [&](int x, int y) { return Point{y, x}; }); break;
        // Target (0, 0) takes source (0, hs - 1), so the stored bottom-left pixel lands top-left:
        // a clockwise quarter turn.
        case 6: Remap(stored, visual, [&](int x, int y) { return Point{y, hs - 1 - x}; }); break;
        case 7: Remap(stored, visual, [&](int x, int y) { return Point{ws - 1 - y, hs - 1 - x}; }); break;
        case 8: Remap(stored, visual, [&](int x, int y) { return Point{ws - 1 - y, x}; }); break;
    }
    return visual;
}

Bitmap RotateQuarterTurns(const Bitmap& source, int turnsCounterClockwise) {
    // A turn counter-clockwise shows the stored right edge at the top: the
    // same pixel mapping as Orientation 8; clockwise is 6, a half turn 3.
    switch (((turnsCounterClockwise % 4) + 4) % 4) {
        case 1: return Reorient(source, 8);
        case 2: return Reorient(source, 3);
        case 3: return Reorient(source, 6);
    }
    return source;
}

Bitmap ResampleNearest(const Bitmap& source, int width, int height, size_t maxBytes) {
    RequireConsistent(source);
    Bitmap target = MakeBitmap(width, height, source.format, maxBytes);
    // The source index under the target pixel's centre is (2i+1)*S / (2T), computed in 64 bits and
    // always below S. Shrinking 10 rows to 4, target rows 0-3 take source rows 1, 3, 6 and 8.
    auto centreOf = [](int index, int sourceSize, int targetSize) {
        return static_cast<int>(((2 * static_cast<uint64_t>(index) + 1) * static_cast<uint64_t>(sourceSize)) /
                                (2 * static_cast<uint64_t>(targetSize)));
    };
    std::vector<int> sourceRow(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) sourceRow[static_cast<size_t>(y)] = centreOf(y, source.height, height);

    const size_t rowBytes = RowBytes(width, source.format);
    // Same width and format give the same rowBytes on both sides, so each copy fills exactly one
    // row of each.
    if (width == source.width) {
        // Only rows repeat or drop out (the common fax case): whole-row copies.
        for (int y = 0; y < height; ++y) {
            std::memcpy(target.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(target.stride),
                        source.pixels.data() +
                            static_cast<size_t>(sourceRow[static_cast<size_t>(y)]) * static_cast<size_t>(source.stride),
                        rowBytes);
        }
        return target;
    }
    std::vector<int> sourceColumn(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) sourceColumn[static_cast<size_t>(x)] = centreOf(x, source.width, width);
    Remap(source, target, [&](int x, int y) {
        return Point{sourceColumn[static_cast<size_t>(x)], sourceRow[static_cast<size_t>(y)]};
    });
    return target;
}

void Invert(Bitmap& bitmap) {
    // Dropped first, even for an empty bitmap, since the inverted pixels no longer match that G4
    // data.
    bitmap.g4Source.reset();
    if (bitmap.IsEmpty()) return;
    RequireConsistent(bitmap);
    const size_t rowBytes = RowBytes(bitmap.width, bitmap.format);
    // The bits past the last pixel of a 1-bit row stay clear, as in a fresh bitmap.
    const int tailBits = bitmap.width & 7;
    const uint8_t lastMask =
        bitmap.format == PixelFormat::Bilevel && tailBits != 0 ? static_cast<uint8_t>(0xFF << (8 - tailBits)) : 0xFF;
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t* row = bitmap.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.stride);
        for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
        row[rowBytes - 1] &= lastMask;
    }
}

}  // namespace imaging
