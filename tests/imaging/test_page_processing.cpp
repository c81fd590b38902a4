// Resampling and quarter turns move whole pixels; the normalising
// arithmetic follows the single-precision rule exactly.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ImageEnProc.h"
#include "NormalisedPageSize.h"
#include "bitmap_compare.h"
#include "tiff_fixtures.h"

using namespace tifffixtures;
using imagingtest::SamePixels;

namespace {

// Rows of '#' (black) and '.' (white) as a 1-bit or grey bitmap.
Bitmap FromRows(const std::vector<std::string>& rows, PixelFormat format) {
    // The width comes from the first row; every cell that is not '#' stays as BlankBitmap made it.
    Bitmap b = BlankBitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), format);
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == '#') SetBlack(b, static_cast<int>(x), static_cast<int>(y));
        }
    }
    return b;
}

const std::vector<std::string> kPattern = {
    "##...........",
    "#...........#",
    "#............",
};  // 13 x 3: odd width, no symmetry

struct TurnCase {
    double angle;
    std::vector<std::string> expected;
};

TEST(PageProcessing, QuarterTurnsAreExactAndKeepThePixelFormat) {
    // Positive angles turn anticlockwise: for 90, new row 0 is old column 12 read downward ('.',
    // '#', '.') and the last row is old column 0, "###"; for −90, row 0 is old column 0 read
    // upward.
    const std::vector<TurnCase> cases = {
        {90, {".#.", "...", "...", "...", "...", "...", "...", "...", "...", "...", "...", "#..", "###"}},
        {-90, {"###", "..#", "...", "...", "...", "...", "...", "...", "...", "...", "...", "...", ".#."}},
        {180, {"............#", "#...........#", "...........##"}},
        {360, kPattern},
    };
    for (PixelFormat format : {PixelFormat::Bilevel, PixelFormat::Gray8, PixelFormat::Rgb24}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("angle " + std::to_string(c.angle) + " format " + std::to_string(static_cast<int>(format)));
            Bitmap page = FromRows(kPattern, format);
            TImageEnProc proc;
            proc.AttachBitmap(&page);
            // Even with the bilinear argument a quarter turn must move whole pixels; the expected
            // grey and colour rows have no in-between values.
            proc.Rotate(c.angle, true, ierBilinear, -1);
            EXPECT_EQ(page.format, format);
            EXPECT_TRUE(SamePixels(page, FromRows(c.expected, format)));
        }
    }
}

TEST(PageProcessing, FourQuarterTurnsOfAFaxPageGiveItBack) {
    // Odd sizes in both directions, so an off-by-one on either axis would show after the fourth
    // turn.
    const Bitmap original = TextLikeBitmap(173, 91, 3);
    Bitmap page = original;
    TImageEnProc proc;
    proc.AttachBitmap(&page);
    for (int i = 0; i < 4; ++i) proc.Rotate(90, true, ierBilinear, -1);
    EXPECT_TRUE(SamePixels(page, original));
}

TEST(PageProcessing, NearestNeighbourRepeatsAndDropsWholePixels) {
    struct Case {
        std::vector<std::string> from;
        int width, height;
        std::vector<std::string> expected;
    };
    // Each output pixel takes the source pixel under its centre; in the third case columns (2x +
    // 1) · 5 / 6 are 0, 2, 4 and rows (2y + 1) · 4 / 4 are 1, 3.
    const std::vector<Case> cases = {
        {{"#.#", "..#"}, 3, 4, {"#.#", "#.#", "..#", "..#"}},  // fax normal to fine: every row twice
        {{"#.#", "..#"}, 6, 2, {"##..##", "....##"}},
        {{"#.##.", "##..#", ".#..#", "#.#.#"}, 3, 2, {"#.#", "###"}},  // samples under the centres
        {{"#"}, 13, 1, {"#############"}},
    };
    for (PixelFormat format : {PixelFormat::Bilevel, PixelFormat::Gray8}) {
        for (const auto& c : cases) {
            Bitmap page = FromRows(c.from, format);
            TImageEnProc proc;
            proc.AttachBitmap(&page);
            proc.Resample(c.width, c.height, rfNone);
            EXPECT_EQ(page.format, format);
            EXPECT_TRUE(SamePixels(page, FromRows(c.expected, format)));
        }
    }
}

TEST(PageProcessing, RefusesWhatItCannotDoAndLeavesAnEmptyPageAlone) {
    TImageEnProc proc;
    // Nothing is attached yet, so this is a call-order error and the exception is logic_error.
    EXPECT_THROW(proc.Resample(10, 10, rfNone), std::logic_error);
    Bitmap page = FromRows(kPattern, PixelFormat::Bilevel);
    proc.AttachBitmap(&page);
    EXPECT_THROW(proc.Rotate(45, true, ierBilinear, -1), std::invalid_argument);
    EXPECT_THROW(proc.Resample(0, 10, rfNone), std::invalid_argument);
    // 300000 × 300000 is 9 × 10^10 pixels, over 11 GB even at one bit each, and is refused with
    // length_error.
    EXPECT_THROW(proc.Resample(300000, 300000, rfNone), std::length_error);
    // None of the three refusals may change the attached page.
    EXPECT_TRUE(SamePixels(page, FromRows(kPattern, PixelFormat::Bilevel)));

    Bitmap empty;
    proc.AttachBitmap(&empty);
    // An empty page is left alone rather than refused, whatever size or turn is asked for.
    EXPECT_NO_THROW(proc.Resample(1728, 2383, rfNone));
    EXPECT_NO_THROW(proc.Rotate(90, true, ierBilinear, -1));
    EXPECT_TRUE(empty.IsEmpty());
    proc.DetachBitmap();
    EXPECT_EQ(proc.AttachedBitmap(), nullptr);
}

struct NormaliseCase {
    int width, height, dpiX, dpiY;
    float scaledHeight;
    int newHeight;
    bool rotate;
};

TEST(PageProcessing, NormalisedSizeFollowsTheSinglePrecisionRule) {
    // scaledHeight is height / dpiY · dpiX, e.g. 1145 / 98 · 204 = 2383.47, and newHeight
    // truncates it; a page turns only when it is wider, so the two equal cases stay upright.
    const std::vector<NormaliseCase> cases = {
        {1728, 1145, 204, 98, 2383.4694f, 2383, false},  // fax normal resolution
        {2000, 1000, 200, 200, 1000.0f, 1000, true},     // landscape
        {1500, 1500, 300, 300, 1500.0f, 1500, false},    // square: W == h', no turn
        {1728, 1728, 1000, 1000, 1728.0f, 1728, false}, {1728, 2287, 204, 196, 2380.3469f, 2380, false},  // fax fine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const NormalisedPage n = NormalisedPageSize(c.width, c.height, c.dpiX, c.dpiY);
        EXPECT_FLOAT_EQ(n.scaledHeight, c.scaledHeight);
        EXPECT_EQ(n.newHeight, c.newHeight);
        EXPECT_EQ(n.rotate, c.rotate);
    }
}

TEST(PageProcessing, AWidthJustAboveTheScaledHeightTurnsThePage) {
    // 1727.6: 8638 / 1000 * 200, formed in extended precision.
    const NormalisedPage n = NormalisedPageSize(1728, 8638, 200, 1000);
    EXPECT_FLOAT_EQ(n.scaledHeight, 1727.6f);
    EXPECT_EQ(n.newHeight, 1727);
    EXPECT_TRUE(n.rotate);
}

TEST(PageProcessing, LandscapePageIsResampledThenTurnedToPortrait) {
    Bitmap page = BlankBitmap(2000, 1000, PixelFormat::Bilevel);
    // A positive quarter turn is anticlockwise: the last column becomes row 0 and old row 0
    // becomes column 0.
    SetBlack(page, 1999, 0);  // top-right corner ends up top-left
    const NormalisedPage n = NormalisedPageSize(page.width, page.height, 200, 200);
    TImageEnProc proc;
    proc.AttachBitmap(&page);
    // At 200 × 200 dpi the new height equals the old, so the resample keeps the size.
    proc.Resample(page.width, n.newHeight, rfNone);
    EXPECT_EQ(page.width, 2000);
    EXPECT_EQ(page.height, 1000);
    ASSERT_TRUE(n.rotate);
    proc.Rotate(90, true, ierBilinear, -1);
    EXPECT_EQ(page.width, 1000);
    EXPECT_EQ(page.height, 2000);
    EXPECT_EQ(page.format, PixelFormat::Bilevel);
    EXPECT_TRUE(IsBlack(page, 0, 0));
}

TEST(PageProcessing, FaxNormalPageBecomesSquarePixelledWithEveryRowDoubled) {
    Bitmap page = TextLikeBitmap(1728, 1145, 9, 0.5);
    const Bitmap original = page;
    const NormalisedPage n = NormalisedPageSize(1728, 1145, 204, 98);
    TImageEnProc proc;
    proc.AttachBitmap(&page);
    proc.Resample(1728, n.newHeight, rfNone);
    ASSERT_EQ(page.height, 2383);
    // Checks every 97th row and 7th column rather than all 4,117,824 pixels.
    for (int y = 0; y < page.height; y += 97) {
        // The source row under the centre of output row y: for y = 97, 195 · 1145 / 4766 = 46.8,
        // so row 46.
        const int from = static_cast<int>((2 * int64_t{y} + 1) * 1145 / (2 * 2383));
        for (int x = 0; x < page.width; x += 7)
            ASSERT_EQ(IsBlack(page, x, y), IsBlack(original, x, from)) << x << "," << y;
    }
}

}  // namespace
