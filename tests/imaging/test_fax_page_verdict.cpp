// A fax page is proved sound by libtiff's own decode before its G4 data goes
// into a PDF unchanged. Rows with a change at every pixel and coded data a
// fuzzer found must get libtiff's verdict, among sound pages read by the
// same loader, without touching memory they do not own (the ASan build
// checks that).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageEnIO.h"
#include "TestSupport.h"
#include "bitmap_compare.h"
#include "tiff_fixtures.h"

using namespace tifffixtures;
using imagingtest::SamePixels;

namespace {

TEST(FaxPageVerdict, RowsChangingAtEveryPixelLoadAndCarryTheirData) {
    testsupport::TempDir dir("qvx-verdict");
    for (const int width : {1, 2, 3, 7, 8, 9, 63, 64, 65, 1727, 1728, 4096}) {
        for (const uint16_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
            SCOPED_TRACE("width " + std::to_string(width) + (fillOrder == FILLORDER_LSB2MSB ? ", FillOrder 2" : ""));
            Page page = EveryPixelChangesPage(width);
            page.fillOrder = fillOrder;
            const std::string path = dir / "row.tif";
            WriteTiff(path, {page});
            TImageEnIO io;
            io.LoadFromFileTIFF(path);
            ASSERT_FALSE(io.Aborting()) << io.LastError();
            EXPECT_TRUE(SamePixels(io.IEBitmap(), page.visual));
            EXPECT_NE(io.IEBitmap().g4Source, nullptr);
        }
    }
}

// One loader reads the pages one after another, as a print job's worker
// does: a bad page among sound ones is refused with libtiff's reason and
// leaves the pages after it as they are.
TEST(FaxPageVerdict, EachPageAmongSoundOnesGetsLibtiffsVerdict) {
    testsupport::TempDir dir("qvx-verdict");
    const std::vector<Page> pages = {FaxPage(1143, 98, 1), EveryPixelChangesPage(), FuzzedG4Page(),
                                     FaxPage(2287, 196, 2)};
    const std::string path = dir / "fax.tif";
    WriteTiff(path, pages);

    TImageEnIO io;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
            SCOPED_TRACE("page " + std::to_string(i));
            io.Params().ImageIndex = i;
            io.LoadFromFileTIFF(path);
            if (i == 2) {
                EXPECT_TRUE(io.Aborting());
                EXPECT_EQ(io.LastError(), "damaged image data in strip");
                EXPECT_TRUE(io.IEBitmap().IsEmpty());
                continue;
            }
            ASSERT_FALSE(io.Aborting()) << io.LastError();
            EXPECT_TRUE(SamePixels(io.IEBitmap(), pages[static_cast<size_t>(i)].visual));
            EXPECT_NE(io.IEBitmap().g4Source, nullptr);
        }
    }
}

}  // namespace
