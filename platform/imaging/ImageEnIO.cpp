/*
 * Loads one TIFF page at a time into the reader's bitmap and parameters, and prints the loaded
 * bitmap on a page canvas. Both load entry points build a key naming their source and pass Load a
 * callback that opens it. Load keeps the file open between calls and reopens it only when the key
 * changes or the open file cannot go on to the requested page. PrintImage places the bitmap and
 * draws it, gamma-corrected first for grey and colour pages.
 */
#include "ImageEnIO.h"

#include <cmath>
#include <stdexcept>

#include "BitmapOps.h"
#include "TiffReader.h"

// The file the last load read, under the name or bytes it came from.
struct TImageEnIO::OpenFile {
    std::string key;
    std::unique_ptr<imaging::TiffFile> file;
};

TImageEnIO::TImageEnIO() = default;
TImageEnIO::~TImageEnIO() = default;
TImageEnIO::TImageEnIO(TImageEnIO&&) noexcept = default;
TImageEnIO& TImageEnIO::operator=(TImageEnIO&&) noexcept = default;

template <typename Open>
void TImageEnIO::Load(const std::string& key, Open open) {
    imaging::TiffLoadLimits limits;
    limits.maxBitmapBytes = maxBitmapBytes_;
    const int index = params_.ImageIndex;
    // A file is opened when none is open, when the source differs, or when the open file cannot
    // reach the requested page from where it stands.
    if (!file_ || file_->key != key || !file_->file->ReadsOnTo(index)) {
        file_.reset();  // one file open at a time
        file_ = std::make_unique<OpenFile>(OpenFile{key, open(limits)});
    }
    imaging::TiffPage page = file_->file->ReadPage(index);
    params_.ImageCount = page.pageCount;
    params_.DpiX = page.dpiX;
    params_.DpiY = page.dpiY;
    bitmap_ = std::move(page.bitmap);
    aborting_ = !page.ok;
    beyondBounds_ = page.beyondBounds;
    lastError_ = page.error;
    decodedBytes_ = page.decodedBytes;
    decodedBytesBound_ = page.decodedBytesBound;
    // A failed page leaves an empty bitmap even when ReadPage returned pixels.
    if (aborting_) bitmap_ = Bitmap{};
}

void TImageEnIO::LoadFromFileTIFF(const std::string& path) {
    Load("file:" + path,
         [&](const imaging::TiffLoadLimits& limits) { return std::make_unique<imaging::TiffFile>(path, limits); });
}

void TImageEnIO::LoadFromMemoryTIFF(const void* data, size_t size) {
    // The same address and size give the same key, so the open file is reused for them.
    const std::string key = "memory:" + std::to_string(reinterpret_cast<uintptr_t>(data)) + ":" + std::to_string(size);
    Load(key, [&](const imaging::TiffLoadLimits& limits) {
        return std::make_unique<imaging::TiffFile>(static_cast<const uint8_t*>(data), size, limits);
    });
}

void TImageEnIO::TakeOpenFile(TImageEnIO& other) { file_ = std::move(other.file_); }

void TImageEnIO::CloseFile() { file_.reset(); }

namespace {

Bitmap WithGamma(const Bitmap& source, double gamma) {
    Bitmap result = source;
    // The pixels change, so the file's G4 data no longer matches them and is dropped.
    result.g4Source.reset();
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        // For example, with gamma 2 and v 64: (64/255)^0.5 ≈ 0.501, and times 255 that rounds to
        // 128, so a gamma above 1 lightens.
        table[v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(v / 255.0, 1.0 / gamma)));
    }
    for (auto& byte : result.pixels) byte = table[byte];
    return result;
}

}  // namespace

void TImageEnIO::PrintImage(PageCanvas& canvas, const PageLayout& layout) const {
    if (!imaging::IsConsistent(bitmap_)) throw std::runtime_error("PrintImage: no page loaded");
    if (!std::isfinite(layout.gamma) || layout.gamma <= 0) {
        throw std::invalid_argument("PrintImage: gamma must be positive");
    }
    const PlacementRect where =
        PlaceImage(canvas.Geometry(), bitmap_.width, bitmap_.height, params_.DpiX, params_.DpiY, layout.marginLeft,
                   layout.marginTop, layout.marginRight, layout.marginBottom, layout.vertical, layout.horizontal,
                   layout.size, layout.specialWidth, layout.specialHeight);
    // 1-bit pages skip gamma and keep their G4 data.
    if (layout.gamma != 1.0 && bitmap_.format != PixelFormat::Bilevel) {
        canvas.DrawBitmap(WithGamma(bitmap_, layout.gamma), where.xPt, where.yPt, where.widthPt, where.heightPt);
    } else {
        canvas.DrawBitmap(bitmap_, where.xPt, where.yPt, where.widthPt, where.heightPt);
    }
}
