/*
 * Encodes a 1-bit bitmap by writing it through libtiff as a single-strip G4 TIFF in memory. It
 * then cuts that strip's bytes out of the file, using the strip offset and byte count libtiff
 * recorded. The file is tagged MinIsWhite, so set bits, which are black in a Bilevel bitmap, are
 * coded as black runs. G4DecodeParams builds the matching parameter text for those bytes.
 */
#include "CcittEncoder.h"

#include <memory>
#include <stdexcept>

#include "ImageLimits.h"
#include "TiffMemoryIO.h"

namespace imaging {
namespace {

struct TiffCloser {
    // Lets unique_ptr close the TIFF on every exit, throws included.
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

}  // namespace

std::vector<uint8_t> EncodeG4(const Bitmap& bitmap) {
    if (bitmap.format != PixelFormat::Bilevel || bitmap.IsEmpty()) {
        throw std::invalid_argument("G4 needs a non-empty 1-bit bitmap");
    }
    // Each row needs width/8 rounded up bytes, and the buffer needs stride * height bytes. Any
    // padding beyond rowBytes is packed away below.
    const size_t rowBytes = (static_cast<size_t>(bitmap.width) + 7) / 8;
    if (bitmap.stride < 0 || static_cast<size_t>(bitmap.stride) < rowBytes ||
        bitmap.pixels.size() < static_cast<size_t>(bitmap.stride) * static_cast<size_t>(bitmap.height)) {
        throw std::invalid_argument("bitmap buffer does not match its size");
    }

    TiffDiagnostics diagnostics;
    TiffOpenOptions options(diagnostics, kDefaultMaxBitmapBytes);
    MemoryWriteTarget target;
    std::unique_ptr<TIFF, TiffCloser> tif(OpenTiffForWriting(target, options.Get()));
    if (!tif) throw std::runtime_error("G4 encoder: " + diagnostics.firstError);

    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bitmap.width));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bitmap.height));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // One strip the height of the page puts every row in strip 0, the only strip read back below.
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(bitmap.height));

    // One strip holding every row; when the rows carry padding they are packed first.
    std::vector<uint8_t> packed;
    uint8_t* rows = const_cast<uint8_t*>(bitmap.pixels.data());  // the fax encoder only reads its input
    if (static_cast<size_t>(bitmap.stride) != rowBytes) {
        packed.resize(rowBytes * static_cast<size_t>(bitmap.height));
        for (int y = 0; y < bitmap.height; ++y) {
            const uint8_t* from = bitmap.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.stride);
            std::copy(from, from + rowBytes,
                      packed.begin() + static_cast<ptrdiff_t>(rowBytes * static_cast<size_t>(y)));
        }
        rows = packed.data();
    }
    const tmsize_t size = static_cast<tmsize_t>(rowBytes * static_cast<size_t>(bitmap.height));
    // The write fails if either the call returns negative or the diagnostics recorded an error.
    if (TIFFWriteEncodedStrip(tif.get(), 0, rows, size) < 0 || diagnostics.failed) {
        throw std::runtime_error("G4 encoder: " + diagnostics.firstError);
    }
    const uint64_t* offsets = nullptr;
    const uint64_t* counts = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || offsets == nullptr || counts == nullptr ||
        offsets[0] > target.bytes.size() || counts[0] > target.bytes.size() - offsets[0]) {
        throw std::runtime_error("G4 encoder: strip not found");
    }
    return std::vector<uint8_t>(target.bytes.begin() + static_cast<ptrdiff_t>(offsets[0]),
                                target.bytes.begin() + static_cast<ptrdiff_t>(offsets[0] + counts[0]));
}

std::string G4DecodeParams(int width, int height, bool codedBlackIsBlack) {
    // K=-1 selects pure two-dimensional (G4) coding in CCITTFaxDecode, and BlackIs1 follows
    // codedBlackIsBlack. For example, 1728 x 2200 gives "Columns=1728 Rows=2200 K=-1 BlackIs1=1".
    return "Columns=" + std::to_string(width) + " Rows=" + std::to_string(height) +
           " K=-1 BlackIs1=" + (codedBlackIsBlack ? "1" : "0");
}

}  // namespace imaging
