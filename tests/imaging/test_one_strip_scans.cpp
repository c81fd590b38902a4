// Scans as many scanners store them, a whole page in one strip, of every
// kind that goes through libtiff's colour conversion: read a few rows at a
// time within a page budget smaller than the strip, reduced as large pages
// are, and showing what ImageMagick shows of the same file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"
#include "TiffReader.h"
#include "tiff_fixtures.h"

namespace {

constexpr const char* kImageMagick = "/usr/bin/convert-im6.q16";

struct Scan {
    const char* name;
    tifffixtures::ScanKind kind;
    int storedBytesPerPixel;  // as decoded
};

TEST(OneStripScans, ReadInPiecesReducedAndAsImageMagickShowsThem) {
    if (!testsupport::ProgramExists(kImageMagick)) {
        if (testsupport::InCi()) FAIL() << kImageMagick << " is missing (scripts/install-deps.sh)";
        GTEST_SKIP() << kImageMagick << " is missing";
    }
    const std::vector<Scan> scans = {
        {"CMYK", tifffixtures::ScanKind::Cmyk, 4},
        {"16-bit grey", tifffixtures::ScanKind::Grey16, 2},
        {"8-bit grey with an alpha", tifffixtures::ScanKind::GreyAlpha, 2},
        {"palette", tifffixtures::ScanKind::Palette, 1},
        {"YCbCr JPEG", tifffixtures::ScanKind::YCbCrJpeg, 3},
    };
    constexpr uint32_t kWidth = 360;
    constexpr uint32_t kHeight = 288;
    testsupport::TempDir dir;
    for (const Scan& scan : scans) {
        SCOPED_TRACE(scan.name);
        const std::string path = dir / "scan.tif";
        tifffixtures::WriteOneStripScan(path, scan.kind, kWidth, kHeight, 300);
        const uint64_t strip = uint64_t{kWidth} * kHeight * static_cast<uint64_t>(scan.storedBytesPerPixel);
        imaging::TiffLoadLimits limits;
        limits.maxGreyColourPixels = kWidth * kHeight / 9;  // reduced by 3
        limits.maxDecodeBytes = strip * 3 / 4;              // the strip never whole in memory
        const imaging::TiffPage page = imaging::LoadTiffPage(path, 0, limits);
        ASSERT_TRUE(page.ok) << page.error;
        ASSERT_EQ(page.bitmap.width, 120);
        ASSERT_EQ(page.bitmap.height, 96);
        EXPECT_EQ(page.dpiX, 100);
        EXPECT_GE(page.decodedBytes, strip);
        EXPECT_LE(page.decodedBytes, page.decodedBytesBound);

        const auto shown =
            testsupport::RunProgram({kImageMagick, path, "-background", "white", "-alpha", "remove", "-alpha", "off",
                                     "-colorspace", "sRGB", "-scale", "120x96!", "-depth", "8", "rgb:-"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        ASSERT_EQ(shown.out.size(), size_t{120} * 96 * 3);
        const int channels = page.bitmap.format == PixelFormat::Rgb24 ? 3 : 1;
        double difference = 0;
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 120; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const int ours = page.bitmap.pixels[static_cast<size_t>(y * page.bitmap.stride + x * channels + c)];
                    const int theirs = static_cast<uint8_t>(shown.out[static_cast<size_t>((y * 120 + x) * 3 + c)]);
                    difference += std::abs(ours - theirs);
                }
            }
        }
        const double meanAbsoluteError = difference / (120.0 * 96 * channels * 255);
        EXPECT_LT(meanAbsoluteError, 0.02);
    }
}

}  // namespace
