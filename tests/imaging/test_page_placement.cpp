// Fitting a page into the printable area: aspect from the page's own
// resolution, centred, and the other sizing modes.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ImageEnIO.h"
#include "PagePlacement.h"
#include "tiff_fixtures.h"

namespace {

// Builds a page in points, with margins given in left, top, right, bottom order and none by
// default.
PageGeometry Page(double w, double h, double left = 0, double top = 0, double right = 0, double bottom = 0) {
    PageGeometry g;
    g.widthPt = w;
    g.heightPt = h;
    g.marginLeftPt = left;
    g.marginTopPt = top;
    g.marginRightPt = right;
    g.marginBottomPt = bottom;
    return g;
}

// One fit-to-page case: the page, the image's pixel size and resolution, and the rectangle
// expected in points.
struct FitCase {
    const char* name;
    PageGeometry page;
    int width, height, dpiX, dpiY;
    PlacementRect expected;
};

TEST(PagePlacement, FitToPageKeepsThePhysicalAspectAndCentres) {
    // Printable-area case: the area is 560 × 740 pt at (10, 20); 300 × 200 pixels at 100 dpi are
    // 216 × 144 pt, the width limits them to 560 × 373.33, and y = 20 + (740 − 373.33) / 2 =
    // 203.33.
    const std::vector<FitCase> cases = {
        // 1728 x 2380 at 204 dpi: 609.88 x 840.00 pt; the A4 width limits it.
        {"fax on A4", Page(595.28, 841.89), 1728, 2380, 204, 204, {0, 11.0, 595.28, 819.89}},
        // Same page before normalising: 98 dpi rows make it twice as tall on paper.
        {"fax normal on A4", Page(595.28, 841.89), 1728, 1145, 204, 98, {0, 10.4, 595.28, 821.08}},
        {"height limits", Page(600, 400), 100, 100, 100, 100, {100, 0, 400, 400}},
        {"printable area", Page(600, 800, 10, 20, 30, 40), 300, 200, 100, 100, {10, 203.33, 560, 373.33}},
        {"small image grows", Page(200, 200), 10, 20, 300, 300, {50, 0, 100, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The four zeros are the extra margins, so only the page's own margins bound the area.
        const PlacementRect r = PlaceImage(c.page, c.width, c.height, c.dpiX, c.dpiY, 0, 0, 0, 0, ievpCENTER,
                                           iehpCENTER, iesFITTOPAGE, 0, 0);
        EXPECT_NEAR(r.xPt, c.expected.xPt, 0.01);
        EXPECT_NEAR(r.yPt, c.expected.yPt, 0.01);
        EXPECT_NEAR(r.widthPt, c.expected.widthPt, 0.01);
        EXPECT_NEAR(r.heightPt, c.expected.heightPt, 0.01);
    }
}

TEST(PagePlacement, OtherSizesAndAlignments) {
    const PageGeometry page = Page(600, 800, 0, 0, 0, 0);
    struct Case {
        TIESize size;
        TIEVerticalPos v;
        TIEHorizontalPos h;
        double specialWidth, specialHeight;
        PlacementRect expected;
    };
    // 144 x 72 pixels at 72 dpi: 2 x 1 inch.
    const std::vector<Case> cases = {
        {iesNORMAL, ievpTOP, iehpLEFT, 0, 0, {0, 0, 144, 72}},
        {iesNORMAL, ievpBOTTOM, iehpRIGHT, 0, 0, {456, 728, 144, 72}},
        {iesFITTOPAGESTRETCH, ievpCENTER, iehpCENTER, 0, 0, {0, 0, 600, 800}},
        {iesSPECIFIEDSIZE, ievpTOP, iehpLEFT, 4, 1, {0, 0, 288, 72}},
        {iesSPECIFIEDSIZE, ievpTOP, iehpLEFT, 4, 0, {0, 0, 288, 144}},
    };
    // 144 × 72 pixels at 72 dpi are 144 × 72 pt, so NORMAL places them unscaled; bottom-right then
    // gives x = 600 − 144 = 456, y = 800 − 72 = 728.
    for (const auto& c : cases) {
        // For SPECIFIEDSIZE the special sizes are inches: 4 × 1 gives 288 × 72 pt, and a zero
        // height follows the image's 2:1 aspect, giving 288 × 144.
        const PlacementRect r =
            PlaceImage(page, 144, 72, 72, 72, 0, 0, 0, 0, c.v, c.h, c.size, c.specialWidth, c.specialHeight);
        EXPECT_NEAR(r.xPt, c.expected.xPt, 1e-9);
        EXPECT_NEAR(r.yPt, c.expected.yPt, 1e-9);
        EXPECT_NEAR(r.widthPt, c.expected.widthPt, 1e-9);
        EXPECT_NEAR(r.heightPt, c.expected.heightPt, 1e-9);
    }
    // Extra margins are inches inside the printable area.
    const PlacementRect inset =
        PlaceImage(page, 144, 72, 72, 72, 1, 0.5, 1, 0.5, ievpTOP, iehpLEFT, iesFITTOPAGESTRETCH, 0, 0);
    EXPECT_NEAR(inset.xPt, 72, 1e-9);
    EXPECT_NEAR(inset.yPt, 36, 1e-9);
    EXPECT_NEAR(inset.widthPt, 456, 1e-9);
    EXPECT_NEAR(inset.heightPt, 728, 1e-9);
}

TEST(PagePlacement, RefusesAnAreaOrImageWithoutSize) {
    // Margins of 60 + 60 pt on a page 100 pt wide leave no printable width.
    EXPECT_THROW(PlaceImage(Page(100, 100, 60, 0, 60, 0), 10, 10, 72, 72, 0, 0, 0, 0, ievpCENTER, iehpCENTER,
                            iesFITTOPAGE, 0, 0),
                 std::invalid_argument);
    // A zero horizontal resolution gives the image no physical width.
    EXPECT_THROW(PlaceImage(Page(100, 100), 10, 10, 0, 72, 0, 0, 0, 0, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0, 0),
                 std::invalid_argument);
}

TEST(PagePlacement, PrintImagePutsTheLoadedPageOnTheCanvas) {
    TImageEnIO io;
    PageCanvas canvas(Page(595.28, 841.89, 12, 12, 12, 12));
    // Nothing loaded: the printer object sees a failure it can report.
    EXPECT_THROW(io.PrintImage(canvas), std::runtime_error);
    EXPECT_FALSE(canvas.HasContent());

    io.IEBitmap() = tifffixtures::TextLikeBitmap(1728, 2380, 4);
    // At 204 dpi both ways the page is 609.88 × 840 pt; A4 less 12 pt margins is 571.28 pt wide,
    // so the width limits it.
    io.Params().DpiX = io.Params().DpiY = 204;
    io.PrintImage(canvas);
    const auto placed = canvas.Placements();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].pixelWidth, 1728);
    EXPECT_EQ(placed[0].pixelHeight, 2380);
    EXPECT_EQ(placed[0].format, PixelFormat::Bilevel);  // drawn at its own resolution, scaled by the PDF
    EXPECT_NEAR(placed[0].xPt, 12, 0.01);
    EXPECT_NEAR(placed[0].widthPt, 571.28, 0.01);
    // Checks the midpoint rather than the top: with equal top and bottom margins, centring puts
    // the image's midpoint on the page's.
    EXPECT_NEAR(placed[0].yPt + placed[0].heightPt / 2, 841.89 / 2, 0.01);
}

}  // namespace
