#pragma once
// The image reader and printer of a job run: loads one page of a TIFF file
// at a time and places it on a printed page.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "FileFormat.h"
#include "ImageLimits.h"
#include "PageCanvas.h"
#include "PagePlacement.h"

struct TIOParams {
    int ImageIndex = 0;  // page to load, from 0
    int ImageCount = 0;  // pages in the file last loaded (0 when it could not be counted)
    int DpiX = 0;        // resolution of the loaded page; always positive after a load
    int DpiY = 0;
};

class TImageEnIO {
public:
    TImageEnIO();
    TImageEnIO(const TImageEnIO&) = delete;
    TImageEnIO& operator=(const TImageEnIO&) = delete;
    TImageEnIO(TImageEnIO&&) noexcept;
    TImageEnIO& operator=(TImageEnIO&&) noexcept;

    TIOParams& Params() { return params_; }
    const TIOParams& Params() const { return params_; }

    // Loads page Params().ImageIndex. Never raises for a bad file: on any
    // failure Aborting() is true, the bitmap is empty, LastError() says why,
    // and DpiX/DpiY hold the fallback resolution. The file stays open after
    // a load: a later page of the same file is reached from the page before
    // it, an earlier or the same page from the file opened anew (bytes in
    // memory count as the same file while their address and size are).
    void LoadFromFileTIFF(const std::string& path);
    void LoadFromMemoryTIFF(const void* data, size_t size);
    // Takes over the file `other` holds open, so that the next page this
    // object loads from it is reached from the page `other` loaded.
    void TakeOpenFile(TImageEnIO& other);
    void CloseFile();

    bool Aborting() const { return aborting_; }
    // The last load was refused for what the file claims, before any image
    // data was read (see TiffPage::beyondBounds).
    bool BeyondBounds() const { return beyondBounds_; }
    const std::string& LastError() const { return lastError_; }
    // Bytes libtiff decoded for the last page loaded, and the most it was
    // allowed to decode for that page.
    uint64_t DecodedBytes() const { return decodedBytes_; }
    uint64_t DecodedBytesBound() const { return decodedBytesBound_; }

    Bitmap& IEBitmap() { return bitmap_; }
    const Bitmap& IEBitmap() const { return bitmap_; }

    // Largest page a load may decode, in bytes of pixels.
    void SetMaxBitmapBytes(size_t bytes) { maxBitmapBytes_ = bytes; }
    size_t MaxBitmapBytes() const { return maxBitmapBytes_; }

    // Draws the bitmap on the canvas's printable area as `layout` says.
    // Raises std::runtime_error when no page is loaded and
    // std::invalid_argument for an unusable layout.
    void PrintImage(PageCanvas& canvas, const PageLayout& layout = {}) const;

    ~TImageEnIO();

private:
    struct OpenFile;
    template <typename Open>
    void Load(const std::string& key, Open open);

    TIOParams params_;
    Bitmap bitmap_;
    bool aborting_ = false;
    bool beyondBounds_ = false;
    std::string lastError_;
    uint64_t decodedBytes_ = 0;
    uint64_t decodedBytesBound_ = 0;
    size_t maxBitmapBytes_ = imaging::kDefaultMaxBitmapBytes;
    std::unique_ptr<OpenFile> file_;
};
