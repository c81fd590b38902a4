#pragma once
// TIFF files for tests, the demo and the benchmarks, written at run time by
// our own libtiff code. Pages are described as they are meant to be seen;
// the writer stores them as the chosen Orientation requires.

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace tifffixtures {

struct Page {
    Bitmap visual;  // 1-bit: set bit black; grey: 0 black; colour: RGB
    uint16_t compression = COMPRESSION_CCITTFAX4;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool blackIsZero = false;    // 1-bit pages: write PHOTOMETRIC_MINISBLACK
    uint32_t group3Options = 0;  // for COMPRESSION_CCITTFAX3 (1 = 2-D coding)
    bool writeResolution = true;
    float xResolution = 204;
    float yResolution = 196;
    uint16_t resolutionUnit = RESUNIT_INCH;
    uint32_t rowsPerStrip = 0;        // 0: one strip for the page
    uint32_t tileSize = 0;            // non-zero: square tiles of this size instead of strips
    std::vector<uint8_t> codedStrip;  // non-empty: the page's one strip as it stands, first bit most
                                      // significant (visual then gives only the size)
};

struct FileOptions {
    bool bigTiff = false;
    bool bigEndian = false;
};

// Raises std::runtime_error when libtiff refuses to write.
void WriteTiff(const std::string& path, const std::vector<Page>& pages, const FileOptions& options = {});

// Black on white, rows of "words" of "letters" made of stems and bars, so
// the coded data looks like a real text fax. The same seed gives the same
// page. verticalScale < 1 squeezes the letters for fax normal resolution.
Bitmap TextLikeBitmap(int width, int height, unsigned seed, double verticalScale = 1.0);

// Bitmaps of a given format, white, and with one helper to set pixels.
Bitmap BlankBitmap(int width, int height, PixelFormat format);
void SetBlack(Bitmap& bitmap, int x, int y);
bool IsBlack(const Bitmap& bitmap, int x, int y);  // 1-bit: bit set; grey/colour: darker than half

// A G4 fax page of text-like content (1728 pixels wide at 204 dpi).
Page FaxPage(int height, float yResolution, unsigned seed);

// A G4 fax row, min-is-white, whose colour changes at every pixel from a
// black first one: the most changes a row can hold, each coded apart.
Page EveryPixelChangesPage(int width = 1728);

// A one-strip G4 page of the given size around coded data as it stands.
Page CodedG4Page(std::vector<uint8_t> coded, int width, int height, bool blackIsZero = false);

// Found by fuzzing the loader: 1 x 6 pixels, min-is-black, coded data that
// ends after four rows (libtiff: "Premature EOF"), so a damaged page.
Page FuzzedG4Page();

// Damage done to a written file.
void TruncateFile(const std::string& path, uint64_t keepBytes);
// Overwrites the middle of a page's first strip (the first page's unless
// told) with bytes that no fax decoder accepts ("Bad code word").
void DamageImageData(const std::string& path, int page = 0);
void WriteNotTiff(const std::string& path);
// Sets a one-value field in the first IFD of a classic little-endian file,
// for example a strip byte count smaller than the data.
void PatchField(const std::string& path, uint16_t tag, uint32_t value);

std::string ReadBytes(const std::string& path);

// Named fixtures, as the command-line tool offers them. Returns false for
// an unknown name. pages applies to the multi-page kinds.
bool WriteNamedFixture(const std::string& name, const std::string& path, int pages = 1);
std::vector<std::string> NamedFixtures();

}  // namespace tifffixtures

namespace tifffixtures {

// A file written byte by byte, the way a hostile one is: pages of blank
// pixels (all bytes zero) in deflated strips, so that a few hundred
// kilobytes claim gigabytes once decoded.
struct BlankDeflatePages {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint32_t rowsPerStrip = 0;  // 0: one strip for the page
    float dpi = 200;
    float dpiY = 0;  // 0: as dpi
    int pages = 1;   // directories, every one the same page
    // Every full strip points at one copy of the coded strip instead of a
    // copy of its own (every page does anyway).
    bool shareOneStrip = false;
    // The directories name strips past the end of the file: whatever tries
    // to read the image data fails.
    bool dataCutOff = false;
    uint16_t photometric = 0;  // 0: min-is-white, or RGB for 3 samples
    // Tiles of this size instead of strips, every one as blank as the page.
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    // Uncompressed strips whose data is a hole of a sparse file: the file
    // claims far more bytes than the disk holds.
    bool sparseUncompressed = false;
    // The last directory links back to this page's instead of ending the chain.
    int loopBackTo = -1;
};
void WriteBlankDeflateTiff(const std::string& path, const BlankDeflatePages& layout);

}  // namespace tifffixtures

namespace tifffixtures {

// A scan as many scanners store one, the whole page in one strip, of a kind
// that only libtiff's colour conversion reads: smooth ramps in every
// channel, as in a scanned photo or form.
enum class ScanKind {
    Cmyk,       // 8-bit CMYK, deflate
    Grey16,     // 16-bit grey, deflate
    GreyAlpha,  // 8-bit grey with an unassociated alpha, deflate
    Palette,    // 8-bit palette, deflate
    YCbCrJpeg   // YCbCr JPEG, 2 x 2 subsampled
};
void WriteOneStripScan(const std::string& path, ScanKind kind, uint32_t width, uint32_t height, float dpi);

}  // namespace tifffixtures
