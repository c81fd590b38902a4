#include "TiffReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "BitmapOps.h"
#include "BitmapTransform.h"
#include "BoxReduction.h"
#include "NormalisedPageSize.h"
#include "TiffMemoryIO.h"
#include "TiffPageChain.h"

namespace imaging {
namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Rows decoded at a time by the scanline readers, and the raster of a
// band of tile rows read through libtiff's RGBA reader: small beside the
// page budget (an eighth of it at most), large enough that a page takes
// few calls.
constexpr size_t kRowBandBytes = size_t{4} * 1024 * 1024;
constexpr size_t kTileBandBytes = size_t{16} * 1024 * 1024;
constexpr size_t kBudgetShareOfABand = 8;

// Raised inside the decoder; becomes TiffPage::error.
struct PageRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct PageBeyondBounds : PageRefused {
    using PageRefused::PageRefused;
};

std::string InMib(uint64_t bytes) { return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB"; }

// Tiles come in multiples of 16 pixels a side: a tile may reach past the
// page's edge by less than that, never more.
uint64_t TileSideAllowed(uint32_t pageSide) { return std::max<uint64_t>(16, (uint64_t{pageSide} + 15) / 16 * 16); }

// Samples a pixel's colour needs under a photometric interpretation; one
// more may be an alpha.
int ColourSamples(uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_PALETTE:
        case PHOTOMETRIC_MASK:
        case PHOTOMETRIC_LOGL: return 1;
        case PHOTOMETRIC_SEPARATED: return 4;
        default: return 3;
    }
}

// Codecs that decode straight into the rows asked for; the others decode a
// whole strip into a buffer of their own first.
bool DecodesIntoTheRowsAsked(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_LZW:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG: return true;
        default: return false;
    }
}

class PageDecoder {
public:
    PageDecoder(TIFF* tif, TiffDiagnostics& diagnostics, const TiffLoadLimits& limits, uint64_t fileBytes)
        : tif_(tif), diagnostics_(diagnostics), limits_(limits), fileBytes_(fileBytes) {}

    // Decodes the page of the file's current directory.
    void Decode(TiffPage& page) {
        ReadLayout();
        SetResolution(page);
        const PixelFormat format = KeptFormat();
        const int factor = PlanPage(page, format);
        page.decodedBytesBound = decodedBytesBound_;
        warningsBeforeDecoding_ = diagnostics_.warnings;
        Bitmap stored = DecodeRows(format, factor);
        page.decodedBytes = decodedBytes_;
        if (factor > 1) {
            page.dpiX = ReducedDpi(page.dpiX, factor);
            page.dpiY = ReducedDpi(page.dpiY, factor);
        }
        if (IsStoredUpright()) {
            // Read after libtiff decoded the whole page without a complaint:
            // only data proved sound this way goes into a PDF unchanged.
            std::shared_ptr<const G4Data> g4 = ReadG4Source(stored.format);
            page.bitmap = std::move(stored);
            page.bitmap.g4Source = std::move(g4);
        } else {
            page.bitmap = Reorient(stored, orientation_);
        }
        if (orientation_ >= 5) std::swap(page.dpiX, page.dpiY);
        page.ok = true;
    }

private:
    void ThrowIfFailed(const std::string& what, bool always = false) const {
        if (always || diagnostics_.failed) {
            throw PageRefused(what + (diagnostics_.firstError.empty() ? "" : ": " + diagnostics_.firstError));
        }
    }

    // The fax decoders report short or cut-off data as warnings and fill
    // the rest with white: for a printed page that is damage as well.
    void ThrowIfDamaged(const char* where) const {
        ThrowIfFailed(std::string("damaged image data in ") + where);
        if (diagnostics_.warnings != warningsBeforeDecoding_) {
            throw PageRefused(std::string("damaged image data in ") + where);
        }
    }

    // Reorient leaves such pages as they are.
    bool IsStoredUpright() const { return orientation_ < 2 || orientation_ > 8; }

    // The page's G4 data as stored, when it alone describes the page: one
    // strip, no uncompressed mode (which PDF readers need not support).
    std::shared_ptr<const G4Data> ReadG4Source(PixelFormat format) const {
        if (format != PixelFormat::Bilevel || compression_ != COMPRESSION_CCITTFAX4 || tiled_ ||
            TIFFNumberOfStrips(tif_) != 1) {
            return nullptr;
        }
        uint32_t options = 0;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_GROUP4OPTIONS, &options);
        if (options & GROUP4OPT_UNCOMPRESSED) return nullptr;
        const uint64_t size = TIFFGetStrileByteCount(tif_, 0);
        if (size == 0 || size > limits_.maxBitmapBytes || size > fileBytes_) return nullptr;
        auto g4 = std::make_shared<G4Data>();
        g4->bytes.resize(static_cast<size_t>(size));
        if (TIFFReadRawStrip(tif_, 0, g4->bytes.data(), static_cast<tmsize_t>(size)) != static_cast<tmsize_t>(size)) {
            return nullptr;
        }
        uint16_t fillOrder = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_FILLORDER, &fillOrder);
        if (fillOrder == FILLORDER_LSB2MSB) TIFFReverseBits(g4->bytes.data(), static_cast<tmsize_t>(size));
        g4->codedBlackIsBlack = photometric_ != PHOTOMETRIC_MINISBLACK;
        return g4;
    }

    void ReadLayout() {
        if (TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width_) != 1 ||
            TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height_) != 1) {
            throw PageRefused("page has no size");
        }
        if (width_ == 0 || height_ == 0 || width_ > static_cast<uint32_t>(kMaxPageSide) ||
            height_ > static_cast<uint32_t>(kMaxPageSide)) {
            throw PageBeyondBounds("page size " + std::to_string(width_) + " x " + std::to_string(height_) +
                                   " pixels is out of range");
        }
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bitsPerSample_);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel_);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planarConfig_);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &orientation_);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression_);
        if (TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric_) != 1) {
            // Fax software leaves it out; white is zero in fax data.
            photometric_ = samplesPerPixel_ >= 3 ? PHOTOMETRIC_RGB
                           : bitsPerSample_ == 1 ? PHOTOMETRIC_MINISWHITE
                                                 : PHOTOMETRIC_MINISBLACK;
        }
        // Each sample is decoded whatever is made of it: a page pays for
        // every sample it claims, so it may claim no more than it can use.
        if (bitsPerSample_ == 0 || bitsPerSample_ > 16) {
            throw PageBeyondBounds("samples of " + std::to_string(bitsPerSample_) +
                                   " bits are beyond what a page may have");
        }
        const int colours = ColourSamples(photometric_);
        if (samplesPerPixel_ == 0 || samplesPerPixel_ > colours + 1) {
            throw PageBeyondBounds(std::to_string(samplesPerPixel_) + " samples per pixel where its colours need " +
                                   std::to_string(colours) + " and an alpha");
        }
        uint16_t extraCount = 0;
        uint16_t* extra = nullptr;
        if (TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount > 0 && extra != nullptr) {
            unassociatedAlpha_ = extra[0] == EXTRASAMPLE_UNASSALPHA;
        }
        tiled_ = TIFFIsTiled(tif_) != 0;
        if (tiled_) {
            if (TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth_) != 1 ||
                TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileLength_) != 1 || tileWidth_ == 0 || tileLength_ == 0) {
                throw PageRefused("unsupported tile layout");
            }
            if (tileWidth_ > TileSideAllowed(width_) || tileLength_ > TileSideAllowed(height_)) {
                throw PageBeyondBounds("tiles of " + std::to_string(tileWidth_) + " x " + std::to_string(tileLength_) +
                                       " pixels on a page of " + std::to_string(width_) + " x " +
                                       std::to_string(height_));
            }
        }
    }

    // Decoded by us into the page's own format (1-bit, 8-bit grey, 8-bit
    // RGB); anything else through libtiff's RGBA conversion.
    bool IsDirect() const {
        const bool grey = photometric_ == PHOTOMETRIC_MINISWHITE || photometric_ == PHOTOMETRIC_MINISBLACK;
        return (samplesPerPixel_ == 1 && grey && (bitsPerSample_ == 1 || bitsPerSample_ == 8)) ||
               (samplesPerPixel_ == 3 && bitsPerSample_ == 8 && photometric_ == PHOTOMETRIC_RGB &&
                planarConfig_ == PLANARCONFIG_CONTIG);
    }

    PixelFormat KeptFormat() const {
        if (IsDirect()) {
            return samplesPerPixel_ == 3 ? PixelFormat::Rgb24
                   : bitsPerSample_ == 1 ? PixelFormat::Bilevel
                                         : PixelFormat::Gray8;
        }
        const bool greyResult =
            samplesPerPixel_ <= 2 && (photometric_ == PHOTOMETRIC_MINISWHITE || photometric_ == PHOTOMETRIC_MINISBLACK);
        return greyResult ? PixelFormat::Gray8 : PixelFormat::Rgb24;
    }

    // Refuses, before anything is decoded, a page beyond the limits: too
    // many pixels as stored or once made square, no row once made square,
    // more bytes to decode than its own pixels hold, more memory than a
    // page's decoding may take. Returns the factor a grey or colour page is
    // reduced by (1: kept as it is).
    int PlanPage(const TiffPage& page, PixelFormat format) {
        const std::string size = std::to_string(width_) + " x " + std::to_string(height_) + " pixels";
        if (int64_t{width_} * height_ > limits_.maxPagePixels) {
            throw PageBeyondBounds("page of " + size + " is larger than a page may be");
        }
        // As the page is meant to be seen, as Decode leaves it.
        const bool turned = orientation_ >= 5 && orientation_ <= 8;
        const int w = static_cast<int>(turned ? height_ : width_);
        const int h = static_cast<int>(turned ? width_ : height_);
        const int dpiX = orientation_ >= 5 ? page.dpiY : page.dpiX;
        const int dpiY = orientation_ >= 5 ? page.dpiX : page.dpiY;
        const NormalisedPage square = NormalisedPageSize(w, h, dpiX, dpiY);
        const bool printable = square.newHeight >= 1 && square.newHeight <= kMaxPageSide &&
                               int64_t{w} * square.newHeight <= limits_.maxPagePixels;
        if (!printable) {
            throw PageBeyondBounds("resolution " + std::to_string(dpiX) + " x " + std::to_string(dpiY) +
                                   " dpi gives no printable page");
        }
        const int factor =
            format == PixelFormat::Bilevel ? 1 : ReductionFactor(w, h, dpiX, dpiY, limits_.maxGreyColourPixels);
        const size_t rows = static_cast<size_t>(std::max(h, square.newHeight));
        if (factor == 0 || (factor == 1 && RowBytes(w, format) > limits_.maxBitmapBytes / rows)) {
            throw PageBeyondBounds("page of " + size + " needs more memory than allowed");
        }
        CheckBytesToDecode(size);
        CheckBudget(size, format, factor);
        return factor;
    }

    uint64_t Planes() const { return planarConfig_ == PLANARCONFIG_SEPARATE ? samplesPerPixel_ : 1; }

    // Each strip is read once, row by row, so a stripped page decodes its
    // own bytes; a tiled one decodes every tile whole.
    void CheckBytesToDecode(const std::string& size) {
        uint64_t scanline = TIFFScanlineSize64(tif_);
        if (scanline == 0) throw PageRefused("unsupported sample layout");
        // libjpeg hands subsampled colour on as whole RGB rows.
        if (photometric_ == PHOTOMETRIC_YCBCR) scanline = std::max<uint64_t>(scanline, uint64_t{width_} * 3);
        const uint64_t own = scanline * height_ * Planes();
        decodedBytesBound_ = kMaxDecodedBytesPerPageByte * own + kDecodedBytesSlack;
        const uint64_t toDecode = tiled_ ? uint64_t{TIFFNumberOfTiles(tif_)} * TIFFTileSize64(tif_) : own;
        if (toDecode > decodedBytesBound_) {
            throw PageBeyondBounds("page of " + size + " would decode " + InMib(toDecode) + ", its pixels hold " +
                                   InMib(own));
        }
    }

    // The most coded bytes one strip or tile may bring into memory: libtiff
    // reads a strip's or tile's coded bytes whole, as far as the file has
    // them.
    uint64_t LargestCodedUnit() const {
        uint64_t largest = 0;
        const uint32_t units = tiled_ ? TIFFNumberOfTiles(tif_) : TIFFNumberOfStrips(tif_);
        for (uint32_t i = 0; i < units; ++i) largest = std::max(largest, TIFFGetStrileByteCount(tif_, i));
        return std::min(largest, fileBytes_);
    }

    // Everything decoding the page holds at once, from what the file claims.
    void CheckBudget(const std::string& size, PixelFormat format, int factor) const {
        const uint64_t rowBytes = RowBytes(static_cast<int>(width_), format);
        const uint64_t kept = factor == 1 ? rowBytes * height_
                                          : ReducedBytes(format, factor) +
                                                uint64_t{4} * ReducedSide(static_cast<int>(width_), factor) * 3;
        const uint64_t coded = LargestCodedUnit();
        uint64_t buffers = 0;
        if (tiled_) {
            const uint64_t tile = TIFFTileSize64(tif_) * (IsDirect() ? 1 : Planes());
            const uint64_t band = IsDirect() ? rowBytes * tileLength_ : uint64_t{width_} * RgbaTileBandRows() * 4;
            buffers = tile + coded + band + rowBytes;
        } else {
            const uint64_t scanline = TIFFScanlineSize64(tif_);
            const uint64_t rows = RowBandRows(scanline);
            const uint64_t band = scanline * rows * Planes() + (IsDirect() ? 0 : uint64_t{width_} * rows * 4);
            const uint64_t ownStrip = DecodesIntoTheRowsAsked(compression_) ? 0 : TIFFStripSize64(tif_);
            buffers = band + coded + ownStrip + rowBytes;
        }
        if (kept + buffers > limits_.maxDecodeBytes) {
            throw PageBeyondBounds("page of " + size + " needs " + InMib(kept + buffers) +
                                   " to decode, more than the " + InMib(limits_.maxDecodeBytes) + " allowed");
        }
    }

    uint64_t ReducedBytes(PixelFormat format, int factor) const {
        return uint64_t{RowBytes(ReducedSide(static_cast<int>(width_), factor), format)} *
               ReducedSide(static_cast<int>(height_), factor);
    }

    // Rows read and converted at a time on a stripped page: a few megabytes,
    // whole blocks of subsampled colour.
    uint32_t RowBandRows(uint64_t scanline) const {
        if (IsDirect()) return 1;
        const uint64_t perRow = scanline * Planes() + uint64_t{width_} * 4;
        const uint64_t bandBytes = std::min(kRowBandBytes, limits_.maxDecodeBytes / kBudgetShareOfABand);
        uint64_t rows = std::clamp<uint64_t>(bandBytes / std::max<uint64_t>(perRow, 1), 1, height_);
        uint16_t subX = 1;
        uint16_t subY = 1;
        if (photometric_ == PHOTOMETRIC_YCBCR) TIFFGetFieldDefaulted(tif_, TIFFTAG_YCBCRSUBSAMPLING, &subX, &subY);
        subY = std::max<uint16_t>(subY, 1);
        rows = std::max<uint64_t>(subY, rows / subY * subY);
        return static_cast<uint32_t>(rows);
    }

    // Whole tile rows per band, as many as fit a few megabytes of raster.
    uint32_t RgbaTileBandRows() const {
        const uint64_t perTileRow = uint64_t{width_} * tileLength_ * 4;
        const uint64_t bandBytes = std::min(kTileBandBytes, limits_.maxDecodeBytes / kBudgetShareOfABand);
        const uint64_t tileRows = std::max<uint64_t>(1, bandBytes / std::max<uint64_t>(perTileRow, 1));
        return static_cast<uint32_t>(std::min<uint64_t>(tileRows * tileLength_, TileSideAllowed(height_)));
    }

    // The page, row by row, kept whole or reduced as it comes.
    Bitmap DecodeRows(PixelFormat format, int factor) {
        std::optional<BoxReducer> reducer;
        Bitmap whole;
        if (factor > 1) {
            reducer.emplace(static_cast<int>(width_), static_cast<int>(height_), format, factor,
                            limits_.maxBitmapBytes);
        } else {
            whole = MakeBitmap(static_cast<int>(width_), static_cast<int>(height_), format, limits_.maxBitmapBytes);
        }
        uint32_t y = 0;
        const auto addRow = [&](const uint8_t* row) {
            if (y >= height_) return;
            if (reducer) {
                reducer->AddRow(row);
            } else {
                std::memcpy(whole.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(whole.stride), row,
                            static_cast<size_t>(whole.stride));
            }
            ++y;
        };
        if (IsDirect()) {
            if (tiled_) {
                DecodeTileBands(format, addRow);
            } else {
                DecodeScanlines(format, addRow);
            }
        } else {
            DecodeThroughRgba(format, addRow);
        }
        if (y != height_) throw PageRefused("image data missing");
        return reducer ? reducer->Take() : std::move(whole);
    }

    // Our bitmaps keep black as a set bit and as 0 in grey.
    bool InvertsDirectPixels(PixelFormat format) const {
        if (format == PixelFormat::Rgb24) return false;
        return format == PixelFormat::Bilevel ? photometric_ == PHOTOMETRIC_MINISBLACK
                                              : photometric_ == PHOTOMETRIC_MINISWHITE;
    }

    // A row as decoded, made ours: black kept as black is, and no bits past
    // the right edge of a 1-bit row.
    void FinishDirectRow(PixelFormat format, uint8_t* row, size_t rowBytes) const {
        if (InvertsDirectPixels(format)) {
            for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
        }
        if (format == PixelFormat::Bilevel && (width_ & 7) != 0) {
            row[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - (width_ & 7)));
        }
    }

    // Strips row by row: beside the rows only a strip's coded bytes are
    // held, however large the strip decodes.
    template <typename AddRow>
    void DecodeScanlines(PixelFormat format, AddRow addRow) {
        const size_t rowBytes = RowBytes(static_cast<int>(width_), format);
        if (TIFFScanlineSize64(tif_) != rowBytes) throw PageRefused("unsupported sample layout");
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t y = 0; y < height_; ++y) {
            if (TIFFReadScanline(tif_, row.data(), y, 0) != 1) ThrowIfFailed("damaged or truncated image data", true);
            ThrowIfDamaged("strip");
            decodedBytes_ += rowBytes;
            FinishDirectRow(format, row.data(), rowBytes);
            addRow(row.data());
        }
    }

    // Reads a page's tiles one row of tiles at a time.
    struct TileReader {
        TileReader(PageDecoder& decoder, size_t pageRowBytes) : d(decoder), rowBytes(pageRowBytes) {
            tileRowBytes = TIFFTileRowSize64(d.tif_);
            const uint64_t tileBytes = TIFFTileSize64(d.tif_);
            bitsPerPixel = static_cast<uint64_t>(d.bitsPerSample_) * d.samplesPerPixel_;
            if ((d.tileWidth_ * bitsPerPixel) % 8 != 0 || tileBytes == 0 || tileBytes > d.limits_.maxDecodeBytes ||
                tileRowBytes * d.tileLength_ != tileBytes) {
                throw PageRefused("unsupported tile layout");
            }
            tile.resize(static_cast<size_t>(tileBytes));
        }

        // Rows y to y + length (or the page's end) into `into`, rowBytes apart.
        void ReadRow(uint32_t y, uint8_t* into) {
            const uint32_t rows = std::min(d.tileLength_, d.height_ - y);
            for (uint32_t x = 0; x < d.width_; x += d.tileWidth_) {
                const tmsize_t got = TIFFReadEncodedTile(d.tif_, TIFFComputeTile(d.tif_, x, y, 0, 0), tile.data(),
                                                         static_cast<tmsize_t>(tile.size()));
                if (got != static_cast<tmsize_t>(tile.size())) d.ThrowIfFailed("damaged or truncated image data", true);
                d.ThrowIfDamaged("tile");
                d.decodedBytes_ += tile.size();
                const size_t offset = static_cast<size_t>(x * bitsPerPixel / 8);
                const size_t bytes = std::min<size_t>(static_cast<size_t>(tileRowBytes), rowBytes - offset);
                for (uint32_t r = 0; r < rows; ++r) {
                    std::memcpy(into + r * rowBytes + offset, tile.data() + r * tileRowBytes, bytes);
                }
            }
        }

        PageDecoder& d;
        size_t rowBytes;
        uint64_t tileRowBytes = 0;
        uint64_t bitsPerPixel = 0;
        std::vector<uint8_t> tile;
    };

    // A tiled page: a row of tiles at a time, then row by row.
    template <typename AddRow>
    void DecodeTileBands(PixelFormat format, AddRow addRow) {
        const size_t rowBytes = RowBytes(static_cast<int>(width_), format);
        if (TIFFScanlineSize64(tif_) != rowBytes) throw PageRefused("unsupported sample layout");
        TileReader tiles(*this, rowBytes);
        std::vector<uint8_t> band(rowBytes * tileLength_);
        for (uint32_t y = 0; y < height_; y += tileLength_) {
            tiles.ReadRow(y, band.data());
            const uint32_t rows = std::min(tileLength_, height_ - y);
            for (uint32_t r = 0; r < rows; ++r) {
                FinishDirectRow(format, band.data() + r * rowBytes, rowBytes);
                addRow(band.data() + r * rowBytes);
            }
        }
    }

    // Everything else (palette, 16-bit, CMYK, YCbCr, alpha, separate planes)
    // goes through libtiff's RGBA conversion, composited over white paper,
    // a band of rows at a time: the page in RGBA is never held whole.
    template <typename AddRow>
    void DecodeThroughRgba(PixelFormat format, AddRow addRow) {
        char message[1024] = "";
        if (TIFFRGBAImageOK(tif_, message) != 1) throw PageRefused(std::string("unsupported page: ") + message);
        TIFFRGBAImage image;
        if (TIFFRGBAImageBegin(&image, tif_, 0, message) != 1)
            throw PageRefused(std::string("unsupported page: ") + message);
        struct ImageEnd {
            TIFFRGBAImage& image;
            ~ImageEnd() { TIFFRGBAImageEnd(&image); }
        } end{image};
        image.req_orientation = image.orientation;  // rows as stored; Reorient handles every orientation alike
        std::vector<uint8_t> row(RowBytes(static_cast<int>(width_), format));
        // libtiff premultiplies colour by an alpha; grey with an alpha it
        // hands on as stored.
        const bool greyResult = format == PixelFormat::Gray8;
        const bool premultiplied = !(greyResult && unassociatedAlpha_);
        const auto emit = [&](const uint32_t* from) {
            for (uint32_t x = 0; x < width_; ++x) {
                const uint32_t p = from[x];
                const uint32_t a = TIFFGetA(p);
                auto over = [a, premultiplied](uint32_t c) {
                    return static_cast<uint8_t>(premultiplied ? std::min<uint32_t>(255, c + 255 - a)
                                                              : (c * a + 255 * (255 - a) + 127) / 255);
                };
                if (greyResult) {
                    row[x] = over(TIFFGetR(p));
                } else {
                    row[3 * x] = over(TIFFGetR(p));
                    row[3 * x + 1] = over(TIFFGetG(p));
                    row[3 * x + 2] = over(TIFFGetB(p));
                }
            }
            addRow(row.data());
        };
        if (tiled_) {
            ReadRgbaTiles(image, emit);
        } else {
            ReadRgbaScanlines(image, emit);
        }
    }

    // A band of whole tile rows at a time, each tile decoded once.
    template <typename Emit>
    void ReadRgbaTiles(TIFFRGBAImage& image, Emit emit) {
        const uint32_t band = RgbaTileBandRows();
        std::vector<uint32_t> raster(static_cast<size_t>(width_) * band);
        const uint64_t tilesAcross = (uint64_t{width_} + tileWidth_ - 1) / tileWidth_;
        const uint64_t tileBytes = TIFFTileSize64(tif_) * Planes();
        for (uint32_t top = 0; top < height_; top += band) {
            const uint32_t rows = std::min(band, height_ - top);
            image.row_offset = static_cast<int>(top);
            if (TIFFRGBAImageGet(&image, raster.data(), width_, rows) != 1) {
                ThrowIfFailed("damaged or truncated image data", true);
            }
            ThrowIfDamaged("page");
            decodedBytes_ += tilesAcross * ((rows + tileLength_ - 1) / tileLength_) * tileBytes;
            for (uint32_t y = 0; y < rows; ++y) emit(raster.data() + static_cast<size_t>(y) * width_);
        }
    }

    // Strips of any size, a few rows at a time: the rows are decoded by us
    // and converted by libtiff's own routine for the page's kind.
    template <typename Emit>
    void ReadRgbaScanlines(TIFFRGBAImage& image, Emit emit) {
        // Set up now, for a JPEG colour page decoded to RGB by libjpeg.
        const uint64_t scanline = TIFFScanlineSize64(tif_);
        if (scanline == 0) throw PageRefused("unsupported sample layout");
        const uint32_t band = RowBandRows(scanline);
        const bool separate = image.isContig == 0;
        const int planes = separate ? std::max<int>(samplesPerPixel_, 1) : 1;
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(planes),
                                               std::vector<uint8_t>(static_cast<size_t>(scanline * band)));
        std::vector<uint32_t> raster(static_cast<size_t>(width_) * band);
        for (uint32_t top = 0; top < height_; top += band) {
            const uint32_t count = std::min(band, height_ - top);
            for (uint32_t r = 0; r < count; ++r) {
                for (int plane = 0; plane < planes; ++plane) {
                    uint8_t* into = rows[static_cast<size_t>(plane)].data() + r * scanline;
                    if (TIFFReadScanline(tif_, into, top + r, static_cast<uint16_t>(plane)) != 1) {
                        ThrowIfFailed("damaged or truncated image data", true);
                    }
                }
            }
            ThrowIfDamaged("strip");
            decodedBytes_ += scanline * count * static_cast<uint64_t>(planes);
            if (separate) {
                // Grey and palette pages have one colour plane; an alpha,
                // or a CMYK page's black, comes after the colour planes.
                const int colours = ColourSamples(photometric_) == 1 ? 1 : 3;
                const auto plane = [&](int i) {
                    return rows[static_cast<size_t>(std::clamp(i, 0, planes - 1))].data();
                };
                uint8_t* alpha = image.alpha != 0 && planes > colours ? plane(colours) : nullptr;
                image.put.separate(&image, raster.data(), 0, top, width_, count, 0, 0, plane(0),
                                   colours == 1 ? plane(0) : plane(1), colours == 1 ? plane(0) : plane(2), alpha);
            } else {
                image.put.contig(&image, raster.data(), 0, top, width_, count, 0, 0, rows[0].data());
            }
            for (uint32_t y = 0; y < count; ++y) emit(raster.data() + static_cast<size_t>(y) * width_);
        }
    }

    void SetResolution(TiffPage& page) const {
        float x = 0;
        float y = 0;
        uint16_t unit = RESUNIT_INCH;
        const bool hasX = TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &x) == 1 && std::isfinite(x) && x > 0;
        const bool hasY = TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &y) == 1 && std::isfinite(y) && y > 0;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
        page.dpiX = page.dpiY = kFallbackDpi;
        if (!hasX && !hasY) return;
        double dx = hasX ? x : y;
        double dy = hasY ? y : x;
        if (unit == RESUNIT_CENTIMETER) {
            dx *= 2.54;
            dy *= 2.54;
        } else if (unit == RESUNIT_NONE) {
            // Only the ratio is meaningful: keep it around the fallback.
            dy = kFallbackDpi * (dy / dx);
            dx = kFallbackDpi;
        }
        auto toDpi = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 1.0, 100000.0))); };
        page.dpiX = toDpi(dx);
        page.dpiY = toDpi(dy);
    }

    TIFF* tif_;
    TiffDiagnostics& diagnostics_;
    const TiffLoadLimits& limits_;
    uint64_t fileBytes_;
    int warningsBeforeDecoding_ = 0;
    uint64_t decodedBytes_ = 0;
    uint64_t decodedBytesBound_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint16_t bitsPerSample_ = 1;
    uint16_t samplesPerPixel_ = 1;
    uint16_t planarConfig_ = PLANARCONFIG_CONTIG;
    uint16_t orientation_ = ORIENTATION_TOPLEFT;
    uint16_t photometric_ = PHOTOMETRIC_MINISWHITE;
    uint16_t compression_ = COMPRESSION_NONE;
    bool unassociatedAlpha_ = false;
    bool tiled_ = false;
    uint32_t tileWidth_ = 0;
    uint32_t tileLength_ = 0;
};

// A refused page as the caller sees it: never an exception from a bad file.
TiffPage Refused(const std::exception& e, int pageCount) {
    TiffPage page;
    page.pageCount = pageCount;
    page.error = e.what();
    page.beyondBounds = dynamic_cast<const PageBeyondBounds*>(&e) != nullptr;
    return page;
}

}  // namespace

struct TiffFile::State {
    explicit State(const TiffLoadLimits& fileLimits) : limits(fileLimits) {}
    ~State() {
        tif.reset();  // before the descriptor it reads goes
        if (fileSource.fd >= 0) ::close(fileSource.fd);
    }

    // Opens with `open` and counts the pages; a failure refuses every page.
    template <typename Open>
    void Start(Open open) {
        try {
            options =
                std::make_unique<TiffOpenOptions>(diagnostics, std::min(limits.maxBitmapBytes, limits.maxDecodeBytes));
            tif.reset(open(options->Get()));
            if (!tif) {
                throw PageRefused("not a readable TIFF file" +
                                  (diagnostics.firstError.empty() ? "" : ": " + diagnostics.firstError));
            }
            const PageChain chain = WalkPageChain(tif.get(), limits.maxPages);
            switch (chain.verdict) {
                case PageChain::Verdict::TooManyPages:
                    throw PageBeyondBounds("file holds more than " + std::to_string(limits.maxPages) + " pages");
                case PageChain::Verdict::Loops:
                    throw PageBeyondBounds("the file's chain of pages loops back after " +
                                           std::to_string(chain.offsets.size()) + " page(s)");
                case PageChain::Verdict::Damaged:
                    // A file cut short: its last directory cannot be read.
                    throw PageRefused("damaged or truncated file");
                case PageChain::Verdict::Complete: break;
            }
            pageCount = static_cast<int>(chain.offsets.size());
            current = 0;
            fileBytes = TIFFGetSizeProc(tif.get())(TIFFClientdata(tif.get()));
        } catch (const std::exception& e) {
            Refuse(e);
        }
    }

    void Refuse(const std::exception& e) {
        refusal = Refused(e, pageCount);
        refused = true;
    }

    TiffLoadLimits limits;
    TiffDiagnostics diagnostics;
    std::unique_ptr<TiffOpenOptions> options;
    FileReadSource fileSource;
    MemoryReadSource memorySource;
    TiffPtr tif;
    bool refused = false;
    TiffPage refusal;
    int pageCount = 0;
    int current = -1;  // the page whose directory the handle is at
    uint64_t fileBytes = 0;
};

TiffFile::TiffFile(const std::string& path, const TiffLoadLimits& limits) : state_(std::make_unique<State>(limits)) {
    // Non-blocking open: a FIFO dropped into a hot folder must not hang the
    // worker. A link is not followed: whoever may write the hot folder must
    // not get another user's file printed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        state_->Refuse(PageRefused("cannot open " + path + ": " + std::strerror(errno)));
        return;
    }
    state_->fileSource.fd = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        state_->Refuse(PageRefused(path + " is not a regular file"));
        return;
    }
    // No memory mapping: a file truncated while we read it gives a read
    // error instead of SIGBUS.
    State& state = *state_;
    state.Start([&](TIFFOpenOptions* options) { return OpenTiffForReading(state.fileSource, path.c_str(), options); });
}

TiffFile::TiffFile(const uint8_t* data, size_t size, const TiffLoadLimits& limits)
    : state_(std::make_unique<State>(limits)) {
    State& state = *state_;
    state.memorySource = MemoryReadSource{data, data == nullptr ? 0 : size, 0};
    state.Start([&](TIFFOpenOptions* options) { return OpenTiffForReading(state.memorySource, options); });
}

TiffFile::~TiffFile() = default;

bool TiffFile::ReadsOnTo(int index) const {
    return !state_->refused && index > state_->current && index < state_->pageCount;
}

TiffPage TiffFile::ReadPage(int index) {
    State& state = *state_;
    if (state.refused) return state.refusal;
    TiffPage page;
    page.pageCount = state.pageCount;
    try {
        if (index < 0 || index >= state.pageCount) {
            throw PageRefused("page " + std::to_string(index) + " not in a file of " + std::to_string(state.pageCount) +
                              " page(s)");
        }
        // What libtiff said about another page says nothing about this one.
        state.diagnostics.failed = false;
        state.diagnostics.firstError.clear();
        TIFF* tif = state.tif.get();
        const auto unreadable = [&] {
            const std::string& why = state.diagnostics.firstError;
            return PageRefused("page directory unreadable" + (why.empty() ? "" : ": " + why));
        };
        if (index < state.current) {
            state.current = state.pageCount;  // unknown until the directory is read
            if (TIFFSetDirectory(tif, static_cast<tdir_t>(index)) != 1) throw unreadable();
            state.current = index;
        }
        while (state.current < index) {
            const int next = state.current + 1;
            state.current = state.pageCount;
            if (TIFFReadDirectory(tif) != 1) throw unreadable();
            state.current = next;
        }
        if (state.diagnostics.failed) throw unreadable();
        PageDecoder(tif, state.diagnostics, state.limits, state.fileBytes).Decode(page);
    } catch (const std::exception& e) {
        // Memory exhaustion and size refusals end up here too.
        return Refused(e, state.pageCount);
    }
    return page;
}

TiffPage LoadTiffPage(const std::string& path, int pageIndex, const TiffLoadLimits& limits) {
    return TiffFile(path, limits).ReadPage(pageIndex);
}

TiffPage LoadTiffPage(const uint8_t* data, size_t size, int pageIndex, const TiffLoadLimits& limits) {
    return TiffFile(data, size, limits).ReadPage(pageIndex);
}

}  // namespace imaging
