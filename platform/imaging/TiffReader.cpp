#include "TiffReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BitmapOps.h"
#include "BitmapTransform.h"
#include "BoxReduction.h"
#include "NormalisedPageSize.h"
#include "TiffMemoryIO.h"

namespace imaging {
namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// A reduced page is decoded a band of rows at a time; with libtiff's own
// buffer for a strip or tile beside it, this keeps a page within bounds.
constexpr size_t kMaxBandBytes = size_t{64} * 1024 * 1024;

// Raised inside the decoder; becomes TiffPage::error.
struct PageRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct PageBeyondBounds : PageRefused {
    using PageRefused::PageRefused;
};

class PageDecoder {
public:
    PageDecoder(TIFF* tif, TiffDiagnostics& diagnostics, const TiffLoadLimits& limits)
        : tif_(tif), diagnostics_(diagnostics), limits_(limits) {}

    void Decode(int pageIndex, TiffPage& page) {
        const tdir_t count = TIFFNumberOfDirectories(tif_);
        // A file cut short reports fewer pages; the only trace is an error
        // while counting.
        ThrowIfFailed("damaged or truncated file");
        if (count == 0) throw PageRefused("file holds no page");
        page.pageCount = static_cast<int>(std::min<tdir_t>(count, static_cast<tdir_t>(INT32_MAX)));
        if (pageIndex < 0 || pageIndex >= page.pageCount) {
            throw PageRefused("page " + std::to_string(pageIndex) + " not in a file of " +
                              std::to_string(page.pageCount) + " page(s)");
        }
        if (TIFFSetDirectory(tif_, static_cast<tdir_t>(pageIndex)) != 1) ThrowIfFailed("page directory unreadable", true);
        ThrowIfFailed("page directory unreadable");

        ReadLayout();
        SetResolution(page);
        const PixelFormat format = KeptFormat();
        const int factor = PlanPage(page, format);
        warningsBeforeDecoding_ = diagnostics_.warnings;
        Bitmap stored = factor > 1 ? DecodeReduced(format, factor) : DecodePixels(format);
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
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
        if (format != PixelFormat::Bilevel || compression != COMPRESSION_CCITTFAX4 || TIFFIsTiled(tif_) ||
            TIFFNumberOfStrips(tif_) != 1) {
            return nullptr;
        }
        uint32_t options = 0;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_GROUP4OPTIONS, &options);
        if (options & GROUP4OPT_UNCOMPRESSED) return nullptr;
        const uint64_t size = TIFFGetStrileByteCount(tif_, 0);
        if (size == 0 || size > limits_.maxBitmapBytes) return nullptr;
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
        if (TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width_) != 1 || TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height_) != 1) {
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
        if (TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric_) != 1) {
            // Fax software leaves it out; white is zero in fax data.
            photometric_ = samplesPerPixel_ >= 3 ? PHOTOMETRIC_RGB
                           : bitsPerSample_ == 1 ? PHOTOMETRIC_MINISWHITE
                                                 : PHOTOMETRIC_MINISBLACK;
        }
    }

    // Decoded by us into the page's own format (1-bit, 8-bit grey, 8-bit
    // RGB); anything else through libtiff's RGBA reader.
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
        const bool greyResult = samplesPerPixel_ <= 2 &&
                                (photometric_ == PHOTOMETRIC_MINISWHITE || photometric_ == PHOTOMETRIC_MINISBLACK);
        return greyResult ? PixelFormat::Gray8 : PixelFormat::Rgb24;
    }

    // Refuses, before anything is decoded, a page beyond the limits: too
    // many pixels as stored or once made square, no row once made square,
    // more memory than a decoded page may take. Returns the factor a grey
    // or colour page is reduced by (1: kept as it is).
    int PlanPage(const TiffPage& page, PixelFormat format) const {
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
        const int factor = format == PixelFormat::Bilevel
                               ? 1
                               : ReductionFactor(w, h, dpiX, dpiY, limits_.maxGreyColourPixels);
        const size_t rows = static_cast<size_t>(std::max(h, square.newHeight));
        if (factor == 0 || (factor == 1 && RowBytes(w, format) > limits_.maxBitmapBytes / rows)) {
            throw PageBeyondBounds("page of " + size + " needs more memory than allowed");
        }
        return factor;
    }

    Bitmap DecodePixels(PixelFormat format) {
        if (IsDirect()) {
            Bitmap bitmap = DecodeDirect(format);
            if (InvertsDirectPixels(format)) Invert(bitmap);
            return bitmap;
        }
        Bitmap bitmap = MakeBitmap(static_cast<int>(width_), static_cast<int>(height_), format, limits_.maxBitmapBytes);
        uint32_t y = 0;
        DecodeThroughRgba(format, [&](const uint8_t* row) {
            std::memcpy(bitmap.pixels.data() + static_cast<size_t>(y++) * static_cast<size_t>(bitmap.stride), row,
                        static_cast<size_t>(bitmap.stride));
        });
        return bitmap;
    }

    // Our bitmaps keep black as a set bit and as 0 in grey.
    bool InvertsDirectPixels(PixelFormat format) const {
        if (format == PixelFormat::Rgb24) return false;
        return format == PixelFormat::Bilevel ? photometric_ == PHOTOMETRIC_MINISBLACK
                                              : photometric_ == PHOTOMETRIC_MINISWHITE;
    }

    // Every row decoded, one at a time, into the reduced page: strips row
    // by row (libtiff reads a strip's data bit by bit as it goes), tiles a
    // row of tiles at a time, other layouts through the RGBA reader in bands.
    Bitmap DecodeReduced(PixelFormat format, int factor) {
        BoxReducer reducer(static_cast<int>(width_), static_cast<int>(height_), format, factor, limits_.maxBitmapBytes);
        const auto addRow = [&](const uint8_t* row) { reducer.AddRow(row); };
        if (!IsDirect()) {
            DecodeThroughRgba(format, addRow);
        } else if (TIFFIsTiled(tif_)) {
            DecodeTileBands(format, addRow);
        } else {
            DecodeScanlines(format, addRow);
        }
        return reducer.Take();
    }

    template <typename AddRow>
    void DecodeScanlines(PixelFormat format, AddRow addRow) {
        const size_t rowBytes = RowBytes(static_cast<int>(width_), format);
        if (TIFFScanlineSize64(tif_) != rowBytes) throw PageRefused("unsupported sample layout");
        const bool invert = InvertsDirectPixels(format);
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t y = 0; y < height_; ++y) {
            if (TIFFReadScanline(tif_, row.data(), y, 0) != 1) ThrowIfFailed("damaged or truncated image data", true);
            ThrowIfDamaged("strip");
            if (invert) {
                for (auto& value : row) value = static_cast<uint8_t>(255 - value);
            }
            addRow(row.data());
        }
    }

    Bitmap DecodeDirect(PixelFormat format) {
        Bitmap bitmap = MakeBitmap(static_cast<int>(width_), static_cast<int>(height_), format, limits_.maxBitmapBytes);
        const size_t rowBytes = static_cast<size_t>(bitmap.stride);
        if (TIFFScanlineSize64(tif_) != rowBytes) throw PageRefused("unsupported sample layout");
        if (TIFFIsTiled(tif_)) {
            DecodeTiles(bitmap, rowBytes);
        } else {
            DecodeStrips(bitmap, rowBytes);
        }
        return bitmap;
    }

    void DecodeStrips(Bitmap& bitmap, size_t rowBytes) {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height_);
        const uint32_t strips = TIFFNumberOfStrips(tif_);
        for (uint32_t row = 0, strip = 0; row < height_; row += rowsPerStrip, ++strip) {
            if (strip >= strips) throw PageRefused("image data missing");
            const uint32_t rows = std::min(rowsPerStrip, height_ - row);
            const tmsize_t bytes = static_cast<tmsize_t>(rows * rowBytes);
            uint8_t* into = bitmap.pixels.data() + static_cast<size_t>(row) * rowBytes;
            const tmsize_t got = TIFFReadEncodedStrip(tif_, strip, into, bytes);
            if (got != bytes) ThrowIfFailed("damaged or truncated image data", true);
            ThrowIfDamaged("strip");
        }
    }

    void DecodeTiles(Bitmap& bitmap, size_t rowBytes) {
        TileReader tiles(*this, rowBytes);
        for (uint32_t y = 0; y < height_; y += tiles.length) {
            tiles.ReadRow(y, bitmap.pixels.data() + static_cast<size_t>(y) * rowBytes);
        }
        if (bitmap.format == PixelFormat::Bilevel && (width_ & 7) != 0) {
            // A tile reaching past the right edge leaves bits in the row padding.
            const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - (width_ & 7)));
            for (uint32_t y = 0; y < height_; ++y) bitmap.pixels[y * rowBytes + rowBytes - 1] &= keep;
        }
    }

    // Reads a page's tiles one row of tiles at a time.
    struct TileReader {
        TileReader(PageDecoder& decoder, size_t pageRowBytes) : d(decoder), rowBytes(pageRowBytes) {
            TIFFGetField(d.tif_, TIFFTAG_TILEWIDTH, &width);
            TIFFGetField(d.tif_, TIFFTAG_TILELENGTH, &length);
            tileRowBytes = TIFFTileRowSize64(d.tif_);
            const uint64_t tileBytes = TIFFTileSize64(d.tif_);
            bitsPerPixel = static_cast<uint64_t>(d.bitsPerSample_) * d.samplesPerPixel_;
            if (width == 0 || length == 0 || (width * bitsPerPixel) % 8 != 0 || tileBytes == 0 ||
                tileBytes > d.limits_.maxBitmapBytes || tileRowBytes * length != tileBytes) {
                throw PageRefused("unsupported tile layout");
            }
            tile.resize(static_cast<size_t>(tileBytes));
        }

        // Rows y to y + length (or the page's end) into `into`, rowBytes apart.
        void ReadRow(uint32_t y, uint8_t* into) {
            const uint32_t rows = std::min(length, d.height_ - y);
            for (uint32_t x = 0; x < d.width_; x += width) {
                const tmsize_t got = TIFFReadEncodedTile(d.tif_, TIFFComputeTile(d.tif_, x, y, 0, 0), tile.data(),
                                                         static_cast<tmsize_t>(tile.size()));
                if (got != static_cast<tmsize_t>(tile.size())) d.ThrowIfFailed("damaged or truncated image data", true);
                d.ThrowIfDamaged("tile");
                const size_t offset = static_cast<size_t>(x * bitsPerPixel / 8);
                const size_t bytes = std::min<size_t>(static_cast<size_t>(tileRowBytes), rowBytes - offset);
                for (uint32_t r = 0; r < rows; ++r) {
                    std::memcpy(into + r * rowBytes + offset, tile.data() + r * tileRowBytes, bytes);
                }
            }
        }

        PageDecoder& d;
        size_t rowBytes;
        uint32_t width = 0;
        uint32_t length = 0;
        uint64_t tileRowBytes = 0;
        uint64_t bitsPerPixel = 0;
        std::vector<uint8_t> tile;
    };

    // A reduced tiled page: a row of tiles at a time, then row by row.
    template <typename AddRow>
    void DecodeTileBands(PixelFormat format, AddRow addRow) {
        const size_t rowBytes = RowBytes(static_cast<int>(width_), format);
        if (TIFFScanlineSize64(tif_) != rowBytes) throw PageRefused("unsupported sample layout");
        TileReader tiles(*this, rowBytes);
        if (rowBytes * tiles.length > std::min(kMaxBandBytes, limits_.maxBitmapBytes)) {
            throw PageRefused("unsupported tile layout");
        }
        std::vector<uint8_t> band(rowBytes * tiles.length);
        const bool invert = InvertsDirectPixels(format);
        for (uint32_t y = 0; y < height_; y += tiles.length) {
            tiles.ReadRow(y, band.data());
            if (invert) {
                for (auto& value : band) value = static_cast<uint8_t>(255 - value);
            }
            const uint32_t rows = std::min(tiles.length, height_ - y);
            for (uint32_t r = 0; r < rows; ++r) addRow(band.data() + r * rowBytes);
        }
    }

    // Everything else (palette, 16-bit, CMYK, YCbCr, alpha, separate planes)
    // goes through libtiff's RGBA reader, composited over white paper. It
    // reads a band of whole strips or tiles at a time, so the page in RGBA
    // is never held whole.
    template <typename AddRow>
    void DecodeThroughRgba(PixelFormat format, AddRow addRow) {
        char message[1024] = "";
        if (TIFFRGBAImageOK(tif_, message) != 1) throw PageRefused(std::string("unsupported page: ") + message);
        const uint32_t band = RgbaBandRows();
        if (static_cast<uint64_t>(width_) * band > std::min(kMaxBandBytes, limits_.maxBitmapBytes) / 4) {
            throw PageRefused("page needs more memory than allowed");
        }
        std::vector<uint32_t> raster(static_cast<size_t>(width_) * band);
        std::vector<uint8_t> row(RowBytes(static_cast<int>(width_), format));
        const bool greyResult = format == PixelFormat::Gray8;

        TIFFRGBAImage image;
        if (TIFFRGBAImageBegin(&image, tif_, 0, message) != 1) throw PageRefused(std::string("unsupported page: ") + message);
        struct ImageEnd {
            TIFFRGBAImage& image;
            ~ImageEnd() { TIFFRGBAImageEnd(&image); }
        } end{image};
        image.req_orientation = image.orientation;  // rows as stored; Reorient handles every orientation alike
        for (uint32_t top = 0; top < height_; top += band) {
            const uint32_t rows = std::min(band, height_ - top);
            image.row_offset = static_cast<int>(top);
            if (TIFFRGBAImageGet(&image, raster.data(), width_, rows) != 1) {
                ThrowIfFailed("damaged or truncated image data", true);
            }
            ThrowIfDamaged("page");
            for (uint32_t y = 0; y < rows; ++y) {
                const uint32_t* from = raster.data() + static_cast<size_t>(y) * width_;
                for (uint32_t x = 0; x < width_; ++x) {
                    const uint32_t p = from[x];
                    const uint32_t a = TIFFGetA(p);
                    auto over = [a](uint32_t c) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
                    if (greyResult) {
                        row[x] = over(TIFFGetR(p));
                    } else {
                        row[3 * x] = over(TIFFGetR(p));
                        row[3 * x + 1] = over(TIFFGetG(p));
                        row[3 * x + 2] = over(TIFFGetB(p));
                    }
                }
                addRow(row.data());
            }
        }
    }

    // Whole strips or tiles per band, so each is decoded once, and at least
    // a few hundred rows, so a page is not read in thousands of calls.
    uint32_t RgbaBandRows() const {
        uint32_t unit = 0;
        if (TIFFIsTiled(tif_)) {
            TIFFGetField(tif_, TIFFTAG_TILELENGTH, &unit);
        } else {
            TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &unit);
        }
        unit = std::clamp<uint32_t>(unit, 1, height_);
        const uint32_t perBand = std::max<uint32_t>(1, 256 / unit);
        return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(unit) * perBand, height_));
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
    int warningsBeforeDecoding_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint16_t bitsPerSample_ = 1;
    uint16_t samplesPerPixel_ = 1;
    uint16_t planarConfig_ = PLANARCONFIG_CONTIG;
    uint16_t orientation_ = ORIENTATION_TOPLEFT;
    uint16_t photometric_ = PHOTOMETRIC_MINISWHITE;
};

// Opens with `open`, then decodes; shared by the file and memory entries.
template <typename Open>
TiffPage Load(Open open, int pageIndex, const TiffLoadLimits& limits) {
    TiffPage page;
    TiffDiagnostics diagnostics;
    try {
        TiffOpenOptions options(diagnostics, limits.maxBitmapBytes);
        TiffPtr tif(open(options.Get()));
        if (!tif) throw PageRefused("not a readable TIFF file" + (diagnostics.firstError.empty() ? "" : ": " + diagnostics.firstError));
        PageDecoder(tif.get(), diagnostics, limits).Decode(pageIndex, page);
    } catch (const std::exception& e) {
        // Memory exhaustion and size refusals end up here too: the caller
        // sees one refused page, never an exception from a bad file.
        const int pages = page.pageCount;
        page = TiffPage{};
        page.pageCount = pages;
        page.error = e.what();
        page.beyondBounds = dynamic_cast<const PageBeyondBounds*>(&e) != nullptr;
    }
    return page;
}

}  // namespace

TiffPage LoadTiffPage(const std::string& path, int pageIndex, const TiffLoadLimits& limits) {
    // Non-blocking open: a FIFO dropped into a hot folder must not hang the
    // worker. A link is not followed: whoever may write the hot folder must
    // not get another user's file printed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        TiffPage page;
        page.error = "cannot open " + path + ": " + std::strerror(errno);
        return page;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        TiffPage page;
        page.error = path + " is not a regular file";
        return page;
    }
    FileReadSource source;
    source.fd = fd;
    // No memory mapping: a file truncated while we read it gives a read
    // error instead of SIGBUS.
    TiffPage page = Load([&](TIFFOpenOptions* options) { return OpenTiffForReading(source, path.c_str(), options); },
                         pageIndex, limits);
    ::close(fd);
    return page;
}

TiffPage LoadTiffPage(const uint8_t* data, size_t size, int pageIndex, const TiffLoadLimits& limits) {
    MemoryReadSource source{data, data == nullptr ? 0 : size, 0};
    return Load([&](TIFFOpenOptions* options) { return OpenTiffForReading(source, options); }, pageIndex, limits);
}

}  // namespace imaging
