#include "PagePreparation.h"

#include "NormalisedPageSize.h"

namespace imaging {

void PreparePageForPrinting(TImageEnIO& io, TImageEnProc& proc) {
    Bitmap& bitmap = io.IEBitmap();
    TIOParams& params = io.Params();
    const NormalisedPage page = NormalisedPageSize(bitmap.width, bitmap.height, params.DpiX, params.DpiY);
    proc.AttachBitmap(&bitmap);
    if (bitmap.g4Source && !page.rotate) {
        // The PDF scales the file's own fax data to square pixels: the page
        // keeps its pixels and its resolution, and is never encoded again.
        return;
    }
    params.DpiY = params.DpiX;
    proc.Resample(bitmap.width, page.newHeight, rfNone);
    if (page.rotate) proc.Rotate(90.0, true, ierBilinear, -1);
}

}  // namespace imaging
