#pragma once
// libtiff's own verdict on a one-strip G4 page, judged as the page loader
// judges it (any error or warning is damage), to hold our strict decoder
// to: shared by the differential test and the fuzz target.

#include <tiffio.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Bitmap.h"
#include "ImageLimits.h"
#include "TiffMemoryIO.h"

namespace g4reference {

using namespace imaging;

struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
};

// A one-strip G4 TIFF file around `data` (first bit most significant).
inline std::vector<uint8_t> FileAround(std::vector<uint8_t> data, const Layout& layout) {
    TiffDiagnostics diagnostics;
    TiffOpenOptions options(diagnostics, kDefaultMaxBitmapBytes);
    MemoryWriteTarget target;
    TIFF* tif = OpenTiffForWriting(target, options.Get());
    if (tif == nullptr) throw std::runtime_error("cannot write a TIFF file in memory");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_FILLORDER, layout.fillOrder);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (layout.fillOrder == FILLORDER_LSB2MSB) TIFFReverseBits(data.data(), static_cast<tmsize_t>(data.size()));
    const bool written =
        TIFFWriteRawStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())) == static_cast<tmsize_t>(data.size());
    TIFFClose(tif);
    if (!written || diagnostics.failed) throw std::runtime_error("cannot write a TIFF file in memory");
    return target.bytes;
}

struct Verdict {
    bool sound = false;
    std::vector<uint8_t> rows;  // as libtiff decodes them: a set bit for a coded black pixel
};

// libtiff's decoder alone, judged as the page loader judges it.
inline Verdict LibtiffVerdict(const std::vector<uint8_t>& file) {
    TiffDiagnostics diagnostics;
    TiffOpenOptions options(diagnostics, kDefaultMaxBitmapBytes);
    MemoryReadSource source{file.data(), file.size(), 0};
    TIFF* tif = OpenTiffForReading(source, options.Get());
    Verdict verdict;
    if (tif == nullptr) return verdict;
    const int warnings = diagnostics.warnings;
    const tmsize_t size = TIFFStripSize(tif);
    verdict.rows.assign(static_cast<size_t>(size), 0);
    const tmsize_t got = TIFFReadEncodedStrip(tif, 0, verdict.rows.data(), size);
    verdict.sound = got == size && !diagnostics.failed && diagnostics.warnings == warnings;
    TIFFClose(tif);
    return verdict;
}

// The loader's pixels against libtiff's, pixel by pixel.
inline bool SamePixels(const Bitmap& loaded, const Verdict& libtiff, const Layout& layout) {
    const size_t stride = (layout.width + 7) / 8;
    if (loaded.width != static_cast<int>(layout.width) || loaded.height != static_cast<int>(layout.height) ||
        static_cast<size_t>(loaded.stride) != stride || libtiff.rows.size() != stride * layout.height) {
        return false;
    }
    const uint8_t flip = layout.photometric == PHOTOMETRIC_MINISBLACK ? 0xFF : 0x00;
    const uint8_t lastMask = (layout.width & 7) == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - (layout.width & 7)));
    for (size_t y = 0; y < layout.height; ++y) {
        for (size_t x = 0; x < stride; ++x) {
            const uint8_t mask = x + 1 == stride ? lastMask : 0xFF;
            const uint8_t ours = loaded.pixels[y * stride + x];
            const uint8_t theirs = static_cast<uint8_t>(libtiff.rows[y * stride + x] ^ flip);
            if (((ours ^ theirs) & mask) != 0) return false;
        }
    }
    return true;
}

}  // namespace g4reference
