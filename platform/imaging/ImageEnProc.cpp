/*
 * Resamples or turns, in place, a bitmap attached from outside; each operation reaches it through
 * Target(), which raises when nothing is attached.
 */
#include "ImageEnProc.h"

#include <cmath>
#include <stdexcept>

#include "BitmapTransform.h"

Bitmap& TImageEnProc::Target() {
    if (attached_ == nullptr) throw std::logic_error("TImageEnProc: no bitmap attached");
    return *attached_;
}

void TImageEnProc::Resample(int newWidth, int newHeight, TResampleFilter) {
    Bitmap& bitmap = Target();
    if (bitmap.IsEmpty()) return;
    if (newWidth <= 0 || newHeight <= 0) throw std::invalid_argument("Resample: size must be positive");
    if (newWidth == bitmap.width && newHeight == bitmap.height) return;
    bitmap = imaging::ResampleNearest(bitmap, newWidth, newHeight);
}

void TImageEnProc::Rotate(double angle, bool, TIEAntialiasMode, int) {
    Bitmap& bitmap = Target();
    // This is checked before the empty test, so a bad angle raises even for an empty bitmap.
    if (!std::isfinite(angle) || std::fmod(angle, 90.0) != 0.0) {
        throw std::invalid_argument("Rotate: only quarter turns are supported");
    }
    if (bitmap.IsEmpty()) return;
    // fmod keeps the sign: -90 gives -1 and 450 gives 1.
    const int turns = static_cast<int>(std::fmod(angle / 90.0, 4.0));
    if (turns == 0) return;
    bitmap = imaging::RotateQuarterTurns(bitmap, turns);
}
