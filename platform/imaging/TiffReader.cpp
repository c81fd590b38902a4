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
#include "NormalisedPageSize.h"
#include "TiffMemoryIO.h"

namespace imaging {
namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Raised inside the decoder; becomes TiffPage::error.
struct PageRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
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
        warningsBeforeDecoding_ = diagnostics_.warnings;
        Bitmap stored = DecodePixels();
        if (IsStoredUpright()) {
            // Read after libtiff decoded the whole page without a complaint:
            // only data proved sound this way goes into a PDF unchanged.
            std::shared_ptr<const G4Data> g4 = ReadG4Source(stored.format);
            page.bitmap = std::move(stored);
            page.bitmap.g4Source = std::move(g4);
        } else {
            page.bitmap = Reorient(stored, orientation_);
        }
        SetResolution(page, page.bitmap.format);
        if (orientation_ >= 5) std::swap(page.dpiX, page.dpiY);
        RefuseUnprintable(page);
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
            throw PageRefused("page size " + std::to_string(width_) + " x " + std::to_string(height_) +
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

    Bitmap DecodePixels() {
        const bool grey = photometric_ == PHOTOMETRIC_MINISWHITE || photometric_ == PHOTOMETRIC_MINISBLACK;
        if (samplesPerPixel_ == 1 && grey && (bitsPerSample_ == 1 || bitsPerSample_ == 8)) {
            const PixelFormat format = bitsPerSample_ == 1 ? PixelFormat::Bilevel : PixelFormat::Gray8;
            Bitmap bitmap = DecodeDirect(format);
            // Our bitmaps keep black as a set bit and as 0 in grey.
            const bool invert = format == PixelFormat::Bilevel ? photometric_ == PHOTOMETRIC_MINISBLACK
                                                               : photometric_ == PHOTOMETRIC_MINISWHITE;
            if (invert) Invert(bitmap);
            return bitmap;
        }
        if (samplesPerPixel_ == 3 && bitsPerSample_ == 8 && photometric_ == PHOTOMETRIC_RGB &&
            planarConfig_ == PLANARCONFIG_CONTIG) {
            return DecodeDirect(PixelFormat::Rgb24);
        }
        return DecodeThroughRgba();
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
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileLength);
        const uint64_t tileRowBytes = TIFFTileRowSize64(tif_);
        const uint64_t tileBytes = TIFFTileSize64(tif_);
        const uint64_t bitsPerPixel = static_cast<uint64_t>(bitsPerSample_) * samplesPerPixel_;
        if (tileWidth == 0 || tileLength == 0 || (tileWidth * bitsPerPixel) % 8 != 0 || tileBytes == 0 ||
            tileBytes > limits_.maxBitmapBytes || tileRowBytes * tileLength != tileBytes) {
            throw PageRefused("unsupported tile layout");
        }
        std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
        for (uint32_t y = 0; y < height_; y += tileLength) {
            for (uint32_t x = 0; x < width_; x += tileWidth) {
                const tmsize_t got =
                    TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, x, y, 0, 0), tile.data(), static_cast<tmsize_t>(tileBytes));
                if (got != static_cast<tmsize_t>(tileBytes)) ThrowIfFailed("damaged or truncated image data", true);
                ThrowIfDamaged("tile");
                const size_t offset = static_cast<size_t>(x * bitsPerPixel / 8);
                const size_t bytes = std::min<size_t>(static_cast<size_t>(tileRowBytes), rowBytes - offset);
                const uint32_t rows = std::min(tileLength, height_ - y);
                for (uint32_t r = 0; r < rows; ++r) {
                    std::memcpy(bitmap.pixels.data() + (y + r) * rowBytes + offset, tile.data() + r * tileRowBytes, bytes);
                }
            }
        }
        if (bitmap.format == PixelFormat::Bilevel && (width_ & 7) != 0) {
            // A tile reaching past the right edge leaves bits in the row padding.
            const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - (width_ & 7)));
            for (uint32_t y = 0; y < height_; ++y) bitmap.pixels[y * rowBytes + rowBytes - 1] &= keep;
        }
    }

    // Everything else (palette, 16-bit, CMYK, YCbCr, alpha, separate planes)
    // goes through libtiff's RGBA reader, composited over white paper.
    Bitmap DecodeThroughRgba() {
        char message[1024] = "";
        if (TIFFRGBAImageOK(tif_, message) != 1) throw PageRefused(std::string("unsupported page: ") + message);
        const uint64_t pixels = static_cast<uint64_t>(width_) * height_;
        if (pixels > limits_.maxBitmapBytes / 4) throw PageRefused("page needs more memory than allowed");
        const bool greyResult = samplesPerPixel_ <= 2 &&
                                (photometric_ == PHOTOMETRIC_MINISWHITE || photometric_ == PHOTOMETRIC_MINISBLACK);
        Bitmap bitmap = MakeBitmap(static_cast<int>(width_), static_cast<int>(height_),
                                   greyResult ? PixelFormat::Gray8 : PixelFormat::Rgb24, limits_.maxBitmapBytes);
        std::vector<uint32_t> raster(static_cast<size_t>(pixels));

        TIFFRGBAImage image;
        if (TIFFRGBAImageBegin(&image, tif_, 0, message) != 1) throw PageRefused(std::string("unsupported page: ") + message);
        image.req_orientation = image.orientation;  // rows as stored; Reorient handles every orientation alike
        const int got = TIFFRGBAImageGet(&image, raster.data(), width_, height_);
        TIFFRGBAImageEnd(&image);
        if (got != 1) ThrowIfFailed("damaged or truncated image data", true);
        ThrowIfDamaged("page");

        for (uint32_t y = 0; y < height_; ++y) {
            uint8_t* row = bitmap.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.stride);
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
        }
        return bitmap;
    }

    // A page is printed after it is resampled to square pixels; resolutions
    // that leave no row, or more rows than any page may have, are damage.
    void RefuseUnprintable(const TiffPage& page) const {
        const NormalisedPage normalised =
            NormalisedPageSize(page.bitmap.width, page.bitmap.height, page.dpiX, page.dpiY);
        const bool fits = normalised.newHeight >= 1 && normalised.newHeight <= kMaxPageSide &&
                          RowBytes(page.bitmap.width, page.bitmap.format) <=
                              limits_.maxBitmapBytes / static_cast<size_t>(normalised.newHeight);
        if (!fits) {
            throw PageRefused("resolution " + std::to_string(page.dpiX) + " x " + std::to_string(page.dpiY) +
                              " dpi gives no printable page");
        }
    }

    void SetResolution(TiffPage& page, PixelFormat) const {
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
