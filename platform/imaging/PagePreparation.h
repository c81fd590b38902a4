#pragma once
// Readying a loaded page for the printer: square pixels and portrait, the
// way every printed page is made.

#include "ImageEnIO.h"
#include "ImageEnProc.h"

namespace imaging {

// Makes the loaded page's pixels square (resampled to DpiX x DpiX) and turns
// a landscape page a quarter turn. A portrait page that holds its file's G4
// data is left as it is, resolution included: printed, it comes out the same
// size, the PDF doing the scaling. The bitmap stays attached to `proc`.
void PreparePageForPrinting(TImageEnIO& io, TImageEnProc& proc);

}  // namespace imaging
