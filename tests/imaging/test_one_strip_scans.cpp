// Scans as many scanners store them, a whole page in one strip, of every
// kind that goes through libtiff's colour conversion: read a few rows at a
// time within a page budget smaller than the strip, reduced as large pages
// are, and showing what ImageMagick shows of the same file.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"
#include "TiffReader.h"

namespace {

constexpr const char* kImageMagick = "/usr/bin/convert-im6.q16";

enum class Kind { Cmyk, Grey16, GreyAlpha, Palette, YCbCrJpeg };

struct Scan {
    const char* name;
    Kind kind;
    int storedBytesPerPixel;  // as decoded
};

uint8_t Ramp(uint32_t at, uint32_t length) { return static_cast<uint8_t>(at * 255 / (length - 1)); }

void SetSamples(TIFF* tif, int bits, int samples, uint16_t photometric, uint16_t compression) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
}

// Smooth ramps in every channel, as in a scanned photo or form.
void WriteOneStripScan(const std::string& path, Kind kind, uint32_t w, uint32_t h) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) throw std::runtime_error("cannot write " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> data;
    std::vector<uint16_t> map(256 * 3);
    const auto pixel = [&](auto put) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) put(x, y);
        }
    };
    switch (kind) {
        case Kind::Cmyk:
            SetSamples(tif, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
            pixel([&](uint32_t x, uint32_t y) {
                data.insert(data.end(), {Ramp(x, w), Ramp(y, h), Ramp(x + y, w + h - 1),
                                         static_cast<uint8_t>(Ramp(y, h) / 3)});
            });
            break;
        case Kind::Grey16:
            SetSamples(tif, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
            pixel([&](uint32_t x, uint32_t y) {
                const uint16_t v = static_cast<uint16_t>((x + y) * 65535u / (w + h - 2));
                data.insert(data.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
            });
            break;
        case Kind::GreyAlpha: {
            SetSamples(tif, 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
            pixel([&](uint32_t x, uint32_t y) { data.insert(data.end(), {Ramp(x, w), Ramp(y, h)}); });
            break;
        }
        case Kind::Palette:
            SetSamples(tif, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_ADOBE_DEFLATE);
            for (int i = 0; i < 256; ++i) {
                map[i] = static_cast<uint16_t>(i * 257);
                map[256 + i] = static_cast<uint16_t>((255 - i) * 257);
                map[512 + i] = static_cast<uint16_t>((i / 2 + 64) * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
            pixel([&](uint32_t x, uint32_t y) { data.push_back(Ramp(x + y, w + h - 1)); });
            break;
        case Kind::YCbCrJpeg:
            SetSamples(tif, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            pixel([&](uint32_t x, uint32_t y) { data.insert(data.end(), {Ramp(x, w), Ramp(y, h), 150}); });
            break;
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    const bool written = TIFFWriteEncodedStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())) >= 0 &&
                         TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    if (!written) throw std::runtime_error("cannot write " + path);
}

TEST(OneStripScans, ReadInPiecesReducedAndAsImageMagickShowsThem) {
    if (!testsupport::ProgramExists(kImageMagick)) {
        if (testsupport::InCi()) FAIL() << kImageMagick << " is missing (scripts/install-deps.sh)";
        GTEST_SKIP() << kImageMagick << " is missing";
    }
    const std::vector<Scan> scans = {
        {"CMYK", Kind::Cmyk, 4},
        {"16-bit grey", Kind::Grey16, 2},
        {"8-bit grey with an alpha", Kind::GreyAlpha, 2},
        {"palette", Kind::Palette, 1},
        {"YCbCr JPEG", Kind::YCbCrJpeg, 3},
    };
    constexpr uint32_t kWidth = 360;
    constexpr uint32_t kHeight = 288;
    testsupport::TempDir dir;
    for (const Scan& scan : scans) {
        SCOPED_TRACE(scan.name);
        const std::string path = dir / "scan.tif";
        WriteOneStripScan(path, scan.kind, kWidth, kHeight);
        const uint64_t strip = uint64_t{kWidth} * kHeight * static_cast<uint64_t>(scan.storedBytesPerPixel);
        imaging::TiffLoadLimits limits;
        limits.maxGreyColourPixels = kWidth * kHeight / 9;  // reduced by 3
        limits.maxDecodeBytes = strip * 3 / 4;             // the strip never whole in memory
        const imaging::TiffPage page = imaging::LoadTiffPage(path, 0, limits);
        ASSERT_TRUE(page.ok) << page.error;
        ASSERT_EQ(page.bitmap.width, 120);
        ASSERT_EQ(page.bitmap.height, 96);
        EXPECT_EQ(page.dpiX, 100);
        EXPECT_GE(page.decodedBytes, strip);
        EXPECT_LE(page.decodedBytes, page.decodedBytesBound);

        const auto shown = testsupport::RunProgram({kImageMagick, path, "-background", "white", "-alpha", "remove",
                                                    "-alpha", "off", "-colorspace", "sRGB", "-scale", "120x96!",
                                                    "-depth", "8", "rgb:-"});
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
