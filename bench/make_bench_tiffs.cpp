// make-bench-tiffs DIR: the pages the crafted-pages benchmark drops into the
// service's hot folder. Hostile files, a few hundred kilobytes of deflated
// blank strips or tiles (or holes of sparse files) that claim gigabytes,
// pages of thousands of samples, a million pages, a chain of pages that
// loops; and real pages beside them: fax pages fine, superfine, A3 wide and
// A3 at 400 dpi, a 600 dpi A3 colour scan, and scans stored in one strip.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "BitmapOps.h"
#include "tiff_fixtures.h"

using namespace tifffixtures;

namespace {

BlankDeflatePages Crafted(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, int pages = 1) {
    // One strip per page; the pages share it.
    return {.width = width,
            .height = height,
            .bitsPerSample = bits,
            .samplesPerPixel = samples,
            .pages = pages,
            .shareOneStrip = true};
}

BlankDeflatePages CraftedTiles(uint32_t width, uint32_t height, uint16_t bits, uint32_t tileWidth,
                               uint32_t tileLength) {
    BlankDeflatePages layout = Crafted(width, height, bits, 1);
    layout.tileWidth = tileWidth;
    layout.tileLength = tileLength;
    return layout;
}

// Rows of one strip each; many samples make a row megabytes long.
BlankDeflatePages CraftedSamples(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples) {
    BlankDeflatePages layout = Crafted(width, height, bits, samples);
    layout.photometric = PHOTOMETRIC_MINISBLACK;
    layout.rowsPerStrip = 1;
    return layout;
}

Page Fax(int width, int height, float xDpi, float yDpi, unsigned seed) {
    Page page;
    page.visual = TextLikeBitmap(width, height, seed, yDpi < 150 ? 0.5 : 1.0);
    page.xResolution = xDpi;
    page.yResolution = yDpi;
    return page;
}

// Smooth colour fields with a little grain, as a scanner gives: a photo
// or a coloured form compresses about as badly.
Page ColourScan(int width, int height, float dpi) {
    Page page;
    page.visual = imaging::MakeBitmap(width, height, PixelFormat::Rgb24);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = page.visual.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(page.visual.stride);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) & 7) - 4;
            const double u = x / 900.0;
            const double v = y / 700.0;
            const int r = static_cast<int>(180 + 60 * std::sin(u) * std::cos(v)) + grain;
            const int g = static_cast<int>(170 + 70 * std::sin(u + v)) + grain;
            const int b = static_cast<int>(160 + 80 * std::cos(u * 1.3 - v)) + grain;
            row[3 * x] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        }
    }
    page.compression = COMPRESSION_LZW;
    page.rowsPerStrip = 32;
    page.xResolution = page.yResolution = dpi;
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-bench-tiffs DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    try {
        WriteBlankDeflateTiff(dir + "/crafted-grey-23170.tif", Crafted(23170, 23170, 8, 1));
        WriteBlankDeflateTiff(dir + "/crafted-rgb-13000.tif", Crafted(13000, 13000, 8, 3));
        WriteBlankDeflateTiff(dir + "/crafted-1bit-200000x20000.tif", Crafted(200000, 20000, 1, 1));
        WriteBlankDeflateTiff(dir + "/crafted-grey-20-pages.tif", Crafted(23170, 23170, 8, 1, 20));
        WriteTiff(dir + "/fax-fine.tif", {Fax(1728, 2287, 204, 196, 1), Fax(1728, 2287, 204, 196, 2)});
        WriteTiff(dir + "/fax-normal.tif", {Fax(1728, 1145, 204, 98, 3)});
        WriteTiff(dir + "/fax-superfine.tif", {Fax(1728, 4574, 204, 391, 4)});
        WriteTiff(dir + "/fax-a3-wide.tif", {Fax(2432, 3300, 204, 196, 5)});
        WriteTiff(dir + "/fax-a3-400dpi.tif", {Fax(4864, 6614, 400, 400, 6)});
        WriteTiff(dir + "/fax-landscape.tif", {Fax(2287, 1728, 204, 196, 7)});
        WriteTiff(dir + "/scan-a3-600dpi-colour.tif", {ColourScan(7016, 9921, 600)});

        // Tiles far taller than their page, all naming one deflate stream.
        WriteBlankDeflateTiff(dir + "/crafted-tiles-1bit-16000x16.tif", CraftedTiles(16000, 16, 1, 16, 134217728));
        BlankDeflatePages hugeTile = CraftedTiles(3000, 3000, 8, 16384, 16384);
        hugeTile.sparseUncompressed = true;
        WriteBlankDeflateTiff(dir + "/crafted-tile-grey-9mpx-one-16384-tile.tif", hugeTile);
        WriteBlankDeflateTiff(dir + "/crafted-samples-8000.tif", CraftedSamples(375, 2000, 16, 8000));
        BlankDeflatePages allSamples = CraftedSamples(375, 2000, 16, 65535);
        allSamples.sparseUncompressed = true;
        WriteBlankDeflateTiff(dir + "/crafted-samples-65535-sparse.tif", allSamples);
        // 16-bit RGBA in two uncompressed strips of 255.9 MiB, on no disk.
        BlankDeflatePages bigStrips = Crafted(6000, 11180, 16, 4);
        bigStrips.photometric = PHOTOMETRIC_RGB;
        bigStrips.rowsPerStrip = 5590;
        bigStrips.shareOneStrip = false;
        bigStrips.sparseUncompressed = true;
        WriteBlankDeflateTiff(dir + "/crafted-sparse-256mib-strips.tif", bigStrips);
        BlankDeflatePages million = Crafted(16, 16, 1, 1, 1'000'000);
        WriteBlankDeflateTiff(dir + "/crafted-million-pages.tif", million);
        BlankDeflatePages looped = Crafted(16, 16, 1, 1, 100'000);
        looped.loopBackTo = 99'000;
        WriteBlankDeflateTiff(dir + "/crafted-looped-chain.tif", looped);

        // Real scans stored in one strip.
        WriteOneStripScan(dir + "/scan-a4-600dpi-cmyk-one-strip.tif", ScanKind::Cmyk, 4958, 7017, 600);
        WriteOneStripScan(dir + "/scan-a4-600dpi-grey16-one-strip.tif", ScanKind::Grey16, 4958, 7017, 600);
        WriteOneStripScan(dir + "/scan-a4-600dpi-grey-alpha-one-strip.tif", ScanKind::GreyAlpha, 4958, 7017, 600);
        WriteOneStripScan(dir + "/scan-a3-300dpi-palette-one-strip.tif", ScanKind::Palette, 3508, 4963, 300);
        WriteOneStripScan(dir + "/scan-a4-300dpi-ycbcr-jpeg-one-strip.tif", ScanKind::YCbCrJpeg, 2480, 3504, 300);
    } catch (const std::exception& e) {
        std::cerr << "make-bench-tiffs: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
