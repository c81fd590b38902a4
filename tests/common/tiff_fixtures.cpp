/*
 * Builds TIFF inputs for tests. A Page holds a visual Bitmap plus tag settings, and WriteTiff
 * opens one libtiff handle and passes each page to WritePage. WritePage rearranges the pixels for
 * the Orientation tag, sets the tags and writes tiles, pre-coded raw strips or encoded strips
 * before closing the directory. TextLikeBitmap draws repeatable pseudo-text from a seeded Lcg, and
 * named fixtures map a name to one recipe. WriteBlankDeflateTiff lays out classic little-endian
 * files byte by byte, including sparse, shared-strip and looping ones, while other helpers
 * truncate, damage or patch written files. Failures throw std::runtime_error.
 */
#include "tiff_fixtures.h"

#include <sys/stat.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tifffixtures {
namespace {

// libtiff error handler. userData is the std::string to fill, and only the first error is kept,
// prefixed with its module. The text is cut to 511 characters by vsnprintf. Returning 1 marks the
// message as handled, so libtiff's global handlers do not also print it.
int RememberError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* message = static_cast<std::string*>(userData);
    if (message->empty()) *message = std::string(module ? module : "") + ": " + text;
    return 1;
}

// Warnings are dropped silently so that fixture writing produces no output.
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Owns one libtiff handle and its open options. The error handler holds the address of this
// object's error member, so a Tiff must stay where it was built while the handle is open.
struct Tiff {
    TIFF* tif = nullptr;
    std::string error;
    TIFFOpenOptions* options = nullptr;

    Tiff(const std::string& path, const char* mode) {
        options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, RememberError, &error);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
        // The mode string comes from the caller: "r" for reading, or for example "w8b" for a
        // big-endian BigTIFF.
        tif = TIFFOpenExt(path.c_str(), mode, options);
        if (tif == nullptr) Fail("cannot open " + path);
    }
    ~Tiff() {
        if (tif != nullptr) TIFFClose(tif);
        TIFFOpenOptionsFree(options);
    }
    // Appends whatever libtiff reported to the message, for example "fixture: tile <module>:
    // <text>".
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("fixture: " + what + " " + error);
    }
};

// Rgb24 is 3 bytes per pixel and every other format is 1. For Bilevel the 1 is only used as the
// SamplesPerPixel value, because its pixels are packed 8 to a byte.
int BytesPerPixel(PixelFormat format) { return format == PixelFormat::Rgb24 ? 3 : 1; }

// Bilevel rows round up to whole bytes, and byte formats multiply the width by the bytes per
// pixel. For example, width 1728 Bilevel gives 216 and width 850 Rgb24 gives 2550.
size_t RowBytesOf(int width, PixelFormat format) {
    return format == PixelFormat::Bilevel ? (static_cast<size_t>(width) + 7) / 8
                                          : static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(format));
}

// For Bilevel only black pixels are set, so the destination must start blank. StoredFor meets this
// because it builds its result with BlankBitmap.
void CopyPixel(const Bitmap& from, int fx, int fy, Bitmap& to, int tx, int ty) {
    if (from.format == PixelFormat::Bilevel) {
        if (IsBlack(from, fx, fy)) SetBlack(to, tx, ty);
        return;
    }
    const int bpp = BytesPerPixel(from.format);
    std::copy_n(from.pixels.begin() + fy * from.stride + fx * bpp, bpp, to.pixels.begin() + ty * to.stride + tx * bpp);
}

// The stored pixels for a visual page under an Orientation value: stored
// row r / column c shows at visual (x, y) as the TIFF tag defines.
Bitmap StoredFor(const Bitmap& visual, int orientation) {
    const int wv = visual.width;
    const int hv = visual.height;
    // Orientations 5 to 8 transpose rows and columns, so the stored bitmap has the visual height
    // as its width. For example, a 2287 by 1728 visual is stored as 1728 wide and 2287 tall.
    const bool swapped = orientation >= 5 && orientation <= 8;
    Bitmap stored = BlankBitmap(swapped ? hv : wv, swapped ? wv : hv, visual.format);
    for (int r = 0; r < stored.height; ++r) {
        for (int c = 0; c < stored.width; ++c) {
            // Orientation 1, or any value outside 2 to 8, keeps the identity mapping.
            int x = c, y = r;
            // clang-format off
            switch (orientation) {
                case 2: x = wv - 1 - c; y = r; break;
                case 3: x = wv - 1 - c; y = hv - 1 - r; break;
                case 4: x = c; y = hv - 1 - r; break;
                case 5: x = r; y = c; break;
                // Worked case with wv=4: stored row 0, column 0 is taken from visual (3, 0).
                // Stored row 0 therefore holds the visual right edge, read top to bottom.
                case 6: x = wv - 1 - r; y = c; break;
                case 7: x = wv - 1 - r; y = hv - 1 - c; break;
                case 8: x = r; y = hv - 1 - c; break;
                default: break;
            }
            // clang-format on
            CopyPixel(visual, x, y, stored, c, r);
        }
    }
    return stored;
}

// Writes one directory. The data path is tiles when tileSize is non-zero, otherwise the raw
// codedStrip when it is non-empty, otherwise libtiff-encoded strips. Tiles win if both tileSize
// and codedStrip are set.
void WritePage(Tiff& out, const Page& page, int index, int pageCount) {
    TIFF* tif = out.tif;
    const Bitmap stored = StoredFor(page.visual, page.orientation);
    const PixelFormat format = stored.format;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(stored.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(stored.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, format == PixelFormat::Bilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, BytesPerPixel(format));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Bilevel uses MINISWHITE, where a 1 bit is black, which matches what SetBlack stores. With
    // blackIsZero it uses MINISBLACK, and the bits are inverted below. Gray8 uses MINISBLACK,
    // which matches SetBlack writing 0.
    uint16_t photometric = PHOTOMETRIC_RGB;
    if (format == PixelFormat::Bilevel)
        photometric = page.blackIsZero ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    if (format == PixelFormat::Gray8) photometric = PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
    // Group3Options is only meaningful for CCITT Group 3 compression, so it is written only then.
    if (page.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, page.group3Options);
    TIFFSetField(tif, TIFFTAG_FILLORDER, page.fillOrder);
    // The tag is written unchanged. StoredFor has already rearranged the pixels, so a reader that
    // applies the tag gets back page.visual.
    TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
    if (page.writeResolution) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.xResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.yResolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
    }
    // Single-page files get no SubfileType or PageNumber. The page index is zero-based, so page 0
    // of 3 is written as (0, 3).
    if (pageCount > 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index), static_cast<uint16_t>(pageCount));
    }

    // Works on a copy so that the inversion below leaves the caller's page untouched.
    std::vector<uint8_t> rows(stored.pixels);
    if (format == PixelFormat::Bilevel && page.blackIsZero) {
        // The bitmap stores 1 for black, but MINISBLACK needs 0 for black, so every bit flips,
        // including the padding bits at row ends.
        for (auto& byte : rows) byte = static_cast<uint8_t>(~byte);
    }
    const size_t rowBytes = RowBytesOf(stored.width, format);
    if (page.tileSize != 0) {
        const uint32_t t = page.tileSize;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
        const size_t tileRowBytes = RowBytesOf(static_cast<int>(t), format);
        std::vector<uint8_t> tile(tileRowBytes * t);
        for (uint32_t y = 0; y < static_cast<uint32_t>(stored.height); y += t) {
            for (uint32_t x = 0; x < static_cast<uint32_t>(stored.width); x += t) {
                // The buffer is cleared for each tile, so the parts of edge tiles past the right
                // or bottom of the image hold zero bytes.
                std::fill(tile.begin(), tile.end(), 0);
                // Byte offset of column x within a row. For Gray8 at x=256 this is 256, and for
                // Bilevel it is 32. At x=0, RowBytesOf already gives 0.
                const size_t offset = RowBytesOf(static_cast<int>(x), format) * (x == 0 ? 0 : 1);
                // The rightmost tile copies only the bytes left in the row. For example, a
                // 300-pixel Gray8 row with t=256 copies 256 bytes, then 44.
                const size_t bytes = std::min(tileRowBytes, rowBytes - offset);
                for (uint32_t r = 0; r < t && y + r < static_cast<uint32_t>(stored.height); ++r) {
                    std::copy_n(rows.begin() + static_cast<ptrdiff_t>((y + r) * rowBytes + offset), bytes,
                                tile.begin() + static_cast<ptrdiff_t>(r * tileRowBytes));
                }
                // TIFFComputeTile turns the pixel position of the tile's corner into the tile
                // index that libtiff expects.
                if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.data(),
                                         static_cast<tmsize_t>(tile.size())) < 0) {
                    out.Fail("tile");
                }
            }
        }
    } else if (!page.codedStrip.empty()) {
        // A coded strip always holds the whole image in strip 0, and it is written raw so the
        // codec is bypassed.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(stored.height));
        std::vector<uint8_t> coded(page.codedStrip);
        // Coded bytes are built most significant bit first, as BitWriter does. With LSB2MSB fill
        // order each byte's bits are reversed so the data matches the declared FillOrder tag.
        if (page.fillOrder == FILLORDER_LSB2MSB) TIFFReverseBits(coded.data(), static_cast<tmsize_t>(coded.size()));
        if (TIFFWriteRawStrip(tif, 0, coded.data(), static_cast<tmsize_t>(coded.size())) < 0) out.Fail("strip");
    } else {
        // rowsPerStrip 0 means one strip for the whole page.
        const uint32_t perStrip = page.rowsPerStrip == 0 ? static_cast<uint32_t>(stored.height) : page.rowsPerStrip;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, perStrip);
        uint32_t strip = 0;
        for (uint32_t y = 0; y < static_cast<uint32_t>(stored.height); y += perStrip, ++strip) {
            // The last strip may be short. For example, 2287 rows at 100 per strip gives 23
            // strips, and the last one has 87 rows.
            const uint32_t n = std::min(perStrip, static_cast<uint32_t>(stored.height) - y);
            if (TIFFWriteEncodedStrip(tif, strip, rows.data() + y * rowBytes, static_cast<tmsize_t>(n * rowBytes)) <
                0) {
                out.Fail("strip");
            }
        }
    }
    // TIFFWriteDirectory returns 1 on success and closes this page, so the next WritePage's fields
    // go into a new directory.
    if (TIFFWriteDirectory(tif) != 1) out.Fail("directory");
}

// A small deterministic generator: the same seed, the same page everywhere.
struct Lcg {
    uint32_t state;
    // One LCG step. The low 8 bits are dropped because the low bits of a power-of-two-modulus
    // generator repeat with short periods. bound must be non-zero.
    uint32_t Next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

// Clips the rectangle to the bitmap, so negative or overhanging rectangles are drawn in part. A
// width or height of 0 or less draws nothing.
void FillRect(Bitmap& b, int x0, int y0, int w, int h) {
    for (int y = std::max(0, y0); y < std::min(b.height, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(b.width, x0 + w); ++x) SetBlack(b, x, y);
    }
}

}  // namespace

// Starts all white: bit 0 for Bilevel and 0xFF for byte formats. The stride has no padding beyond
// the byte rounding done in RowBytesOf.
Bitmap BlankBitmap(int width, int height, PixelFormat format) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.format = format;
    b.stride = static_cast<int>(RowBytesOf(width, format));
    b.pixels.assign(static_cast<size_t>(b.stride) * static_cast<size_t>(height),
                    format == PixelFormat::Bilevel ? 0 : 0xFF);
    return b;
}

void SetBlack(Bitmap& b, int x, int y) {
    if (b.format == PixelFormat::Bilevel) {
        // The leftmost pixel is the most significant bit. For example, x=10 sets mask 0x20 in byte
        // 1 of the row. No bounds are checked, so the caller must pass a pixel inside the bitmap.
        b.pixels[static_cast<size_t>(y * b.stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else {
        const int bpp = BytesPerPixel(b.format);
        std::fill_n(b.pixels.begin() + y * b.stride + x * bpp, bpp, 0);
    }
}

bool IsBlack(const Bitmap& b, int x, int y) {
    if (b.format == PixelFormat::Bilevel)
        return (b.pixels[static_cast<size_t>(y * b.stride + x / 8)] >> (7 - x % 8)) & 1;
    const int bpp = BytesPerPixel(b.format);
    int sum = 0;
    for (int i = 0; i < bpp; ++i) sum += b.pixels[static_cast<size_t>(y * b.stride + x * bpp + i)];
    // A byte-format pixel is black when the mean of its samples is below 128. For example, RGB
    // (100, 100, 200) sums to 400, which is not below 384, so it is not black.
    return sum < 128 * bpp;
}

// The mode is "w", then "8" for BigTIFF, then "b" or "l" for byte order. For example, a
// little-endian BigTIFF uses "w8l". The file is finished when `out` closes it at the end of the
// scope. A throw leaves a partial file behind.
void WriteTiff(const std::string& path, const std::vector<Page>& pages, const FileOptions& options) {
    std::string mode = "w";
    if (options.bigTiff) mode += "8";
    mode += options.bigEndian ? "b" : "l";
    Tiff out(path, mode.c_str());
    for (size_t i = 0; i < pages.size(); ++i)
        WritePage(out, pages[i], static_cast<int>(i), static_cast<int>(pages.size()));
}

Bitmap TextLikeBitmap(int width, int height, unsigned seed, double verticalScale) {
    Bitmap b = BlankBitmap(width, height, PixelFormat::Bilevel);
    // The seed is scrambled before use, and the +1 keeps seed 0 from starting the generator at
    // state 0.
    Lcg rng{seed * 2654435761u + 1};
    const int margin = width / 16;
    // Sizes scale with verticalScale but have minimums. For example, scale 0.5 gives a line height
    // of 20, a glyph height of 12 and a stroke of 1.
    const int lineHeight = std::max(4, static_cast<int>(40 * verticalScale));
    const int glyphHeight = std::max(3, static_cast<int>(24 * verticalScale));
    const int stroke = std::max(1, static_cast<int>(3 * verticalScale));
    for (int top = margin / 2; top + lineHeight < height - margin / 2; top += lineHeight) {
        if (rng.Next(10) == 0) continue;  // a blank line now and then
        // Lines start at the margin plus an indent of 0, 20 or 40 pixels.
        int x = margin + static_cast<int>(rng.Next(3)) * 20;
        // The right end of each line is pulled in by up to a third of the width. width/3 must be
        // at least 1, so the width must be at least 3.
        const int lineEnd = width - margin - static_cast<int>(rng.Next(static_cast<uint32_t>(width / 3)));
        while (x < lineEnd) {
            const int letters = 2 + static_cast<int>(rng.Next(8));
            for (int l = 0; l < letters && x < lineEnd; ++l) {
                const int w = 10 + static_cast<int>(rng.Next(8));
                FillRect(b, x, top, 3, glyphHeight);  // stem
                // Each glyph is a 3-pixel stem plus one of four strokes chosen at random.
                switch (rng.Next(4)) {
                    case 0: FillRect(b, x, top, w, stroke); break;  // bar on top
                    case 1: FillRect(b, x, top + glyphHeight / 2, w, stroke); break;
                    case 2: FillRect(b, x + w - 3, top, 3, glyphHeight); break;  // second stem
                    default: FillRect(b, x, top + glyphHeight - stroke, w, stroke); break;
                }
                x += w + 4;
            }
            x += 14;  // word gap
        }
    }
    return b;
}

Page FaxPage(int height, float yResolution, unsigned seed) {
    Page page;
    // Glyph sizes scale with yResolution/196. At 98 dpi the page is drawn at half height, so the
    // text keeps the same physical size. The x resolution stays at 204.
    page.visual = TextLikeBitmap(1728, height, seed, yResolution / 196.0);
    page.xResolution = 204;
    page.yResolution = yResolution;
    return page;
}

namespace {

// Bits in order, first bit most significant.
struct BitWriter {
    // used starts at 8 so the first bit opens a new byte. Unused trailing bits of the last byte
    // stay 0.
    std::vector<uint8_t> bytes;
    int used = 8;
    void Put(const char* code) {
        for (; *code != '\0'; ++code) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if (*code == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> used);
            ++used;
        }
    }
};

}  // namespace

Page EveryPixelChangesPage(int width) {
    // Horizontal mode only: an empty white run first, then white and black
    // runs of one pixel, and at an even width the last pixel's run closed by
    // an empty black one; then the end-of-block code.
    BitWriter coded;
    constexpr const char* kHorizontal = "001";
    constexpr const char* kWhite0 = "00110101";
    constexpr const char* kWhite1 = "000111";
    constexpr const char* kBlack0 = "0000110111";
    constexpr const char* kBlack1 = "010";
    // The first pair opens the row with an empty white run, so pixel 0 is black. Each loop pair
    // then covers one white pixel followed by one black pixel.
    coded.Put(kHorizontal), coded.Put(kWhite0), coded.Put(kBlack1);
    int x = 1;
    for (; x + 2 <= width; x += 2) coded.Put(kHorizontal), coded.Put(kWhite1), coded.Put(kBlack1);
    // Worked case: width 3 ends the loop at x=3 and needs no tail. Width 4 ends at x=3, so it
    // emits white 1 and black 0, leaving pixel 3 white.
    if (x < width) coded.Put(kHorizontal), coded.Put(kWhite1), coded.Put(kBlack0);
    coded.Put("000000000001000000000001");
    // The page is one row high with the given width. Its codedStrip is written raw by WritePage.
    Page page = CodedG4Page(std::move(coded.bytes), width, 1);
    // The visual matches what a decoder should produce: black at every even column.
    for (int black = 0; black < width; black += 2) SetBlack(page.visual, black, 0);
    return page;
}

// The visual stays blank and only supplies the width and height that WritePage writes as tags. The
// image data comes from `coded`.
Page CodedG4Page(std::vector<uint8_t> coded, int width, int height, bool blackIsZero) {
    Page page;
    page.visual = BlankBitmap(width, height, PixelFormat::Bilevel);
    page.blackIsZero = blackIsZero;
    page.codedStrip = std::move(coded);
    return page;
}

// Three fixed bytes offered as a 1-by-6 page with blackIsZero set.
Page FuzzedG4Page() { return CodedG4Page({0xAC, 0xA3, 0x5C}, 1, 6, true); }

// truncate also lengthens a file, filling it with zeros. WriteBlankDeflateTiff relies on this to
// create a sparse tail.
void TruncateFile(const std::string& path, uint64_t keepBytes) {
    if (::truncate(path.c_str(), static_cast<off_t>(keepBytes)) != 0)
        throw std::runtime_error("fixture: truncate " + path);
}

void DamageImageData(const std::string& path, int page) {
    uint64_t offset = 0;
    uint64_t count = 0;
    {
        // The reader lives in its own scope so the handle is closed before the file is rewritten
        // below.
        Tiff in(path, "r");
        if (TIFFSetDirectory(in.tif, static_cast<tdir_t>(page)) != 1) in.Fail("no page " + std::to_string(page));
        const uint64_t* offsets = nullptr;
        const uint64_t* counts = nullptr;
        if (TIFFGetField(in.tif, TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
            TIFFGetField(in.tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1) {
            in.Fail("no strips to damage in");
        }
        // Only the first strip of the page is touched.
        offset = offsets[0];
        count = counts[0];
    }
    std::string bytes = ReadBytes(path);
    // Runs of zero bits longer than any fax code: no decoder can read them.
    for (uint64_t i = offset + count / 4; i < offset + count / 2 && i < bytes.size(); ++i) bytes[i] = 0;
    // A temporary stream rewrites the whole file with the changed bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets a one-value field in the first IFD of a classic little-endian file.
void PatchField(const std::string& path, uint16_t tag, uint32_t value) {
    std::string bytes = ReadBytes(path);
    // Little-endian readers over the byte string. u32 reads two u16 values, low half first.
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t{u16(at)} | uint32_t{u16(at + 2)} << 16; };
    // A classic TIFF keeps the first IFD offset at byte 4. Each entry is 12 bytes and follows a
    // 2-byte entry count.
    const size_t ifd = u32(4);
    for (size_t e = 0; e < u16(ifd); ++e) {
        const size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) != tag) continue;
        // Every entry with the tag is switched to type LONG and gets the value in its 4-byte value
        // field, while its count is left as it was. If no entry matches, the file is rewritten
        // unchanged.
        bytes[entry + 2] = 4;  // LONG
        bytes[entry + 3] = 0;
        for (int i = 0; i < 4; ++i) bytes[entry + 8 + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteNotTiff(const std::string& path) {
    // The content starts with the PDF signature rather than a TIFF byte-order mark.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "%PDF-1.4\nthis is not a TIFF file\n";
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, because the stream fails and both iterators compare
    // equal.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Always produces at least one page. Seeds run from 1 upward, so pages differ from each other but
// repeat across runs.
std::vector<Page> FaxPages(int pages, int height, float yResolution) {
    std::vector<Page> result;
    for (int i = 0; i < std::max(1, pages); ++i)
        result.push_back(FaxPage(height, yResolution, static_cast<unsigned>(i + 1)));
    return result;
}

Page GreyPage() {
    Page page;
    page.visual = BlankBitmap(850, 1100, PixelFormat::Gray8);
    for (int y = 0; y < page.visual.height; ++y) {
        for (int x = 0; x < page.visual.width; ++x) {
            page.visual.pixels[static_cast<size_t>(y * page.visual.stride + x)] =
                static_cast<uint8_t>(255 - (x * 200) / 850);
        }
    }
    page.compression = COMPRESSION_ADOBE_DEFLATE;
    page.xResolution = page.yResolution = 100;
    return page;
}

Page ColourPage() {
    Page page;
    page.visual = BlankBitmap(850, 1100, PixelFormat::Rgb24);
    for (int y = 0; y < page.visual.height; ++y) {
        for (int x = 0; x < page.visual.width; ++x) {
            uint8_t* p = &page.visual.pixels[static_cast<size_t>(y * page.visual.stride + 3 * x)];
            // Red rises across the page, green rises down it, and blue stays at 160.
            p[0] = static_cast<uint8_t>(x * 255 / 850);
            p[1] = static_cast<uint8_t>(y * 255 / 1100);
            p[2] = 160;
        }
    }
    page.compression = COMPRESSION_LZW;
    page.xResolution = page.yResolution = 100;
    return page;
}

}  // namespace

// Every name listed here is one that WriteNamedFixture accepts.
std::vector<std::string> NamedFixtures() {
    return {"fax-g4", "fax-g4-normal", "fax-g3",     "fax-g3-1d", "packbits-cm", "landscape", "grey",
            "colour", "bigtiff",       "big-endian", "truncated", "damaged",     "not-tiff"};
}

// Returns false for an unknown name and writes nothing. `pages` is ignored by "landscape" and
// "not-tiff", and "truncated" raises it to at least 2.
bool WriteNamedFixture(const std::string& name, const std::string& path, int pages) {
    if (name == "fax-g4") {
        WriteTiff(path, FaxPages(pages, 2287, 196));
    } else if (name == "fax-g4-normal") {
        WriteTiff(path, FaxPages(pages, 1145, 98));
    } else if (name == "fax-g3" || name == "fax-g3-1d") {
        auto list = FaxPages(pages, 2287, 196);
        for (auto& page : list) {
            page.compression = COMPRESSION_CCITTFAX3;
            // "fax-g3" uses 2D coding and "fax-g3-1d" uses 1D. Both store bits least significant
            // first.
            page.group3Options = name == "fax-g3" ? GROUP3OPT_2DENCODING : 0;
            page.fillOrder = FILLORDER_LSB2MSB;
        }
        WriteTiff(path, list);
    } else if (name == "packbits-cm") {
        auto list = FaxPages(pages, 2287, 196);
        for (auto& page : list) {
            page.compression = COMPRESSION_PACKBITS;
            page.resolutionUnit = RESUNIT_CENTIMETER;
            // Per-centimetre values close to the fax resolutions: 80.3 times 2.54 is about 204,
            // and 77.2 times 2.54 is about 196.
            page.xResolution = 80.3f;
            page.yResolution = 77.2f;
        }
        WriteTiff(path, list);
    } else if (name == "landscape") {
        Page page;
        // A visual wider than tall, written with the Page's default orientation.
        page.visual = TextLikeBitmap(2287, 1728, 7);
        WriteTiff(path, {page});
    } else if (name == "grey") {
        // The same page is repeated `pages` times, at least once.
        WriteTiff(path, std::vector<Page>(static_cast<size_t>(std::max(1, pages)), GreyPage()));
    } else if (name == "colour") {
        WriteTiff(path, std::vector<Page>(static_cast<size_t>(std::max(1, pages)), ColourPage()));
    } else if (name == "bigtiff") {
        WriteTiff(path, FaxPages(pages, 2287, 196), FileOptions{true, false});
    } else if (name == "big-endian") {
        WriteTiff(path, FaxPages(pages, 2287, 196), FileOptions{false, true});
    } else if (name == "truncated") {
        WriteTiff(path, FaxPages(std::max(2, pages), 2287, 196));
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("fixture: stat " + path);
        // The file is cut to half its size. For example, 40000 bytes keeps 20000.
        TruncateFile(path, static_cast<uint64_t>(info.st_size) / 2);
    } else if (name == "damaged") {
        WriteTiff(path, FaxPages(pages, 2287, 196));
        DamageImageData(path);
    } else if (name == "not-tiff") {
        WriteNotTiff(path);
    } else {
        return false;
    }
    return true;
}

}  // namespace tifffixtures

namespace tifffixtures {
namespace {

// Deflate data of `bytes` zero bytes, made without holding them.
std::vector<uint8_t> DeflateZeros(uint64_t bytes) {
    // Compresses zeros by feeding the same 1 MiB buffer repeatedly, so memory stays bounded by the
    // output. For example, 3 MiB takes three passes. bytes 0 still gives a complete, finished
    // stream.
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("fixture: deflateInit");
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(1 << 16);
    uint64_t left = bytes;
    int status = Z_OK;
    do {
        const uInt take = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = take;
        left -= take;
        // Only the last piece is flushed with Z_FINISH. The outer loop keeps going until deflate
        // reports Z_STREAM_END.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            status = deflate(&stream, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0 || status != Z_STREAM_END);
    deflateEnd(&stream);
    return out;
}

// Writes `bytes` bytes, lowest byte first. `to` must already have room for them.
void PutLe(std::vector<uint8_t>& to, uint64_t value, int bytes, size_t at) {
    for (int i = 0; i < bytes; ++i) to[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Writes a classic little-endian TIFF whose pixels are all zero. Every directory refers to the
// same data and the same arrays. In sparse mode the data is uncompressed and lies in a hole past
// the written bytes, so large pages use little disk. shareOneStrip points units at one copy,
// dataCutOff moves the offsets past the end of the file, and loopBackTo makes the chain of
// directories cyclic.
void WriteBlankDeflateTiff(const std::string& path, const BlankDeflatePages& layout) {
    const bool tiled = layout.tileWidth != 0 && layout.tileLength != 0;
    const uint64_t bitsPerPixel = uint64_t{layout.bitsPerSample} * layout.samplesPerPixel;
    // A unit is a strip or a tile; tiles are always whole.
    const uint32_t rps = layout.rowsPerStrip == 0 ? layout.height : std::min(layout.rowsPerStrip, layout.height);
    // Bytes per row of one unit, rounded up to whole bytes. For example, 1000 pixels at 1 bit give
    // 125, and a 256-wide tile at 3 by 8 bits gives 768.
    const uint64_t unitRowBytes = ((tiled ? layout.tileWidth : layout.width) * bitsPerPixel + 7) / 8;
    const uint32_t unitRows = tiled ? layout.tileLength : rps;
    // For example, a height of 1000 with 300 rows per strip gives 4 strips, and the last has 1000
    // - 900 = 100 rows.
    const uint32_t units = tiled ? ((layout.width + layout.tileWidth - 1) / layout.tileWidth) *
                                       ((layout.height + layout.tileLength - 1) / layout.tileLength)
                                 : (layout.height + rps - 1) / rps;
    const uint32_t lastRows = tiled ? unitRows : layout.height - (units - 1) * rps;
    const bool sparse = layout.sparseUncompressed;
    const auto coded = [&](uint64_t bytes) { return sparse ? std::vector<uint8_t>{} : DeflateZeros(bytes); };
    const std::vector<uint8_t> full = coded(unitRowBytes * unitRows);
    // A separate coded block is made only when the last strip is short.
    const std::vector<uint8_t> last = lastRows == unitRows ? std::vector<uint8_t>{} : coded(unitRowBytes * lastRows);
    const auto isLast = [&](uint32_t u) { return u + 1 == units && lastRows != unitRows; };
    const auto unitBytes = [&](uint32_t u) { return unitRowBytes * (isLast(u) ? lastRows : unitRows); };

    // "II" and 42 form the little-endian header. Bytes 4 to 7 are a placeholder for the first IFD
    // offset, filled in later.
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
    auto append = [&](const std::vector<uint8_t>& bytes) {
        const size_t at = file.size();
        file.insert(file.end(), bytes.begin(), bytes.end());
        // Pads to an even length so that every returned offset is even.
        if (file.size() % 2) file.push_back(0);
        return static_cast<uint32_t>(at);
    };
    // The page's data and arrays, written once and named by every
    // directory. Sparse data lies in a hole after everything written.
    std::vector<uint32_t> offsets(units);
    std::vector<uint32_t> counts(units);
    uint64_t holeEnd = 0;
    std::vector<uint64_t> holeAt(units);
    if (sparse) {
        uint64_t at = 0;
        for (uint32_t u = 0; u < units; ++u) {
            // Offsets are relative to the start of the hole. Worked case: with 3 units, sharing on
            // and a short last unit, u0 and u1 sit at 0 and u2 sits just after one full unit.
            holeAt[u] = layout.shareOneStrip && !isLast(u) ? 0 : at;
            if (!(layout.shareOneStrip && !isLast(u)) || u == 0) at += unitBytes(u);
            counts[u] = static_cast<uint32_t>(unitBytes(u));
        }
        holeEnd = at;
    } else {
        const uint32_t shared = append(full);
        for (uint32_t u = 0; u < units; ++u) {
            // One full block is always appended first. Unit 0, and under shareOneStrip every other
            // non-last unit, points at it, while the remaining units get their own copies.
            offsets[u] = !isLast(u) && (layout.shareOneStrip || u == 0) ? shared : append(isLast(u) ? last : full);
            counts[u] = static_cast<uint32_t>((isLast(u) ? last : full).size());
        }
    }
    auto appendLongs = [&](const std::vector<uint32_t>& values) {
        std::vector<uint8_t> bytes(values.size() * 4);
        for (size_t i = 0; i < values.size(); ++i) PutLe(bytes, values[i], 4, 4 * i);
        return append(bytes);
    };
    // Rationals are stored as value*100 over 100, so 196.5 dpi becomes 19650/100 and finer
    // fractions are truncated.
    const uint32_t dpiAt = appendLongs({static_cast<uint32_t>(layout.dpi * 100), 100});
    const float dpiY = layout.dpiY > 0 ? layout.dpiY : layout.dpi;
    const uint32_t dpiYAt = appendLongs({static_cast<uint32_t>(dpiY * 100), 100});
    std::vector<uint8_t> bitsBytes(2 * static_cast<size_t>(layout.samplesPerPixel));
    for (size_t i = 0; i < layout.samplesPerPixel; ++i) PutLe(bitsBytes, layout.bitsPerSample, 2, 2 * i);
    // With more than two samples, BitsPerSample is stored as an array. With two, both SHORTs fit
    // in the value field, so 8 becomes 0x00080008. With one, the value is stored directly.
    const uint32_t bitsAt = layout.samplesPerPixel > 2    ? append(bitsBytes)
                            : layout.samplesPerPixel == 2 ? layout.bitsPerSample * 0x10001u
                                                          : layout.bitsPerSample;
    // Sparse data starts past everything still to be written: the two
    // arrays and the directories.
    const size_t ifdBytes = 2 + 12 * (tiled ? 13 : 12) + 4;
    // Bytes still to come: the offset and count arrays when there are several units, and every
    // directory, each with a few spare bytes.
    const size_t metaBytes =
        (units > 1 ? 8 * size_t{units} + 4 : 0) + static_cast<size_t>(layout.pages) * (ifdBytes + 1);
    // Rounded up to a 4096-byte boundary. For example, 300 written bytes plus 170 still to come
    // gives 4096.
    const uint32_t dataBase = sparse ? static_cast<uint32_t>((file.size() + metaBytes + 4095) / 4096 * 4096) : 0;
    if (sparse) {
        for (uint32_t u = 0; u < units; ++u) offsets[u] = static_cast<uint32_t>(dataBase + holeAt[u]);
    }
    if (layout.dataCutOff) {
        // Adding 1 GiB puts every data offset far past the end of the file.
        for (auto& offset : offsets) offset += 1u << 30;
    }
    // A single unit's offset and count fit in the entry's value field, so no arrays are written.
    const uint32_t offsetsAt = units > 1 ? appendLongs(offsets) : offsets[0];
    const uint32_t countsAt = units > 1 ? appendLongs(counts) : counts[0];

    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint16_t kShort = 3, kLong = 4, kRational = 5;
    // With no photometric given, three samples mean RGB and anything else means MINISWHITE, so
    // zero samples read as white.
    const uint32_t photometric = layout.photometric != 0       ? layout.photometric
                                 : layout.samplesPerPixel == 3 ? uint32_t{PHOTOMETRIC_RGB}
                                                               : uint32_t{PHOTOMETRIC_MINISWHITE};
    // Entries are kept in ascending tag order, as TIFF directories require.
    std::vector<Entry> entries = {
        {256, kLong, 1, layout.width},
        {257, kLong, 1, layout.height},
        {258, kShort, layout.samplesPerPixel, bitsAt},
        {259, kShort, 1, sparse ? uint32_t{COMPRESSION_NONE} : uint32_t{COMPRESSION_ADOBE_DEFLATE}},
        {262, kShort, 1, photometric},
    };
    if (!tiled) entries.push_back({273, kLong, units, offsetsAt});
    entries.push_back({277, kShort, 1, layout.samplesPerPixel});
    if (!tiled) {
        entries.push_back({278, kLong, 1, rps});
        entries.push_back({279, kLong, units, countsAt});
    }
    entries.push_back({282, kRational, 1, dpiAt});
    entries.push_back({283, kRational, 1, dpiYAt});
    entries.push_back({296, kShort, 1, RESUNIT_INCH});
    if (tiled) {
        entries.push_back({322, kLong, 1, layout.tileWidth});
        entries.push_back({323, kLong, 1, layout.tileLength});
        entries.push_back({324, kLong, units, offsetsAt});
        entries.push_back({325, kLong, units, countsAt});
    }
    if (ifdBytes != 2 + 12 * entries.size() + 4) throw std::logic_error("fixture: directory size");
    std::vector<uint32_t> ifdAt(static_cast<size_t>(layout.pages));
    // Directories are first reserved as zero blocks so that every offset is known before the next
    // pointers are written.
    for (auto& at : ifdAt) at = append(std::vector<uint8_t>(ifdBytes));
    if (sparse && file.size() > dataBase) throw std::runtime_error("fixture: sparse layout overlaps");
    PutLe(file, ifdAt[0], 4, 4);
    for (size_t p = 0; p < ifdAt.size(); ++p) {
        size_t at = ifdAt[p];
        PutLe(file, entries.size(), 2, at);
        at += 2;
        for (const Entry& e : entries) {
            PutLe(file, e.tag, 2, at);
            PutLe(file, e.type, 2, at + 2);
            PutLe(file, e.count, 4, at + 4);
            // A single SHORT occupies the first two bytes of the value field, and the other two
            // stay zero.
            PutLe(file, e.value, e.type == kShort && e.count == 1 ? 2 : 4, at + 8);
            at += 12;
        }
        uint32_t next = p + 1 < ifdAt.size() ? ifdAt[p + 1] : 0;
        // loopBackTo 0 or above makes the last directory point back to an earlier one. A negative
        // value ends the chain with 0.
        if (p + 1 == ifdAt.size() && layout.loopBackTo >= 0) next = ifdAt[static_cast<size_t>(layout.loopBackTo)];
        PutLe(file, next, 4, at);
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out.flush()) throw std::runtime_error("fixture: cannot write " + path);
    }
    // Lengthening the file to dataBase + holeEnd creates the hole, which reads as zero bytes.
    if (sparse) TruncateFile(path, dataBase + holeEnd);
}

}  // namespace tifffixtures

namespace tifffixtures {
namespace {

// Spreads 0 to 255 over `length` steps. For example, at 50 with length 101 gives 127. length must
// be at least 2.
uint8_t Ramp(uint32_t at, uint32_t length) { return static_cast<uint8_t>(at * 255 / (length - 1)); }

void SetSamples(TIFF* tif, int bits, int samples, uint16_t photometric, uint16_t compression) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
}

}  // namespace

// Writes one directory with all pixels in a single strip. Each kind sets its sample layout and
// fills `data` in row-major order with samples interleaved. The handle is closed before any throw.
void WriteOneStripScan(const std::string& path, ScanKind kind, uint32_t w, uint32_t h, float dpi) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) throw std::runtime_error("cannot write " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> data;
    std::vector<uint16_t> map(256 * 3);
    const auto pixel = [&](auto put) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) put(x, y);
        }
    };
    switch (kind) {
        case ScanKind::Cmyk:
            SetSamples(tif, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
            pixel([&](uint32_t x, uint32_t y) {
                data.insert(data.end(),
                            {Ramp(x, w), Ramp(y, h), Ramp(x + y, w + h - 1), static_cast<uint8_t>(Ramp(y, h) / 3)});
            });
            break;
        case ScanKind::Grey16:
            SetSamples(tif, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
            pixel([&](uint32_t x, uint32_t y) {
                // A diagonal ramp from 0 to 65535, with each value stored low byte first. w + h -
                // 2 must not be 0, so a 1-by-1 image is ruled out.
                const uint16_t v = static_cast<uint16_t>((x + y) * 65535u / (w + h - 2));
                data.insert(data.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
            });
            break;
        case ScanKind::GreyAlpha: {
            SetSamples(tif, 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            // Marks the second sample as unassociated alpha, which ramps down the page.
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
            pixel([&](uint32_t x, uint32_t y) { data.insert(data.end(), {Ramp(x, w), Ramp(y, h)}); });
            break;
        }
        case ScanKind::Palette:
            SetSamples(tif, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_ADOBE_DEFLATE);
            for (int i = 0; i < 256; ++i) {
                // Colour-map entries are 16-bit, and multiplying by 257 maps 255 to 65535. Red
                // rises, green falls and blue spans 64 to 191.
                map[i] = static_cast<uint16_t>(i * 257);
                map[256 + i] = static_cast<uint16_t>((255 - i) * 257);
                map[512 + i] = static_cast<uint16_t>((i / 2 + 64) * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
            pixel([&](uint32_t x, uint32_t y) { data.push_back(Ramp(x + y, w + h - 1)); });
            break;
        case ScanKind::YCbCrJpeg:
            SetSamples(tif, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
            // JPEGCOLORMODE_RGB has libtiff take RGB samples and convert them to YCbCr itself.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            pixel([&](uint32_t x, uint32_t y) { data.insert(data.end(), {Ramp(x, w), Ramp(y, h), 150}); });
            break;
    }
    // Rows per strip equal to the height keeps the whole image in strip 0.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    const bool written = TIFFWriteEncodedStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())) >= 0 &&
                         TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    if (!written) throw std::runtime_error("cannot write " + path);
}

}  // namespace tifffixtures
