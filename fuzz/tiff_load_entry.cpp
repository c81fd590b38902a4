#include "tiff_load_entry.h"

#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "PageCanvas.h"
#include "PagePreparation.h"

namespace fuzzentry {
namespace {

// The page as the print worker takes it on: made square-pixelled and
// portrait, drawn fitted and centred on an A4 page, rendered to PDF.
const char* PrintLoadedPage(TImageEnIO& io) {
    const Bitmap& page = io.IEBitmap();
    if (page.IsEmpty()) return "a loaded page has no bitmap";
    if (page.stride <= 0 || page.pixels.size() < static_cast<size_t>(page.stride) * static_cast<size_t>(page.height)) {
        return "a loaded page's buffer is smaller than its size";
    }
    if (io.Params().DpiX <= 0 || io.Params().DpiY <= 0) return "a loaded page has no resolution";

    TImageEnProc proc;
    imaging::PreparePageForPrinting(io, proc);
    proc.DetachBitmap();
    PageCanvas canvas(PageGeometry{});
    io.PrintImage(canvas);
    return canvas.RenderPdf().empty() ? "a printed page gave no PDF" : nullptr;
}

}  // namespace

const char* LoadAndPrintTiff(const uint8_t* data, size_t size) {
    TImageEnIO io;  // the service's own bounds
    for (int index = 0;; ++index) {
        io.Params().ImageIndex = index;
        io.LoadFromMemoryTIFF(data, size);
        // What a page costs follows its own pixels, whatever it claims.
        if (io.DecodedBytes() > io.DecodedBytesBound()) return "a page decoded more bytes than its pixels allow";
        // The worker ends a file at its first refused page.
        if (io.Aborting()) return io.IEBitmap().IsEmpty() ? nullptr : "a refused page left a bitmap";
        if (const char* broken = PrintLoadedPage(io)) return broken;
        if (index + 1 >= io.Params().ImageCount) return nullptr;
    }
}

}  // namespace fuzzentry
