// Any bytes as a TIFF file: the loader either refuses them or returns a
// page whose buffer matches its size, and the page survives the rest of
// the print path (normalise, place, render).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "NormalisedPageSize.h"
#include "PageCanvas.h"

namespace {

constexpr size_t kMaxBitmapBytes = size_t{64} * 1024 * 1024;
constexpr int64_t kMaxPixelsToProcess = int64_t{4} * 1024 * 1024;

void Require(bool condition) {
    if (!condition) std::abort();
}

void PrintLoadedPage(TImageEnIO& io) {
    Bitmap& page = io.IEBitmap();
    Require(!page.IsEmpty());
    Require(page.stride > 0 && page.pixels.size() >= static_cast<size_t>(page.stride) * static_cast<size_t>(page.height));
    Require(io.Params().DpiX > 0 && io.Params().DpiY > 0);
    if (int64_t{page.width} * page.height > kMaxPixelsToProcess) return;

    const NormalisedPage n = NormalisedPageSize(page.width, page.height, io.Params().DpiX, io.Params().DpiY);
    if (n.newHeight <= 0 || int64_t{page.width} * n.newHeight > kMaxPixelsToProcess) return;
    io.Params().DpiY = io.Params().DpiX;
    TImageEnProc proc;
    proc.AttachBitmap(&page);
    try {
        proc.Resample(page.width, n.newHeight, rfNone);
    } catch (const std::length_error&) {
        return;  // a documented refusal: the normalised page would be too large
    }
    if (n.rotate) proc.Rotate(90, true, ierBilinear, -1);
    proc.DetachBitmap();

    PageCanvas canvas(PageGeometry{});
    io.PrintImage(canvas, 0, 0, 0, 0, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0, 0, 1.0);
    Require(!canvas.RenderPdf().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TImageEnIO io;
    io.SetMaxBitmapBytes(kMaxBitmapBytes);
    io.LoadFromMemoryTIFF(data, size);
    if (io.Aborting()) {
        Require(io.IEBitmap().IsEmpty());
        return 0;
    }
    PrintLoadedPage(io);
    if (io.Params().ImageCount > 1) {
        io.Params().ImageIndex = io.Params().ImageCount - 1;
        io.LoadFromMemoryTIFF(data, size);
        if (!io.Aborting()) PrintLoadedPage(io);
    }
    return 0;
}
