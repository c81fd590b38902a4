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

// Returns a layout with the fields every case shares; callers then change fields one by one, as
// Tiled and ManySamples do, and every field not named here keeps its BlankDeflatePages default.
BlankDeflatePages Blank(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, float dpi, float dpiY = 0) {
    // Sharing one strip keeps each file a few kilobytes; the loader sees the same claims.
    return {.width = width,
            .height = height,
            .bitsPerSample = bits,
            .samplesPerPixel = samples,
            .rowsPerStrip = 64,
            .dpi = dpi,
            .dpiY = dpiY,
            .shareOneStrip = true};
}

// Single-sample pages at 200 dpi in tiles of the given size; the tile may be larger than the page,
// so the cost of decoding a tile can exceed the page's own.
BlankDeflatePages Tiled(uint32_t width, uint32_t height, uint16_t bits, uint32_t tileWidth, uint32_t tileLength) {
    BlankDeflatePages layout = Blank(width, height, bits, 1, 200);
    layout.tileWidth = tileWidth;
    layout.tileLength = tileLength;
    return layout;
}

// With one row per strip, each strip is a single row of width x samples x bytes per sample: 375 x
// 8000 x 2 = 6,000,000 bytes for the 8000-sample case.
BlankDeflatePages ManySamples(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples) {
    BlankDeflatePages layout = Blank(width, height, bits, samples, 200);
    layout.photometric = PHOTOMETRIC_MINISBLACK;
    layout.rowsPerStrip = 1;
    layout.sparseUncompressed = true;  // rows of megabytes, none of them on disk
    return layout;
}

// Each case must be refused with its verdict text and marked beyond bounds; because the data is
// cut off, any loader that reads the data before deciding would report that instead.
TEST(PageBounds, PagesBeyondTheBoundsAreRefusedBeforeTheirDataIsRead) {
    struct Case {
        const char* name;
        BlankDeflatePages layout;
        const char* verdict;
        // For the page-count and loop cases the loader gives up on the chain itself, so no pages
        // are reported.
        int pagesCounted;  // -1: as many as the file has
    };
    // The refused grey page repeated 20 times: ImageCount must still come out as 20, so every
    // directory is counted although the first page is refused.
    BlankDeflatePages twentyTimes = Blank(23170, 23170, 8, 1, 200);
    twentyTimes.pages = 20;
    // A 3000 x 3000 page (9 Mpx) whose single tile holds 16384 x 16384 = 268,435,456 one-byte
    // pixels, so the tile, not the page, exceeds the bound.
    BlankDeflatePages hugeTile = Tiled(3000, 3000, 8, 16384, 16384);
    hugeTile.sparseUncompressed = true;
    BlankDeflatePages tooManyPages = Blank(16, 16, 1, 1, 200);
    // One directory more than kMaxPagesPerFile allows.
    tooManyPages.pages = imaging::kMaxPagesPerFile + 1;
    // libtiff reads a strip's coded bytes whole, here from holes of a sparse file.
    BlankDeflatePages bigStrips = Blank(6000, 11180, 16, 4, 200);
    // Each strip holds 6000 x 4 samples x 2 bytes x 5590 rows = 268,320,000 bytes, and two strips
    // cover the 11180 rows; without a shared strip, each has its own offset into the sparse file.
    bigStrips.photometric = PHOTOMETRIC_RGB;
    bigStrips.rowsPerStrip = 5590;
    bigStrips.shareOneStrip = false;
    bigStrips.sparseUncompressed = true;
    // The chain of five directories returns to the one named by loopBackTo, so walking it would
    // never end.
    BlankDeflatePages looped = Blank(16, 16, 1, 1, 200);
    looped.pages = 5;
    looped.loopBackTo = 2;
    const std::vector<Case> cases = {
        {"23170 x 23170 grey", Blank(23170, 23170, 8, 1, 200), "larger than a page may be", -1},
        {"13000 x 13000 colour", Blank(13000, 13000, 8, 3, 200), "larger than a page may be", -1},
        {"200000 x 20000 1-bit", Blank(200000, 20000, 1, 1, 200), "larger than a page may be", -1},
        {"the grey page 20 times", twentyTimes, "larger than a page may be", -1},
        {"1-bit within the bound, twice as many pixels once square", Blank(8000, 5000, 1, 1, 200, 100),
         "gives no printable page", -1},
        // Each tile is decoded whole, whatever part of it the page shows.
        {"1-bit page 16 rows tall in tiles 65536 rows tall", Tiled(1600, 16, 1, 16, 65536), "tiles of 16 x 65536", -1},
        {"grey page 64 wide in tiles 4096 wide", Tiled(64, 3000, 8, 4096, 16), "tiles of 4096 x 16", -1},
        {"9 Mpx grey page in one 16384 x 16384 tile", hugeTile, "tiles of 16384 x 16384", -1},
        // Every sample is decoded, though one a pixel is kept.
        {"16-bit grey, 8000 samples a pixel", ManySamples(375, 2000, 16, 8000), "8000 samples per pixel", -1},
        {"16-bit grey, 65535 samples a pixel", ManySamples(375, 20, 16, 65535), "65535 samples per pixel", -1},
        {"RGB with two alphas", ManySamples(64, 64, 8, 5), "5 samples per pixel", -1},
        {"32-bit samples", ManySamples(64, 64, 32, 1), "samples of 32 bits", -1},
        {"16-bit RGBA in two uncompressed strips of 256 MiB", bigStrips, "MiB to decode, more than", -1},
        {"more pages than a file may have", tooManyPages, "more than 1000 pages", 0},
        {"a chain of pages that loops", looped, "loops", 0},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so that dataCutOff can be set without touching the const case.
        BlankDeflatePages layout = c.layout;
        layout.dataCutOff = true;  // a loader that reads it says so
        const std::string path = dir / "crafted.tif";
        WriteBlankDeflateTiff(path, layout);
        TImageEnIO io;
        io.LoadFromFileTIFF(path);
        EXPECT_TRUE(io.Aborting());
        EXPECT_TRUE(io.IEBitmap().IsEmpty());
        EXPECT_NE(io.LastError().find(c.verdict), std::string::npos) << io.LastError();
        // ImageCount is the page count the loader reports, even though the load was refused.
        EXPECT_TRUE(io.BeyondBounds());  // the worker tries it no more
        EXPECT_EQ(io.Params().ImageCount, c.pagesCounted < 0 ? layout.pages : c.pagesCounted);
    }
    // Damaged data may be a file still being written: worth another try.
    ASSERT_TRUE(WriteNamedFixture("damaged", dir / "damaged.tif"));
    // A damaged file is refused as well, but it is not flagged beyond bounds, which keeps it apart
    // from the refusals above.
    TImageEnIO io;
    io.LoadFromFileTIFF(dir / "damaged.tif");
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(io.BeyondBounds());
}

// The decode budget limits what is held at one time, not the total: every page here decodes more
// than the budget and still loads.
TEST(PageBounds, LargeStripsAndTilesReachingPastTheEdgeLoadWithinTheBudgetAndTheirOwnBytes) {
    struct Case {
        const char* name;
        BlankDeflatePages layout;
    };
    BlankDeflatePages oneStrip = Blank(2000, 3000, 8, 1, 300);
    // rowsPerStrip 0 is how these cases ask for the whole page in one strip.
    oneStrip.rowsPerStrip = 0;
    BlankDeflatePages sparseColour = Blank(1500, 1200, 8, 3, 300);
    sparseColour.rowsPerStrip = 0;
    sparseColour.sparseUncompressed = true;
    // ManySamples gives one row per strip; setting it back to 0 makes one strip of 1200 x 1000 x 2
    // x 2 = 4,800,000 bytes.
    BlankDeflatePages sixteenBit = ManySamples(1200, 1000, 16, 2);
    sixteenBit.rowsPerStrip = 0;
    const std::vector<Case> cases = {
        {"grey, many small tiles", Tiled(2000, 3000, 8, 256, 256)},
        {"grey in one strip", oneStrip},
        {"colour in one uncompressed strip", sparseColour},
        {"16-bit grey with an alpha in one strip", sixteenBit},
    };
    testsupport::TempDir dir;
    imaging::TiffLoadLimits limits;
    // 4 << 20 = 4,194,304 bytes, below the 6,000,000 bytes of the 2000 x 3000 grey page and the
    // 5,400,000 of the 1500 x 1200 colour one.
    limits.maxDecodeBytes = 4 << 20;  // less than each page holds decoded
    limits.maxGreyColourPixels = 1'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBlankDeflateTiff(dir / "large.tif", c.layout);
        const imaging::TiffPage page = imaging::LoadTiffPage(dir / "large.tif", 0, limits);
        ASSERT_TRUE(page.ok) << page.error;
        EXPECT_GT(page.decodedBytes, limits.maxDecodeBytes);
        // decodedBytesBound is the loader's own upper limit for this page, so actual decoding must
        // stay within it.
        EXPECT_LE(page.decodedBytes, page.decodedBytesBound);
    }
    // A tile may reach past the page by less than a tile's rounding.
    WriteBlankDeflateTiff(dir / "edge.tif", Tiled(1601, 17, 1, 1616, 32));
    // The tile width is 1616, 15 columns past the 1601-column page, and the tile length is 32
    // against 17 rows; the page must load at its own width.
    const imaging::TiffPage edge = imaging::LoadTiffPage(dir / "edge.tif", 0);
    ASSERT_TRUE(edge.ok) << edge.error;
    EXPECT_EQ(edge.bitmap.width, 1601);
}

// 1-bit pages are kept whole at any size up to A3, while grey and colour pages are reduced by a
// whole factor, with dpi divided by the same factor. For example, 7016 x 9921 at 600 dpi with
// factor 3 gives ceil(7016/3) = 2339 by ceil(9921/3) = 3307 at 200 dpi.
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
    // Only Rgb24 has three channels here; every other format is read as one byte per pixel.
    const int channels = whole.format == PixelFormat::Rgb24 ? 3 : 1;
    // The size is rounded up, so the blocks at the right and bottom edges may be partial: 37 x 19
    // at factor 2 gives 19 x 10.
    Bitmap mean =
        imaging::MakeBitmap((whole.width + factor - 1) / factor, (whole.height + factor - 1) / factor, whole.format);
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
                // Half-up rounding of the mean: a sum of 5 over 2 pixels gives 3, and a partial
                // edge block divides only by the pixels it holds.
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
    // The products wrap at 256, which gives neighbouring pixels differing values, so a wrong block
    // grouping changes the means.
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < colour.pixels.size(); ++i) colour.pixels[i] = static_cast<uint8_t>(i * 13);
    struct Case {
        const char* name;
        std::function<void(Page&)> adjust;
        int factor;  // the smallest that brings 37 x 19 within the limit below
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"grey, deflate, one strip", [&](Page& p) { p.visual = grey; p.compression = COMPRESSION_ADOBE_DEFLATE; }, 2},
        {"grey, strips of 3 rows", [&](Page& p) { p.visual = grey; p.compression = COMPRESSION_NONE; p.rowsPerStrip = 3; }, 2},
        {"grey in tiles", [&](Page& p) { p.visual = grey; p.compression = COMPRESSION_LZW; p.tileSize = 16; }, 2},
        {"colour, LZW", [&](Page& p) { p.visual = colour; p.compression = COMPRESSION_LZW; p.rowsPerStrip = 4; }, 2},
        {"colour, JPEG", [&](Page& p) { p.visual = colour; p.compression = COMPRESSION_JPEG; p.rowsPerStrip = 16; }, 2},
        {"colour in tiles", [&](Page& p) { p.visual = colour; p.compression = COMPRESSION_NONE; p.tileSize = 16; }, 2},
        {"grey, twice as tall once square",
         [&](Page& p) {
             // Because the x resolution is twice the y resolution, the pixel count doubles once
             // the page is square. At factor 2 that is 19 x 10 x 2 = 380, over 190; at factor 3 it
             // is 13 x 7 x 2 = 182, which fits.
             p.visual = grey;
             p.compression = COMPRESSION_NONE;
             p.xResolution = 200;
             p.yResolution = 100;
         },
         3},
    };
    // clang-format on
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        // Set before adjust so that only the last case overrides it; 300 dpi reduced by 2 is
        // expected to give 150.
        page.xResolution = page.yResolution = 300;
        c.adjust(page);
        const std::string path = dir / "page.tif";
        WriteTiff(path, {page});
        const imaging::TiffPage whole = imaging::LoadTiffPage(path, 0);
        ASSERT_TRUE(whole.ok) << whole.error;
        imaging::TiffLoadLimits limits;
        // 190 is exactly the 19 x 10 page that factor 2 produces from 37 x 19, so a factor of 1 is
        // too large and 2 just fits.
        limits.maxGreyColourPixels = 19 * 10;  // the page halved
        const imaging::TiffPage reduced = imaging::LoadTiffPage(path, 0, limits);
        ASSERT_TRUE(reduced.ok) << reduced.error;
        EXPECT_TRUE(imagingtest::SamePixels(reduced.bitmap, BoxMean(whole.bitmap, c.factor)));
        // The expected dpi is the whole page's dpi divided by the factor and rounded to the
        // nearest integer, e.g. 200 / 3 gives 67 and 100 / 3 gives 33.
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
    // The stored 40 x 20 page holds 800 pixels; factor 2 gives 20 x 10 = 200, which just meets the
    // limit.
    limits.maxGreyColourPixels = 200;
    const imaging::TiffPage reduced = imaging::LoadTiffPage(dir / "turned.tif", 0, limits);
    ASSERT_TRUE(reduced.ok) << reduced.error;
    // The expected bitmap is the box mean of the bitmap given to WriteTiff, at factor 2.
    EXPECT_TRUE(imagingtest::SamePixels(reduced.bitmap, BoxMean(grey, 2)));
    EXPECT_EQ(reduced.dpiX, 98);  // 196 / 2: the axes swapped with the page
    EXPECT_EQ(reduced.dpiY, 102);
}

}  // namespace
