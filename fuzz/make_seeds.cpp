// fuzz_make_seeds DIR: small TIFF files of every layout the loader reads,
// as the fuzzer's starting corpus.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tiff_fixtures.h"

using namespace tifffixtures;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    try {
        const Bitmap text = TextLikeBitmap(97, 61, 1, 0.4);
        Bitmap grey = BlankBitmap(23, 17, PixelFormat::Gray8);
        Bitmap colour = BlankBitmap(23, 17, PixelFormat::Rgb24);
        for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<uint8_t>(i * 11);
        for (size_t i = 0; i < colour.pixels.size(); ++i) colour.pixels[i] = static_cast<uint8_t>(i * 5);

        auto page = [&](const Bitmap& visual, uint16_t compression) {
            Page p;
            p.visual = visual;
            p.compression = compression;
            return p;
        };
        int n = 0;
        auto write = [&](std::vector<Page> pages, FileOptions options = {}) {
            WriteTiff(dir + "/seed-" + std::to_string(n++) + ".tif", pages, options);
        };
        write({page(text, COMPRESSION_CCITTFAX4)});
        write({page(text, COMPRESSION_CCITTFAX4), page(text, COMPRESSION_CCITTFAX4)});
        Page g3 = page(text, COMPRESSION_CCITTFAX3);
        g3.group3Options = GROUP3OPT_2DENCODING;
        g3.fillOrder = FILLORDER_LSB2MSB;
        write({g3});
        write({page(text, COMPRESSION_CCITTRLE)});
        Page packbits = page(text, COMPRESSION_PACKBITS);
        packbits.resolutionUnit = RESUNIT_CENTIMETER;
        packbits.orientation = ORIENTATION_RIGHTTOP;
        write({packbits});
        Page tiled = page(text, COMPRESSION_LZW);
        tiled.tileSize = 32;
        write({tiled});
        write({page(grey, COMPRESSION_ADOBE_DEFLATE)}, FileOptions{false, true});
        write({page(colour, COMPRESSION_LZW)}, FileOptions{true, false});
        write({page(colour, COMPRESSION_JPEG)});
        Page stripes = page(grey, COMPRESSION_NONE);
        stripes.rowsPerStrip = 3;
        stripes.orientation = ORIENTATION_BOTRIGHT;
        write({stripes});
        // Large pages in a few kilobytes, every strip naming one coded strip:
        // grey and colour beyond what is kept whole, and a 1-bit page near
        // the bound, so the reduction and the big drawings are reached.
        auto large = [&](uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, float dpi) {
            WriteBlankDeflateTiff(dir + "/seed-" + std::to_string(n++) + ".tif", {.width = width,
                                                                                  .height = height,
                                                                                  .bitsPerSample = bits,
                                                                                  .samplesPerPixel = samples,
                                                                                  .rowsPerStrip = 16,
                                                                                  .dpi = dpi,
                                                                                  .shareOneStrip = true});
        };
        large(5000, 4000, 8, 1, 600);
        large(4000, 5000, 8, 3, 400);
        large(8000, 9000, 1, 1, 400);
        // Layouts whose cost a file can claim far beyond its pixels: tiles
        // taller than their page, thousands of samples, many pages, a chain
        // of pages that loops.
        auto crafted = [&](BlankDeflatePages layout) {
            WriteBlankDeflateTiff(dir + "/seed-" + std::to_string(n++) + ".tif", layout);
        };
        crafted({.width = 160, .height = 16, .bitsPerSample = 1, .tileWidth = 16, .tileLength = 4096});
        crafted({.width = 64, .height = 64, .bitsPerSample = 8, .tileWidth = 64, .tileLength = 64});
        crafted({.width = 37,
                 .height = 200,
                 .bitsPerSample = 16,
                 .samplesPerPixel = 200,
                 .rowsPerStrip = 1,
                 .photometric = PHOTOMETRIC_MINISBLACK});
        crafted({.width = 16, .height = 16, .bitsPerSample = 1, .pages = 40, .shareOneStrip = true});
        crafted({.width = 16, .height = 16, .bitsPerSample = 1, .pages = 6, .shareOneStrip = true, .loopBackTo = 3});
        // Scans stored in one strip, of every kind the colour conversion reads.
        for (const ScanKind kind :
             {ScanKind::Cmyk, ScanKind::Grey16, ScanKind::GreyAlpha, ScanKind::Palette, ScanKind::YCbCrJpeg}) {
            WriteOneStripScan(dir + "/seed-" + std::to_string(n++) + ".tif", kind, 48, 32, 300);
        }
    } catch (const std::exception& e) {
        std::cerr << "fuzz_make_seeds: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
