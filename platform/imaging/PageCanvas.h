#pragma once
// The surface one printed page is drawn on. The printer object makes one per
// document with its queue's page size and printable area, the image layer
// places the page's bitmap on it, and the printer object turns it into a
// one-page PDF for the spooler.

#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"

// Sizes in PDF points (1/72 inch); the printable area is given by its
// margins from the page's edges.
struct PageGeometry {
    double widthPt = 595.28;  // A4
    double heightPt = 841.89;
    double marginLeftPt = 0;
    double marginTopPt = 0;
    double marginRightPt = 0;
    double marginBottomPt = 0;
};

// Where a bitmap was placed, for callers and tests that check the layout.
struct PlacedBitmap {
    int pixelWidth = 0;
    int pixelHeight = 0;
    PixelFormat format = PixelFormat::Bilevel;
    double xPt = 0;
    double yPt = 0;
    double widthPt = 0;
    double heightPt = 0;
};

class PageCanvas {
public:
    explicit PageCanvas(const PageGeometry& geometry);
    ~PageCanvas();
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    const PageGeometry& Geometry() const { return geometry_; }

    // Places a copy of the bitmap in a rectangle given in points from the
    // page's top-left corner. Later drawings go on top of earlier ones.
    // Raises std::invalid_argument for an empty or inconsistent bitmap and
    // for a rectangle that is not finite or has no area. A 1-bit bitmap
    // keeps its pixels: the PDF scales it, nothing is resampled here.
    void DrawBitmap(const Bitmap& bitmap, double xPt, double yPt, double widthPt, double heightPt);
    bool HasContent() const;
    std::vector<PlacedBitmap> Placements() const;

    // The page as a complete one-page PDF file. Raises std::runtime_error
    // when it cannot be made (also for a page size that is not positive).
    // 1-bit bitmaps are embedded as CCITT G4 (the file's own data when the
    // bitmap holds it), grey and colour ones deflated.
    std::string RenderPdf() const;

private:
    PageGeometry geometry_;
    struct Content;  // defined with the renderer
    std::unique_ptr<Content> content_;
};
