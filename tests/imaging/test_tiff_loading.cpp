// Loading TIFF pages: every supported layout decodes to the exact pixels
// written, resolutions come out in dpi, and a bad file is refused whole and
// quietly.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ImageEnIO.h"
#include "TestSupport.h"
#include "bitmap_compare.h"
#include "capture_stderr.h"
#include "tiff_fixtures.h"

using namespace tifffixtures;
using imagingtest::CapturedStderr;
using imagingtest::SamePixels;

namespace {

// ImageIndex picks the page, so it is set before the load; the object is returned with its result
// and LastError for the caller to check.
TImageEnIO LoadPage(const std::string& path, int index) {
    TImageEnIO io;
    io.Params().ImageIndex = index;
    io.LoadFromFileTIFF(path);
    return io;
}

TEST(TiffLoading, LaterPagesAreReachedFromThePageBeforeNotFromTheStartOfTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir / "fax.tif";
    // Three G4 pages; page 2 is loaded alone first as the reference.
    ASSERT_TRUE(WriteNamedFixture("fax-g4", path, 3));
    const TImageEnIO third = LoadPage(path, 2);
    TImageEnIO io;
    // This earlier page is what the later loads below walk on from.
    io.LoadFromFileTIFF(path);
    ASSERT_FALSE(io.Aborting()) << io.LastError();
    // The header now leads nowhere: only a reader that walks on from the
    // page it holds still finds the later pages.
    {
        // In a classic TIFF header, bytes 4 to 7 hold the first directory's offset; once they are
        // overwritten, a load that starts from the header finds no page.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4);
        file.write("\xff\xff\xff\x7f", 4);
    }
    // Ascending indices, so each load moves forward from the page io already holds and ImageCount
    // still comes out as 3.
    for (int index : {1, 2}) {
        io.Params().ImageIndex = index;
        io.LoadFromFileTIFF(path);
        ASSERT_FALSE(io.Aborting()) << index << ": " << io.LastError();
        EXPECT_EQ(io.Params().ImageCount, 3);
    }
    // The page reached this way must match the one loaded while the header was intact.
    EXPECT_TRUE(imagingtest::SamePixels(io.IEBitmap(), third.IEBitmap()));
    // An earlier page, or the same one again, opens the file anew.
    io.Params().ImageIndex = 2;
    io.LoadFromFileTIFF(path);
    EXPECT_TRUE(io.Aborting());
}

TEST(TiffLoading, MultiPageFaxLoadsPageByPageWithItsOwnSizeAndResolution) {
    testsupport::TempDir dir;
    const std::string path = dir / "fax.tif";
    // Pages of different heights and vertical resolutions; only the second one is at 98 dpi.
    const std::vector<Page> pages = {FaxPage(2287, 196, 1), FaxPage(1145, 98, 2), FaxPage(2000, 196, 3)};
    WriteTiff(path, pages);

    // One object for all three pages, so each load also follows on from the one before.
    TImageEnIO io;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        io.Params().ImageIndex = i;
        io.LoadFromFileTIFF(path);
        ASSERT_FALSE(io.Aborting()) << io.LastError();
        EXPECT_EQ(io.Params().ImageCount, 3);
        EXPECT_EQ(io.Params().DpiX, 204);
        EXPECT_EQ(io.Params().DpiY, i == 1 ? 98 : 196);
        EXPECT_EQ(io.IEBitmap().format, PixelFormat::Bilevel);
        EXPECT_TRUE(SamePixels(io.IEBitmap(), pages[static_cast<size_t>(i)].visual));
    }
}

// adjust changes a default page, file holds the file-level options, and dpiX and dpiY are the
// resolutions the loader must report.
struct LayoutCase {
    const char* name;
    std::function<void(Page&)> adjust;
    FileOptions file;
    int dpiX, dpiY;
};

TEST(TiffLoading, EveryStoredLayoutGivesTheWrittenPixels) {
    const Bitmap text = TextLikeBitmap(301, 157, 5, 0.5);  // odd width: the row padding matters
    Bitmap grey = BlankBitmap(37, 19, PixelFormat::Gray8);
    Bitmap colour = BlankBitmap(37, 19, PixelFormat::Rgb24);
    // Byte values step by 7 here and by 13 below, wrapping at 256, so neighbouring samples differ
    // and any reordering of bytes or channels shows.
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < colour.pixels.size(); ++i) colour.pixels[i] = static_cast<uint8_t>(i * 13);
    // as(b) makes an adjuster that swaps the page's pixels for b; the grey and colour cases call
    // it first and then set their compression.
    auto as = [](const Bitmap& visual) { return [visual](Page& p) { p.visual = visual; }; };

    // clang-format off
    const std::vector<LayoutCase> cases = {
        {"G4 fine", [](Page&) {}, {}, 204, 196},
        {"G3 2-D, fill order 2",
         [](Page& p) {
             p.compression = COMPRESSION_CCITTFAX3;
             p.group3Options = GROUP3OPT_2DENCODING;
             p.fillOrder = FILLORDER_LSB2MSB;
         },
         {}, 204, 196},
        {"G3 1-D, fill order 2",
         [](Page& p) {
             p.compression = COMPRESSION_CCITTFAX3;
             p.fillOrder = FILLORDER_LSB2MSB;
             p.yResolution = 98;
         },
         {}, 204, 98},
        {"PackBits, resolution in cm",
         [](Page& p) {
             // Centimetre resolutions are converted and rounded: 80.3 · 2.54 = 203.96 gives 204,
             // and 77.2 · 2.54 = 196.09 gives 196.
             p.compression = COMPRESSION_PACKBITS;
             p.resolutionUnit = RESUNIT_CENTIMETER;
             p.xResolution = 80.3f;
             p.yResolution = 77.2f;
         },
         {}, 204, 196},
        {"uncompressed, black is zero, several strips",
         [](Page& p) {
             p.compression = COMPRESSION_NONE;
             p.blackIsZero = true;
             p.rowsPerStrip = 10;
         },
         {}, 204, 196},
        {"LZW in tiles", [](Page& p) { p.compression = COMPRESSION_LZW; p.tileSize = 64; }, {}, 204, 196},
        {"BigTIFF", [](Page&) {}, {true, false}, 204, 196},
        {"big-endian", [](Page&) {}, {false, true}, 204, 196},
        {"no resolution", [](Page& p) { p.writeResolution = false; }, {}, 200, 200},
        {"unit none keeps the ratio",
         [](Page& p) {
             // With no unit only the ratio counts: 2 : 1 must come out as 200 × 100 dpi, on the
             // same 200 dpi base that a file without resolution tags gets.
             p.resolutionUnit = RESUNIT_NONE;
             p.xResolution = 2;
             p.yResolution = 1;
         },
         {}, 200, 100},
        {"grey, deflate", [&](Page& p) { as(grey)(p); p.compression = COMPRESSION_ADOBE_DEFLATE; }, {}, 204, 196},
        {"grey in tiles", [&](Page& p) { as(grey)(p); p.compression = COMPRESSION_NONE; p.tileSize = 16; }, {}, 204, 196},
        {"colour, LZW", [&](Page& p) { as(colour)(p); p.compression = COMPRESSION_LZW; p.rowsPerStrip = 4; }, {}, 204, 196},
    };
    // clang-format on
    testsupport::TempDir dir;
    // Every case rewrites the same layout.tif and loads its page 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.visual = text;
        c.adjust(page);
        const std::string path = dir / "layout.tif";
        WriteTiff(path, {page}, c.file);
        TImageEnIO io = LoadPage(path, 0);
        ASSERT_FALSE(io.Aborting()) << io.LastError();
        EXPECT_TRUE(SamePixels(io.IEBitmap(), page.visual));
        EXPECT_EQ(io.Params().DpiX, c.dpiX);
        EXPECT_EQ(io.Params().DpiY, c.dpiY);
    }
}

TEST(TiffLoading, EveryOrientationShowsThePageUprightWithResolutionsOnTheRightAxes) {
    const Bitmap visual = TextLikeBitmap(45, 29, 11, 0.3);
    Bitmap greyVisual = BlankBitmap(5, 3, PixelFormat::Gray8);
    for (size_t i = 0; i < greyVisual.pixels.size(); ++i) greyVisual.pixels[i] = static_cast<uint8_t>(i * 16);
    testsupport::TempDir dir;
    for (const Bitmap* source : {&visual, static_cast<const Bitmap*>(&greyVisual)}) {
        // All eight TIFF orientations for a 1-bit page and a grey one; the grey page is stored
        // uncompressed, since the default G4 only holds 1-bit pixels.
        for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE("orientation " + std::to_string(orientation));
            Page page;
            page.visual = *source;
            page.orientation = orientation;
            // Only the vertical resolution differs from 204, so a swap of the two shows in the
            // checks below.
            page.yResolution = 98;
            if (source->format != PixelFormat::Bilevel) page.compression = COMPRESSION_NONE;
            WriteTiff(dir / "o.tif", {page});
            TImageEnIO io = LoadPage(dir / "o.tif", 0);
            ASSERT_FALSE(io.Aborting()) << io.LastError();
            EXPECT_TRUE(SamePixels(io.IEBitmap(), *source));
            // XResolution belongs to the stored rows, which run down the page for 5-8.
            EXPECT_EQ(io.Params().DpiX, orientation >= 5 ? 98 : 204);
            EXPECT_EQ(io.Params().DpiY, orientation >= 5 ? 204 : 98);
        }
    }
}

TEST(TiffLoading, OrientationSixStoresTheTopLeftCornerAtTheEndOfTheFirstColumn) {
    // Pins the fixture's own reading of the tag, so both sides cannot share one mistake.
    Page page;
    page.visual = BlankBitmap(3, 2, PixelFormat::Bilevel);
    SetBlack(page.visual, 0, 0);
    page.orientation = ORIENTATION_RIGHTTOP;
    page.compression = COMPRESSION_NONE;
    testsupport::TempDir dir;
    WriteTiff(dir / "six.tif", {page});

    // Reads the stored file with libtiff directly: a 3 × 2 visual page stored at orientation 6
    // must be 2 columns by 3 rows.
    TIFF* tif = TIFFOpen((dir / "six.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 3u);
    std::vector<uint8_t> stored;
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t line[8] = {};
        // TIFFReadScanline returns 1 on success.
        ASSERT_EQ(TIFFReadScanline(tif, line, row, 0), 1);
        // Keeps the first two pixels of each stored row, most significant bits first; only the
        // last stored row may have its first pixel set.
        stored.push_back(line[0] & 0xC0);
    }
    TIFFClose(tif);
    EXPECT_EQ(stored, (std::vector<uint8_t>{0x00, 0x00, 0x80}));
}

TEST(TiffLoading, MemoryAndFileGiveTheSamePage) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteNamedFixture("fax-g4", dir / "f.tif", 2));
    const std::string bytes = ReadBytes(dir / "f.tif");
    TImageEnIO fromFile = LoadPage(dir / "f.tif", 1);
    TImageEnIO fromMemory;
    fromMemory.Params().ImageIndex = 1;
    // The same bytes loaded from memory must give the same page count and the same pixels for page
    // 1.
    fromMemory.LoadFromMemoryTIFF(bytes.data(), bytes.size());
    ASSERT_FALSE(fromMemory.Aborting()) << fromMemory.LastError();
    EXPECT_EQ(fromMemory.Params().ImageCount, 2);
    EXPECT_TRUE(SamePixels(fromMemory.IEBitmap(), fromFile.IEBitmap()));
}

struct BadFileCase {
    const char* name;
    std::function<std::string(const testsupport::TempDir&)> make;  // returns the path
};

TEST(TiffLoading, BadFilesAreRefusedWholeWithoutAWordOnStderr) {
    // fixture(kind) builds a case that writes the named bad fixture and returns its path.
    auto fixture = [](const char* kind) {
        return [kind](const testsupport::TempDir& dir) {
            const std::string path = dir / (std::string(kind) + ".tif");
            WriteNamedFixture(kind, path, 2);
            return path;
        };
    };
    // cutTo(n) keeps the first n bytes of a good one-page G4 file: 8 bytes is exactly a classic
    // TIFF header, 3 is less than one, and 0 leaves the file empty.
    auto cutTo = [](uint64_t bytes) {
        return [bytes](const testsupport::TempDir& dir) {
            const std::string path = dir / "cut.tif";
            WriteNamedFixture("fax-g4", path, 1);
            TruncateFile(path, bytes);
            return path;
        };
    };
    const std::vector<BadFileCase> cases = {
        {"multi-page file cut in half", fixture("truncated")},
        {"G4 data overwritten", fixture("damaged")},
        {"G3 data overwritten",
         [](const testsupport::TempDir& dir) {
             const std::string path = dir / "g3.tif";
             WriteNamedFixture("fax-g3", path, 1);
             DamageImageData(path);
             return path;
         }},
        {"G4 strip cut short (as in a file whose directory comes first)",
         [](const testsupport::TempDir& dir) {
             const std::string path = dir / "short.tif";
             WriteTiff(path, {FaxPage(2287, 196, 1)});
             // Declares a strip of only 4000 bytes, less than the page's G4 data, so decoding runs
             // out mid-page.
             PatchField(path, TIFFTAG_STRIPBYTECOUNTS, 4000);
             return path;
         }},
        {"header only", cutTo(8)},
        {"three bytes", cutTo(3)},
        {"empty file", cutTo(0)},
        {"not a TIFF", fixture("not-tiff")},
        {"absurd page height",
         [](const testsupport::TempDir& dir) {
             Page page;
             page.visual = BlankBitmap(16, 16, PixelFormat::Bilevel);
             page.compression = COMPRESSION_NONE;
             WriteTiff(dir / "tall.tif", {page});
             // Claims 0x7FFFFFFF rows while only 16 rows of data follow.
             PatchField(dir / "tall.tif", TIFFTAG_IMAGELENGTH, 0x7FFFFFFF);
             return dir / "tall.tif";
         }},
        {"missing file", [](const testsupport::TempDir& dir) { return dir / "absent.tif"; }},
        {"a folder", [](const testsupport::TempDir& dir) { return dir.Path(); }},
        {"a FIFO nobody writes to",
         [](const testsupport::TempDir& dir) {
             ::mkfifo((dir / "fifo.tif").c_str(), 0600);
             // Opening a FIFO for reading blocks until a writer appears, so the loader has to
             // refuse it without waiting.
             return dir / "fifo.tif";
         }},
    };
    testsupport::TempDir dir;
    // A good page is loaded before each bad one, so a failed load has a page to wipe.
    ASSERT_TRUE(WriteNamedFixture("fax-g4", dir / "good.tif", 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(dir);
        TImageEnIO io;
        io.LoadFromFileTIFF(dir / "good.tif");  // a page from before must not survive a failed load
        ASSERT_FALSE(io.Aborting());
        // libtiff's default handlers print warnings and errors to stderr; a failure may be
        // reported only through Aborting and LastError.
        const std::string err = CapturedStderr([&] { io.LoadFromFileTIFF(path); });
        EXPECT_TRUE(io.Aborting());
        EXPECT_TRUE(io.IEBitmap().IsEmpty());
        EXPECT_FALSE(io.LastError().empty());
        // Even after a failure the resolutions stay positive, so later sizing never divides by
        // zero.
        EXPECT_GT(io.Params().DpiX, 0);
        EXPECT_GT(io.Params().DpiY, 0);
        EXPECT_EQ(err, "");

        struct stat info {};
        // Missing files, folders and FIFOs have no bytes to read, so only regular files are loaded
        // again from memory.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const std::string bytes = ReadBytes(path);
        TImageEnIO fromMemory;
        // The in-memory load of the same bytes must fail in the same quiet way.
        const std::string memErr = CapturedStderr([&] { fromMemory.LoadFromMemoryTIFF(bytes.data(), bytes.size()); });
        EXPECT_TRUE(fromMemory.Aborting());
        EXPECT_TRUE(fromMemory.IEBitmap().IsEmpty());
        EXPECT_EQ(memErr, "");
    }
}

TEST(TiffLoading, PageIndexOutsideTheFileIsRefusedButThePagesAreCounted) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteNamedFixture("fax-g4-normal", dir / "f.tif", 3));
    // 3 is one past the last of three pages, and −1 and 1000 lie further out; each is refused, yet
    // ImageCount still reports 3.
    for (int index : {3, -1, 1000}) {
        SCOPED_TRACE(index);
        TImageEnIO io = LoadPage(dir / "f.tif", index);
        EXPECT_TRUE(io.Aborting());
        EXPECT_TRUE(io.IEBitmap().IsEmpty());
        EXPECT_EQ(io.Params().ImageCount, 3);
    }
}

TEST(TiffLoading, ResolutionsThatGiveNoPrintablePageAreRefused) {
    // A page whose square-pixelled height comes to less than a row, or to more than any page, must
    // fail with "no printable page" in the message; square resolutions, however odd, need no
    // resampling.
    const struct {
        float xDpi, yDpi;
        bool printable;
    } cases[] = {
        {1, 100000, false},  // squeezed to less than a row
        {100000, 1, false},  // stretched beyond any page
        {204, 98, true},     // fax normal resolution
        {1, 1, true},        // odd but square: nothing to resample
        {100, 1, true},      // 100 times taller, still a page
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.xDpi) + " x " + std::to_string(c.yDpi));
        Page page = FaxPage(200, 196, 7);
        page.xResolution = c.xDpi;
        page.yResolution = c.yDpi;
        WriteTiff(dir / "r.tif", {page});
        TImageEnIO io = LoadPage(dir / "r.tif", 0);
        // Printable cases must load and unprintable ones must fail; LastError is printed either
        // way to explain a mismatch.
        EXPECT_EQ(io.Aborting(), !c.printable) << io.LastError();
        if (!c.printable) {
            EXPECT_NE(io.LastError().find("no printable page"), std::string::npos) << io.LastError();
        }
    }
}

TEST(TiffLoading, PageLargerThanTheMemoryBoundIsRefused) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteNamedFixture("colour", dir / "c.tif", 1));  // 850 x 1100 x 3 bytes
    TImageEnIO io;
    // 850 · 1100 · 3 = 2,805,000 bytes, over this 1,000,000-byte bound, so the load must fail and
    // name memory.
    io.SetMaxBitmapBytes(1000 * 1000);
    io.LoadFromFileTIFF(dir / "c.tif");
    EXPECT_TRUE(io.Aborting());
    EXPECT_NE(io.LastError().find("memory"), std::string::npos) << io.LastError();
    // With the bound raised to 3,000,000 the same object loads the page, so an earlier refusal
    // does not block later loads.
    io.SetMaxBitmapBytes(3 * 1000 * 1000);
    io.LoadFromFileTIFF(dir / "c.tif");
    EXPECT_FALSE(io.Aborting()) << io.LastError();
}

TEST(TiffLoading, WorkersLoadAndRenderAtTheSameTimeWithoutSharingErrors) {
    // Each job run has its own worker thread; libtiff's error reporting
    // must stay per file, so one worker's broken file never fails another's.
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteNamedFixture("fax-g4-normal", dir / "good.tif", 2));
    ASSERT_TRUE(WriteNamedFixture("damaged", dir / "bad.tif", 1));
    TImageEnIO reference = LoadPage(dir / "good.tif", 1);
    ASSERT_FALSE(reference.Aborting());

    constexpr int kWorkers = 4;
    // One counter per worker; each thread writes only its own element, so the counters need no
    // lock.
    std::vector<int> mismatches(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < 5; ++round) {
                // Parity of w + round alternates per round and between neighbouring workers, so in
                // every round two workers load the damaged file while two load the good one.
                const bool good = (w + round) % 2 == 0;
                TImageEnIO io = LoadPage(dir / (good ? "good.tif" : "bad.tif"), good ? 1 : 0);
                // Counts a good page that failed to load and a bad one that loaded.
                if (io.Aborting() == good) ++mismatches[static_cast<size_t>(w)];
                if (!good) continue;
                if (!SamePixels(io.IEBitmap(), reference.IEBitmap())) ++mismatches[static_cast<size_t>(w)];
                PageCanvas canvas(PageGeometry{});
                // Good pages also go through printing, so PDF making runs while other workers'
                // loads are failing.
                io.PrintImage(canvas);
                if (canvas.RenderPdf().find("/CCITTFaxDecode") == std::string::npos)
                    ++mismatches[static_cast<size_t>(w)];
            }
        });
    }
    for (auto& t : workers) t.join();
    // Every worker must finish with no mismatches.
    EXPECT_EQ(mismatches, std::vector<int>(kWorkers, 0));
}

}  // namespace
