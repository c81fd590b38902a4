#pragma once
// Making a grey or colour page smaller by a whole factor while it is
// decoded: rows go in one by one, and each pixel of the result is the mean
// of the block of pixels it stands for, so the full page is never held.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bitmap.h"
#include "ImageLimits.h"

namespace imaging {

// The smallest whole factor that brings a page of width x height pixels at
// dpiX x dpiY within maxPixels, both as it is and once made square-pixelled
// (the height scaled by dpiX / dpiY). 1 when the page fits as it is; 0 when
// no factor up to the page's shorter side does.
int ReductionFactor(int width, int height, int dpiX, int dpiY, int64_t maxPixels);

// A side or a resolution divided by the factor: sides round up (a last,
// partial block still makes a pixel), resolutions to nearest, at least 1.
int ReducedSide(int side, int factor);
int ReducedDpi(int dpi, int factor);

class BoxReducer {
public:
    // Raises std::length_error when the reduced page exceeds maxBytes, and
    // std::invalid_argument for a 1-bit format or a factor below 1.
    BoxReducer(int width, int height, PixelFormat format, int factor, size_t maxBytes = kDefaultMaxBitmapBytes);

    // One row of `width` pixels in the page's format, top row first.
    void AddRow(const uint8_t* row);

    // The reduced page, once every row went in; raises std::logic_error
    // before that.
    Bitmap Take();

private:
    void EmitRow();

    int width_;
    int height_;
    int factor_;
    int channels_;
    Bitmap result_;
    std::vector<uint32_t> sums_;  // per channel of every output pixel of the row being built
    int rowsAdded_ = 0;
    int rowsInBlock_ = 0;
    int rowsEmitted_ = 0;
};

}  // namespace imaging
