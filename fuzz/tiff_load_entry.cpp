#include "tiff_load_entry.h"

#include <stdexcept>

#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "NormalisedPageSize.h"
#include "PageCanvas.h"

namespace fuzzentry {
namespace {

constexpr size_t kMaxBitmapBytes = size_t{64} * 1024 * 1024;
constexpr int64_t kMaxPixelsToProcess = int64_t{4} * 1024 * 1024;

const char* PrintLoadedPage(TImageEnIO& io) {
    Bitmap& page = io.IEBitmap();
    if (page.IsEmpty()) return "a loaded page has no bitmap";
    if (page.stride <= 0 || page.pixels.size() < static_cast<size_t>(page.stride) * static_cast<size_t>(page.height)) {
        return "a loaded page's buffer is smaller than its size";
    }
    if (io.Params().DpiX <= 0 || io.Params().DpiY <= 0) return "a loaded page has no resolution";
    if (int64_t{page.width} * page.height > kMaxPixelsToProcess) return nullptr;

    const NormalisedPage n = NormalisedPageSize(page.width, page.height, io.Params().DpiX, io.Params().DpiY);
    if (n.newHeight <= 0 || int64_t{page.width} * n.newHeight > kMaxPixelsToProcess) return nullptr;
    io.Params().DpiY = io.Params().DpiX;
    TImageEnProc proc;
    proc.AttachBitmap(&page);
    try {
        proc.Resample(page.width, n.newHeight, rfNone);
    } catch (const std::length_error&) {
        return nullptr;  // a documented refusal: the normalised page would be too large
    }
    if (n.rotate) proc.Rotate(90, true, ierBilinear, -1);
    proc.DetachBitmap();

    PageCanvas canvas(PageGeometry{});
    io.PrintImage(canvas, 0, 0, 0, 0, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0, 0, 1.0);
    return canvas.RenderPdf().empty() ? "a printed page gave no PDF" : nullptr;
}

}  // namespace

const char* LoadAndPrintTiff(const uint8_t* data, size_t size) {
    TImageEnIO io;
    io.SetMaxBitmapBytes(kMaxBitmapBytes);
    io.LoadFromMemoryTIFF(data, size);
    if (io.Aborting()) return io.IEBitmap().IsEmpty() ? nullptr : "a refused page left a bitmap";
    if (const char* broken = PrintLoadedPage(io)) return broken;
    if (io.Params().ImageCount > 1) {
        io.Params().ImageIndex = io.Params().ImageCount - 1;
        io.LoadFromMemoryTIFF(data, size);
        if (!io.Aborting()) return PrintLoadedPage(io);
    }
    return nullptr;
}

}  // namespace fuzzentry
