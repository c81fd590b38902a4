/*
 * Picks a reduction factor for a page, then averages grey or colour rows into blocks of factor by
 * factor pixels as they stream in. AddRow adds each row's pixels into running sums per output
 * pixel. Once factor rows, or the page's last row, have gone in, EmitRow writes their rounded
 * means as one output row and clears the sums. Take hands over the result only after exactly
 * height rows.
 */
#include "BoxReduction.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "BitmapOps.h"
#include "NormalisedPageSize.h"

namespace imaging {

// This is ceiling division: a side of 10 at factor 3 gives 4, with the last pixel standing for one
// column.
int ReducedSide(int side, int factor) { return side / factor + (side % factor != 0 ? 1 : 0); }

int ReducedDpi(int dpi, int factor) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(dpi) / factor)));
}

int ReductionFactor(int width, int height, int dpiX, int dpiY, int64_t maxPixels) {
    const int shorter = std::min(width, height);
    // Factors are tried upward, so the first that fits is the smallest. Each must keep the reduced
    // page, and its width times its height once squared by NormalisedPageSize, within maxPixels.
    for (int factor = 1; factor <= shorter; ++factor) {
        const int w = ReducedSide(width, factor);
        const int h = ReducedSide(height, factor);
        const NormalisedPage square = NormalisedPageSize(w, h, ReducedDpi(dpiX, factor), ReducedDpi(dpiY, factor));
        if (int64_t{w} * h <= maxPixels && int64_t{w} * std::max(square.newHeight, 1) <= maxPixels) return factor;
    }
    return 0;
}

BoxReducer::BoxReducer(int width, int height, PixelFormat format, int factor, size_t maxBytes)
    : width_(width), height_(height), factor_(factor), channels_(format == PixelFormat::Rgb24 ? 3 : 1) {
    if (format == PixelFormat::Bilevel || factor < 1) {
        throw std::invalid_argument("BoxReducer: grey or colour pages and a factor of at least 1");
    }
    result_ = MakeBitmap(ReducedSide(width, factor), ReducedSide(height, factor), format, maxBytes);
    sums_.assign(static_cast<size_t>(result_.width) * static_cast<size_t>(channels_), 0);
}

void BoxReducer::AddRow(const uint8_t* row) {
    if (rowsAdded_ >= height_) throw std::logic_error("BoxReducer: more rows than the page has");
    const size_t ch = static_cast<size_t>(channels_);
    for (int block = 0, x = 0; block < result_.width; ++block) {
        uint32_t* sum = sums_.data() + static_cast<size_t>(block) * ch;
        const int end = std::min(width_, x + factor_);
        for (; x < end; ++x) {
            const uint8_t* pixel = row + static_cast<size_t>(x) * ch;
            for (size_t c = 0; c < ch; ++c) sum[c] += pixel[c];
        }
    }
    ++rowsAdded_;
    if (++rowsInBlock_ == factor_ || rowsAdded_ == height_) EmitRow();
}

void BoxReducer::EmitRow() {
    const size_t ch = static_cast<size_t>(channels_);
    uint8_t* out = result_.pixels.data() + static_cast<size_t>(rowsEmitted_) * static_cast<size_t>(result_.stride);
    for (int block = 0; block < result_.width; ++block) {
        // The last block may be narrow: at width 10 and factor 3, block 3 covers 1 column. With a
        // short last band of rows as well, count can fall below factor squared.
        const uint32_t columns = static_cast<uint32_t>(std::min(factor_, width_ - block * factor_));
        const uint32_t count = columns * static_cast<uint32_t>(rowsInBlock_);
        for (size_t c = 0; c < ch; ++c) {
            uint32_t& sum = sums_[static_cast<size_t>(block) * ch + c];
            // Adding count/2 rounds to nearest: a sum of 5 over a count of 2 gives 3.
            out[static_cast<size_t>(block) * ch + c] = static_cast<uint8_t>((sum + count / 2) / count);
            sum = 0;
        }
    }
    rowsInBlock_ = 0;
    ++rowsEmitted_;
}

Bitmap BoxReducer::Take() {
    if (rowsAdded_ != height_) throw std::logic_error("BoxReducer: the page is not complete");
    return std::move(result_);
}

}  // namespace imaging
