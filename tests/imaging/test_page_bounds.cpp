// What one page may cost: a file that claims a page beyond the bounds is
// refused before its data is read, real pages up to A3 load, and grey and
// colour pages too large to keep whole are kept reduced, each pixel the
// mean of its block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BitmapOps.h"
#include "BitmapTransform.h"
#include "ImageEnIO.h"
#include "TestSupport.h"
#include "TiffReader.h"
#include "bitmap_compare.h"
#include "tiff_fixtures.h"

using namespace tifffixtures;

namespace {

BlankDeflatePages Blank(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, float dpi, float dpiY = 0) {
    // Sharing one strip keeps each file a few kilobytes; the loader sees the same claims.
    return {.width = width, .height = height, .bitsPerSample = bits, .samplesPerPixel = samples, .rowsPerStrip = 64,
            .dpi = dpi, .dpiY = dpiY, .shareOneStrip = true};
}

TEST(PageBounds, PagesBeyondTheBoundsAreRefusedBeforeTheirDataIsRead) {
    struct Case {
        const char* name;
        BlankDeflatePages layout;
        const char* verdict;
    };
    BlankDeflatePages twentyTimes = Blank(23170, 23170, 8, 1, 200);
    twentyTimes.pages = 20;
    const std::vector<Case> cases = {
        {"23170 x 23170 grey", Blank(23170, 23170, 8, 1, 200), "larger than a page may be"},
        {"13000 x 13000 colour", Blank(13000, 13000, 8, 3, 200), "larger than a page may be"},
        {"200000 x 20000 1-bit", Blank(200000, 20000, 1, 1, 200), "larger than a page may be"},
        {"the grey page 20 times", twentyTimes, "larger than a page may be"},
        {"1-bit within the bound, twice as many pixels once square", Blank(8000, 5000, 1, 1, 200, 100),
         "gives no printable page"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlankDeflatePages layout = c.layout;
        layout.dataCutOff = true;  // a loader that reads it says so
        const std::string path = dir / "crafted.tif";
        WriteBlankDeflateTiff(path, layout);
        TImageEnIO io;
        io.LoadFromFileTIFF(path);
        EXPECT_TRUE(io.Aborting());
        EXPECT_TRUE(io.IEBitmap().IsEmpty());
        EXPECT_NE(io.LastError().find(c.verdict), std::string::npos) << io.LastError();
        EXPECT_TRUE(io.BeyondBounds());  // the worker tries it no more
        EXPECT_EQ(io.Params().ImageCount, layout.pages);
    }
    // Damaged data may be a file still being written: worth another try.
    ASSERT_TRUE(WriteNamedFixture("damaged", dir / "damaged.tif"));
    TImageEnIO io;
    io.LoadFromFileTIFF(dir / "damaged.tif");
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(io.BeyondBounds());
}

TEST(PageBounds, RealPagesUpToA3LoadGreyAndColourScansReducedAtTheSameSize) {
    struct Case {
        const char* name;
        BlankDeflatePages layout;
        PixelFormat format;
        int width, height, dpiX, dpiY;
    };
    const std::vector<Case> cases = {
        {"fax A3 at 400 x 400 dpi", Blank(4864, 6614, 1, 1, 400), PixelFormat::Bilevel, 4864, 6614, 400, 400},
        {"fax A3 wide, superfine", Blank(3456, 9000, 1, 1, 204, 391), PixelFormat::Bilevel, 3456, 9000, 204, 391},
        {"1-bit scan, A3 at 600 dpi", Blank(7016, 9921, 1, 1, 600), PixelFormat::Bilevel, 7016, 9921, 600, 600},
        {"grey scan, A3 at 600 dpi", Blank(7016, 9921, 8, 1, 600), PixelFormat::Gray8, 2339, 3307, 200, 200},
        {"colour scan, A3 landscape at 600 dpi", Blank(9921, 7016, 8, 3, 600), PixelFormat::Rgb24, 3307, 2339, 200,
         200},
        {"colour scan, A4 at 600 dpi", Blank(4961, 7016, 8, 3, 600), PixelFormat::Rgb24, 2481, 3508, 300, 300},
        {"colour scan, A4 at 300 dpi, kept whole", Blank(2480, 3508, 8, 3, 300), PixelFormat::Rgb24, 2480, 3508, 300,
         300},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "real.tif";
        WriteBlankDeflateTiff(path, c.layout);
        TImageEnIO io;
        io.LoadFromFileTIFF(path);
        ASSERT_FALSE(io.Aborting()) << io.LastError();
        const Bitmap& page = io.IEBitmap();
        EXPECT_EQ(page.format, c.format);
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_EQ(io.Params().DpiX, c.dpiX);
        EXPECT_EQ(io.Params().DpiY, c.dpiY);
        // White stays white: min-is-white zeros (and black RGB zeros) come through.
        EXPECT_EQ(page.pixels.front(), page.pixels.back()) << int{page.pixels.front()};
    }
}

// The box mean of a page loaded whole, for comparison with the reduced one.
Bitmap BoxMean(const Bitmap& whole, int factor) {
    const int channels = whole.format == PixelFormat::Rgb24 ? 3 : 1;
    Bitmap mean = imaging::MakeBitmap((whole.width + factor - 1) / factor, (whole.height + factor - 1) / factor,
                                      whole.format);
    for (int by = 0; by < mean.height; ++by) {
        for (int bx = 0; bx < mean.width; ++bx) {
            for (int c = 0; c < channels; ++c) {
                unsigned sum = 0;
                unsigned count = 0;
                for (int y = by * factor; y < std::min(whole.height, (by + 1) * factor); ++y) {
                    for (int x = bx * factor; x < std::min(whole.width, (bx + 1) * factor); ++x) {
                        sum += whole.pixels[static_cast<size_t>(y * whole.stride + x * channels + c)];
                        ++count;
                    }
                }
                mean.pixels[static_cast<size_t>(by * mean.stride + bx * channels + c)] =
                    static_cast<uint8_t>((sum + count / 2) / count);
            }
        }
    }
    return mean;
}

TEST(PageBounds, ReducedPageIsTheMeanOfEachBlockInEveryLayout) {
    Bitmap grey = BlankBitmap(37, 19, PixelFormat::Gray8);
    Bitmap colour = BlankBitmap(37, 19, PixelFormat::Rgb24);
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < colour.pixels.size(); ++i) colour.pixels[i] = static_cast<uint8_t>(i * 13);
    struct Case {
        const char* name;
        std::function<void(Page&)> adjust;
        int factor;  // the smallest that brings 37 x 19 within the limit below
    };
    const std::vector<Case> cases = {
        {"grey, deflate, one strip", [&](Page& p) { p.visual = grey; p.compression = COMPRESSION_ADOBE_DEFLATE; }, 2},
        {"grey, strips of 3 rows", [&](Page& p) { p.visual = grey; p.compression = COMPRESSION_NONE; p.rowsPerStrip = 3; }, 2},
        {"grey in tiles", [&](Page& p) { p.visual = grey; p.compression = COMPRESSION_LZW; p.tileSize = 16; }, 2},
        {"colour, LZW", [&](Page& p) { p.visual = colour; p.compression = COMPRESSION_LZW; p.rowsPerStrip = 4; }, 2},
        {"colour, JPEG", [&](Page& p) { p.visual = colour; p.compression = COMPRESSION_JPEG; p.rowsPerStrip = 16; }, 2},
        {"colour in tiles", [&](Page& p) { p.visual = colour; p.compression = COMPRESSION_NONE; p.tileSize = 16; }, 2},
        {"grey, twice as tall once square",
         [&](Page& p) {
             p.visual = grey;
             p.compression = COMPRESSION_NONE;
             p.xResolution = 200;
             p.yResolution = 100;
         },
         3},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.xResolution = page.yResolution = 300;
        c.adjust(page);
        const std::string path = dir / "page.tif";
        WriteTiff(path, {page});
        const imaging::TiffPage whole = imaging::LoadTiffPage(path, 0);
        ASSERT_TRUE(whole.ok) << whole.error;
        imaging::TiffLoadLimits limits;
        limits.maxGreyColourPixels = 19 * 10;  // the page halved
        const imaging::TiffPage reduced = imaging::LoadTiffPage(path, 0, limits);
        ASSERT_TRUE(reduced.ok) << reduced.error;
        EXPECT_TRUE(imagingtest::SamePixels(reduced.bitmap, BoxMean(whole.bitmap, c.factor)));
        EXPECT_EQ(reduced.dpiX, static_cast<int>(std::lround(whole.dpiX / static_cast<double>(c.factor))));
        EXPECT_EQ(reduced.dpiY, static_cast<int>(std::lround(whole.dpiY / static_cast<double>(c.factor))));
    }
}

TEST(PageBounds, ReducedTurnedPageIsTheTurnedMeanOfTheStoredOne) {
    // Blocks are counted from the stored corner: a page stored turned is
    // reduced, then turned upright.
    Bitmap grey = BlankBitmap(40, 20, PixelFormat::Gray8);
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<uint8_t>(i * 5);
    testsupport::TempDir dir;
    Page page;
    page.visual = grey;
    page.compression = COMPRESSION_NONE;
    page.orientation = ORIENTATION_RIGHTTOP;
    WriteTiff(dir / "turned.tif", {page});
    imaging::TiffLoadLimits limits;
    limits.maxGreyColourPixels = 200;
    const imaging::TiffPage reduced = imaging::LoadTiffPage(dir / "turned.tif", 0, limits);
    ASSERT_TRUE(reduced.ok) << reduced.error;
    EXPECT_TRUE(imagingtest::SamePixels(reduced.bitmap, BoxMean(grey, 2)));
    EXPECT_EQ(reduced.dpiX, 98);  // 196 / 2: the axes swapped with the page
    EXPECT_EQ(reduced.dpiY, 102);
}

}  // namespace
