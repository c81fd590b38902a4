// The printed page as a PDF: one page of the right size, fax pixels as
// CCITT G4, photos deflated, and everything where it was placed (checked by
// rendering with poppler).

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageCanvas.h"
#include "pdf_render.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "tiff_fixtures.h"

using namespace tifffixtures;

using pdfrender::Raster;
using pdfrender::Render;
using pdfrender::RequireTool;

namespace {

// Writes the PDF to page.pdf in the temp folder, replacing any earlier one, and returns what
// pdfinfo printed; a non-zero exit is a non-fatal failure, so the caller still gets the output.
std::string PdfInfo(const testsupport::TempDir& dir, const std::string& pdf) {
    testsupport::WriteFile(dir / "page.pdf", pdf);
    const auto r = testsupport::RunProgram({"pdfinfo", dir / "page.pdf"});
    EXPECT_EQ(r.exitCode, 0) << "pdfinfo failed: " << r.err;
    return r.out;
}

// A field of pdfinfo's output, without the padding.
std::string InfoField(const std::string& info, const std::string& name) {
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) != 0) continue;
        // Starts just past the colon and skips the padding, so "Pages:          1" gives "1"; a
        // field with nothing after the colon gives an empty string.
        const size_t start = line.find_first_not_of(' ', name.size() + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    // A missing field returns a text that no real value equals, so the EXPECT_EQ that uses it
    // fails and prints the field name.
    return "<no " + name + ">";
}

// The page point (x, y) in pt as a pixel of a raster rendered at dpi.
int Sample(const Raster& r, double xPt, double yPt, int dpi, int channel = 0) {
    // Points become pixels at dpi / 72 per point, truncated toward zero: at 36 dpi the point (300,
    // 4) is pixel (150, 2).
    return r.At(static_cast<int>(xPt * dpi / 72.0), static_cast<int>(yPt * dpi / 72.0), channel);
}

void FillBlack(Bitmap& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) SetBlack(b, x, y);
}

TEST(PagePdf, FaxPageIsOnePageOfTheGivenSizeWithItsPixelsAsG4WhereTheyWerePlaced) {
    if (!RequireTool("pdfinfo") || !RequireTool("pdftoppm")) return;
    testsupport::TempDir dir;
    Bitmap fax = TextLikeBitmap(1728, 2380, 2);
    // The blocks sit in opposite corners: the left half by the top quarter (864 = 1728 / 2, 595 =
    // 2380 / 4), and from 3/4 across and 3/4 down (1296, 1785) to the end, so a flip either way
    // moves black onto text.
    FillBlack(fax, 0, 0, 864, 595);          // top-left block
    FillBlack(fax, 1296, 1785, 1728, 2380);  // bottom-right block
    // Clears one bit per pixel, with the leftmost pixel in the most significant bit and byte x / 8
    // of row y holding it, which turns x 600..1099, y 700..1679 white.
    for (int y = 700; y < 1680; ++y)
        for (int x = 600; x < 1100; ++x) fax.pixels[static_cast<size_t>(y * fax.stride + x / 8)] &= ~(0x80 >> (x % 8));

    PageCanvas canvas(PageGeometry{});
    // The A4 fit-to-page placement of a 1728 × 2380, 204 dpi page: 11 pt of paper above and below,
    // since 11 + 819.89 + 11 = 841.89.
    const double top = 11.0, height = 819.89, width = 595.28;
    canvas.DrawBitmap(fax, 0, top, width, height);
    const std::string pdf = canvas.RenderPdf();

    const std::string info = PdfInfo(dir, pdf);
    EXPECT_EQ(InfoField(info, "Pages"), "1");
    EXPECT_EQ(InfoField(info, "Page size"), "595.28 x 841.89 pts (A4)");
    EXPECT_NE(pdf.find("/CCITTFaxDecode"), std::string::npos);
    // Stored raw, the 1-bit pixels alone would take 1728 × 2380 / 8 = 514,080 bytes, so this bound
    // holds only if they are compressed.
    EXPECT_LT(pdf.size(), size_t{200000});

    const int dpi = 36;
    const Raster r = Render(dir, pdf, dpi, false);
    // Uses the same scale as the placement: (432, 297) becomes (148.82, 113.31) pt, which is
    // raster pixel (74, 56) at 36 dpi.
    auto at = [&](int px, int py) {  // an image pixel, through the placement
        return Sample(r, px * width / 1728, top + py * height / 2380, dpi);
    };
    EXPECT_LT(at(432, 297), 64);             // inside the top-left block
    EXPECT_LT(at(1512, 2082), 64);           // inside the bottom-right block
    EXPECT_GT(at(850, 1190), 192);           // cleared middle
    // Text-like content is not solid black; a left-right mirror would put the top-left block here
    // and read 0.
    EXPECT_GT(at(1500, 100), 0);             // top-right is text, not the block: not mirrored
    EXPECT_GT(Sample(r, 300, 4, dpi), 192);  // above the image: paper
}

TEST(PagePdf, SmallBitmapScaledUpKeepsEveryPixelInPlace) {
    if (!RequireTool("pdftoppm")) return;
    testsupport::TempDir dir;
    // Asymmetric rows, so any flip or transpose of the 13 × 3 bitmap changes which samples are
    // black.
    const std::vector<std::string> rows = {"##...........", "#...........#", "#.....#......"};
    Bitmap small = BlankBitmap(13, 3, PixelFormat::Bilevel);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') SetBlack(small, x, y);
    PageGeometry letter;
    letter.widthPt = 612;
    letter.heightPt = 792;
    PageCanvas canvas(letter);
    const double cell = 40;
    canvas.DrawBitmap(small, 46, 100, 13 * cell, 3 * cell);
    const std::string pdf = canvas.RenderPdf();
    const Raster r = Render(dir, pdf, 18, false);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 13; ++x) {
            // Samples the centre of cell (x, y): for (0, 0) that is (66, 120) pt, raster pixel
            // (16, 30), five pixels inside a 10-pixel cell at 18 dpi.
            const int v = Sample(r, 46 + (x + 0.5) * cell, 100 + (y + 0.5) * cell, 18);
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') {
                EXPECT_LT(v, 64) << x << "," << y;
            } else {
                EXPECT_GT(v, 192) << x << "," << y;
            }
        }
    }
}

TEST(PagePdf, PageLongerThanCairosSurfacesIsThinnedNotRefused) {
    if (!RequireTool("pdftoppm")) return;
    testsupport::TempDir dir;
    Bitmap roll = BlankBitmap(40, 40000, PixelFormat::Bilevel);  // a long fax roll, on its side below
    for (int y = 0; y < 20000; ++y)
        for (int x = 0; x < 40; ++x) SetBlack(roll, x, y);
    PageCanvas canvas(PageGeometry{});
    // 40000 rows squeezed into 800 pt is 50 rows per point, yet the page must still be made, with
    // the image still G4-encoded.
    canvas.DrawBitmap(roll, 100, 0, 20, 800);
    const std::string pdf = canvas.RenderPdf();
    EXPECT_NE(pdf.find("/CCITTFaxDecode"), std::string::npos);
    const Raster r = Render(dir, pdf, 36, false);
    // y = 200 pt falls near row 10000 and y = 600 pt near row 30000, each well inside its half.
    EXPECT_LT(Sample(r, 110, 200, 36), 64);   // upper half black
    EXPECT_GT(Sample(r, 110, 600, 36), 192);  // lower half white
}

TEST(PagePdf, GreyAndColourPagesAreDeflatedAndKeepTheirTones) {
    if (!RequireTool("pdftoppm")) return;
    testsupport::TempDir dir;
    Bitmap grey = BlankBitmap(100, 100, PixelFormat::Gray8);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) grey.pixels[static_cast<size_t>(y * grey.stride + x)] = 128;
    Bitmap colour = BlankBitmap(100, 100, PixelFormat::Rgb24);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x) {
            uint8_t* p = &colour.pixels[static_cast<size_t>(y * colour.stride + 3 * x)];
            p[0] = 255, p[1] = 0, p[2] = 0;
        }
    PageCanvas canvas(PageGeometry{});
    // The grey image covers 100..300 pt both ways, so its grey half is y 100..200; the colour
    // image covers x 300..500, y 400..600, red in x 300..400.
    canvas.DrawBitmap(grey, 100, 100, 200, 200);
    canvas.DrawBitmap(colour, 300, 400, 200, 200);
    const std::string pdf = canvas.RenderPdf();
    EXPECT_EQ(pdf.find("/CCITTFaxDecode"), std::string::npos);
    EXPECT_NE(pdf.find("/FlateDecode"), std::string::npos);

    const Raster r = Render(dir, pdf, 36, true);
    EXPECT_NEAR(Sample(r, 200, 150, 36, 1), 128, 8);  // grey half
    EXPECT_GT(Sample(r, 200, 250, 36, 1), 240);       // white half
    EXPECT_GT(Sample(r, 350, 500, 36, 0), 240);       // red half: red
    // Red has no green: a value near 0 here tells red from white, whose green would be above 240.
    EXPECT_LT(Sample(r, 350, 500, 36, 1), 16);
    EXPECT_GT(Sample(r, 450, 500, 36, 1), 240);  // white half
}

TEST(PagePdf, EmptyCanvasStillMakesOnePage) {
    if (!RequireTool("pdfinfo")) return;
    testsupport::TempDir dir;
    PageGeometry letter;
    letter.widthPt = 612;
    letter.heightPt = 792;
    PageCanvas canvas(letter);
    EXPECT_FALSE(canvas.HasContent());
    const std::string info = PdfInfo(dir, canvas.RenderPdf());
    EXPECT_EQ(InfoField(info, "Pages"), "1");
    EXPECT_EQ(InfoField(info, "Page size"), "612 x 792 pts (letter)");
}

TEST(PagePdf, RefusesBitmapsAndPagesThatCannotBeDrawn) {
    PageCanvas canvas(PageGeometry{});
    Bitmap page = BlankBitmap(10, 10, PixelFormat::Bilevel);
    EXPECT_THROW(canvas.DrawBitmap(Bitmap{}, 0, 0, 10, 10), std::invalid_argument);
    EXPECT_THROW(canvas.DrawBitmap(page, 0, 0, 0, 10), std::invalid_argument);
    EXPECT_THROW(canvas.DrawBitmap(page, NAN, 0, 10, 10), std::invalid_argument);
    // The copy keeps the 10-row buffer but claims 1000 rows, so drawing it as given would read
    // past the buffer.
    Bitmap lying = page;
    lying.height = 1000;  // buffer holds only 10 rows
    EXPECT_THROW(canvas.DrawBitmap(lying, 0, 0, 10, 10), std::invalid_argument);
    EXPECT_FALSE(canvas.HasContent());

    PageGeometry none;
    none.widthPt = 0;
    // A zero-width page must make this statement throw runtime_error, whether the constructor or
    // RenderPdf throws it.
    EXPECT_THROW(PageCanvas(none).RenderPdf(), std::runtime_error);
}

}  // namespace
