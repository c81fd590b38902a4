// A G4 fax page goes into the printed PDF as its file's own data, scaled by
// the PDF to square pixels: rendered at a printer's resolution it must be
// the very page the file holds, whatever fill order and photometric
// interpretation fax software wrote it with. Pages that need other handling
// keep being encoded afresh and still come out the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "PageCanvas.h"
#include "PagePreparation.h"
#include "TestSupport.h"
#include "pdf_render.h"
#include "tiff_fixtures.h"

using namespace tifffixtures;

namespace {

// A printer's page: A4 with the margins of a PostScript queue.
PageGeometry PrinterPage() {
    PageGeometry page;
    page.marginLeftPt = page.marginTopPt = page.marginRightPt = page.marginBottomPt = 12;
    return page;
}

struct PrintedPage {
    Bitmap decoded;  // the page as loaded, before it was readied for printing
    bool passedThrough = false;
    std::string g4;  // the file's data the bitmap carried, if it did
    PlacedBitmap placed;
    std::string pdf;
};

// The worker's way from file to PDF.
PrintedPage PrintFirstPage(const std::string& path) {
    PrintedPage printed;
    TImageEnIO io;
    TImageEnProc proc;
    io.LoadFromFileTIFF(path);
    EXPECT_FALSE(io.Aborting()) << io.LastError();
    printed.decoded = io.IEBitmap();
    imaging::PreparePageForPrinting(io, proc);
    if (const auto& g4 = io.IEBitmap().g4Source) {
        printed.passedThrough = true;
        printed.g4.assign(g4->bytes.begin(), g4->bytes.end());
    }
    PageCanvas canvas(PrinterPage());
    io.PrintImage(canvas);
    printed.placed = canvas.Placements().at(0);
    printed.pdf = canvas.RenderPdf();
    return printed;
}

struct Mismatch {
    long pixels = 0;  // rendered pixels inside the placed image
    long wrong = 0;   // of those, pixels no neighbouring source pixel explains
};

// Compares the rendering with the decoded page scaled onto the same place by
// nearest neighbour. Edges may fall a pixel apart between two scalers, so a
// rendered pixel counts as wrong only when no source pixel within one
// rendered pixel around it has its colour.
Mismatch Compare(const pdfrender::Raster& raster, int dpi, const Bitmap& page, const PlacedBitmap& placed) {
    const double pxPerPt = dpi / 72.0;
    const int x0 = static_cast<int>(std::ceil(placed.xPt * pxPerPt)) + 1;
    const int y0 = static_cast<int>(std::ceil(placed.yPt * pxPerPt)) + 1;
    const int x1 = static_cast<int>((placed.xPt + placed.widthPt) * pxPerPt) - 1;
    const int y1 = static_cast<int>((placed.yPt + placed.heightPt) * pxPerPt) - 1;
    const auto sourceBlack = [&](double x, double y) {
        const int sx =
            std::clamp(static_cast<int>((x / pxPerPt - placed.xPt) / placed.widthPt * page.width), 0, page.width - 1);
        const int sy = std::clamp(static_cast<int>((y / pxPerPt - placed.yPt) / placed.heightPt * page.height), 0,
                                  page.height - 1);
        return IsBlack(page, sx, sy);
    };
    Mismatch result;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            ++result.pixels;
            const bool black = raster.At(x, y) < 128;
            bool explained = false;
            for (int dy = -1; dy <= 1 && !explained; ++dy) {
                for (int dx = -1; dx <= 1 && !explained; ++dx) {
                    explained = sourceBlack(x + 0.5 + dx, y + 0.5 + dy) == black;
                }
            }
            if (!explained) ++result.wrong;
        }
    }
    return result;
}

struct FaxCase {
    const char* name;
    int width;
    int height;
    float yResolution;
    uint16_t fillOrder;
    bool blackIsZero;
    uint32_t rowsPerStrip;  // 0: one strip
    bool passedThrough;
};

TEST(FaxPassThrough, PrintedPageIsTheFilesPageAtThePrintersResolution) {
    if (!pdfrender::RequireTool("pdftoppm")) return;
    const std::vector<FaxCase> cases = {
        {"fine", 1728, 2287, 196, FILLORDER_MSB2LSB, false, 0, true},
        {"normal", 1728, 1143, 98, FILLORDER_MSB2LSB, false, 0, true},
        {"fine, FillOrder 2", 1728, 2287, 196, FILLORDER_LSB2MSB, false, 0, true},
        {"normal, MinIsBlack", 1728, 1143, 98, FILLORDER_MSB2LSB, true, 0, true},
        {"normal, odd width, FillOrder 2, MinIsBlack", 1725, 1143, 98, FILLORDER_LSB2MSB, true, 0, true},
        {"fine, odd width", 1003, 1500, 196, FILLORDER_MSB2LSB, false, 0, true},
        {"normal in many strips: encoded afresh", 1728, 1143, 98, FILLORDER_LSB2MSB, true, 100, false},
    };
    constexpr int kPrinterDpi = 300;
    testsupport::TempDir dir("qvx-passthrough");
    unsigned seed = 1;
    for (const FaxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.visual = TextLikeBitmap(c.width, c.height, seed++, c.yResolution / 196.0);
        page.yResolution = c.yResolution;
        page.fillOrder = c.fillOrder;
        page.blackIsZero = c.blackIsZero;
        page.rowsPerStrip = c.rowsPerStrip;
        const std::string path = dir / "fax.tif";
        WriteTiff(path, {page});

        const PrintedPage printed = PrintFirstPage(path);
        ASSERT_EQ(printed.passedThrough, c.passedThrough);
        if (c.passedThrough) {
            EXPECT_NE(printed.pdf.find(printed.g4), std::string::npos) << "the file's G4 data is not in the PDF";
            EXPECT_EQ(printed.placed.pixelHeight, c.height) << "rows were stretched";
        }
        // Square pixels on paper: the placed page has the file's proportions.
        const double inchesWide = c.width / 204.0;
        const double inchesHigh = c.height / c.yResolution;
        EXPECT_NEAR(printed.placed.heightPt / printed.placed.widthPt, inchesHigh / inchesWide, 0.002);

        const pdfrender::Raster raster = pdfrender::Render(dir, printed.pdf, kPrinterDpi, false);
        const Mismatch m = Compare(raster, kPrinterDpi, printed.decoded, printed.placed);
        ASSERT_GT(m.pixels, 1000000);
        EXPECT_LE(m.wrong, m.pixels / 1000) << m.wrong << " of " << m.pixels << " pixels differ";
    }
}

TEST(FaxPassThrough, OnlyUprightSingleStripG4PagesCarryTheirData) {
    struct Case {
        const char* name;
        void (*adjust)(Page&);
        bool carries;
    };
    const std::vector<Case> cases = {
        {"G4, one strip", [](Page&) {}, true},
        {"G4 stored upside down", [](Page& p) { p.orientation = ORIENTATION_BOTRIGHT; }, false},
        {"G4 in tiles", [](Page& p) { p.tileSize = 256; }, false},
        {"G3 2-D",
         [](Page& p) {
             p.compression = COMPRESSION_CCITTFAX3;
             p.group3Options = 1;
         },
         false},
        {"uncompressed 1-bit", [](Page& p) { p.compression = COMPRESSION_NONE; }, false},
    };
    testsupport::TempDir dir("qvx-passthrough");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page = FaxPage(600, 196, 3);
        c.adjust(page);
        WriteTiff(dir / "page.tif", {page});
        TImageEnIO io;
        io.LoadFromFileTIFF(dir / "page.tif");
        ASSERT_FALSE(io.Aborting()) << io.LastError();
        EXPECT_EQ(io.IEBitmap().g4Source != nullptr, c.carries);
    }

    // A page that has to be turned is drawn from new pixels.
    Page landscape;
    landscape.visual = TextLikeBitmap(2000, 800, 4);
    WriteTiff(dir / "landscape.tif", {landscape});
    TImageEnIO io;
    TImageEnProc proc;
    io.LoadFromFileTIFF(dir / "landscape.tif");
    ASSERT_NE(io.IEBitmap().g4Source, nullptr);
    imaging::PreparePageForPrinting(io, proc);
    EXPECT_EQ(io.IEBitmap().height, 2000);
    EXPECT_EQ(io.IEBitmap().g4Source, nullptr);
}

// The data a PDF would carry is only taken from a page that decoded without
// a fault, in every layout fax software writes.
TEST(FaxPassThrough, DamagedOrCutG4PagesAreStillRefused) {
    const struct {
        const char* name;
        void (*spoil)(const std::string&);
    } damages[] = {
        {"data overwritten", [](const std::string& path) { DamageImageData(path); }},
        {"strip cut short", [](const std::string& path) { PatchField(path, TIFFTAG_STRIPBYTECOUNTS, 4000); }},
    };
    testsupport::TempDir dir("qvx-passthrough");
    for (const auto& damage : damages) {
        for (const uint16_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
            for (const bool blackIsZero : {false, true}) {
                SCOPED_TRACE(std::string(damage.name) + (fillOrder == FILLORDER_LSB2MSB ? ", FillOrder 2" : "") +
                             (blackIsZero ? ", MinIsBlack" : ""));
                Page page = FaxPage(1143, 98, 5);
                page.fillOrder = fillOrder;
                page.blackIsZero = blackIsZero;
                const std::string path = dir / "bad.tif";
                WriteTiff(path, {page});
                damage.spoil(path);
                TImageEnIO io;
                io.LoadFromFileTIFF(path);
                EXPECT_TRUE(io.Aborting());
                EXPECT_TRUE(io.IEBitmap().IsEmpty());
                EXPECT_EQ(io.IEBitmap().g4Source, nullptr);
            }
        }
    }
}

}  // namespace
