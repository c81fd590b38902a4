#pragma once
// Page processing on a bitmap that belongs to someone else (usually the
// reader's): resampling and quarter turns, in place.

#include "Bitmap.h"

enum TResampleFilter { rfNone };  // nearest neighbour
enum TIEAntialiasMode { ierNone, ierFast, ierBilinear, ierBicubic };

class TImageEnProc {
public:
    TImageEnProc() = default;
    TImageEnProc(const TImageEnProc&) = delete;
    TImageEnProc& operator=(const TImageEnProc&) = delete;

    void AttachBitmap(Bitmap* bitmap) { attached_ = bitmap; }
    void DetachBitmap() { attached_ = nullptr; }
    Bitmap* AttachedBitmap() const { return attached_; }

    // Nearest neighbour to newWidth x newHeight. An attached empty bitmap
    // is left alone (a page that failed to load is refused when printed).
    // Raises std::logic_error without an attached bitmap, and
    // std::invalid_argument / std::length_error for a size out of range.
    void Resample(int newWidth, int newHeight, TResampleFilter filter = rfNone);

    // Counter-clockwise turn by a multiple of 90 degrees. Such a turn moves
    // whole pixels, so antialiasing and the background have nothing to do
    // and are accepted without effect; a 1-bit page stays 1-bit. Any other
    // angle raises std::invalid_argument. Same rules as Resample otherwise.
    void Rotate(double angle, bool antialias = true, TIEAntialiasMode mode = ierBilinear, int background = -1);

private:
    Bitmap& Target();

    Bitmap* attached_ = nullptr;
};
