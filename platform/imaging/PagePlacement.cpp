/*
 * Works out the rectangle, in points from the page's top-left corner, that an image takes on the
 * page. The image's size comes from its pixels and resolution, and then one of four size modes
 * changes it. The rectangle is aligned inside the printable area, which is the page's own margins
 * in points plus the caller's extra margins in inches. Bad input raises std::invalid_argument
 * before any arithmetic is done.
 */
#include "PagePlacement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kPointsPerInch = 72.0;

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Aligns one axis. Position 0 puts the image at the area's start and 2 puts it at the far end. Any
// other value centres it, as the enums' middle values do. An image larger than the area gives a
// negative `room - extent`, so it starts before `start`.
double Align(int position, double start, double room, double extent) {
    switch (position) {
        case 0: return start;                  // top / left
        case 2: return start + room - extent;  // bottom / right
        default: return start + (room - extent) / 2;
    }
}

}  // namespace

PlacementRect PlaceImage(const PageGeometry& page, int pixelWidth, int pixelHeight, int dpiX, int dpiY,
                         double marginLeft, double marginTop, double marginRight, double marginBottom,
                         TIEVerticalPos vertPos, TIEHorizontalPos horzPos, TIESize size, double specialWidth,
                         double specialHeight) {
    if (!AllFinite({page.widthPt, page.heightPt, page.marginLeftPt, page.marginTopPt, page.marginRightPt,
                    page.marginBottomPt, marginLeft, marginTop, marginRight, marginBottom, specialWidth,
                    specialHeight})) {
        throw std::invalid_argument("page placement: value is not finite");
    }
    if (pixelWidth <= 0 || pixelHeight <= 0 || dpiX <= 0 || dpiY <= 0) {
        throw std::invalid_argument("page placement: the image has no size");
    }
    // The caller's margins are in inches, so they are scaled by 72 and added to the page's own
    // margins, which are already in points.
    const double areaX = page.marginLeftPt + marginLeft * kPointsPerInch;
    const double areaY = page.marginTopPt + marginTop * kPointsPerInch;
    const double areaWidth =
        page.widthPt - page.marginLeftPt - page.marginRightPt - (marginLeft + marginRight) * kPointsPerInch;
    const double areaHeight =
        page.heightPt - page.marginTopPt - page.marginBottomPt - (marginTop + marginBottom) * kPointsPerInch;
    // The negated form `!(x > 0)` also rejects NaN.
    if (!(areaWidth > 0) || !(areaHeight > 0)) throw std::invalid_argument("page placement: no printable area");

    // The natural size in points is pixels / dpi * 72. For example, 1728x2200 pixels at 204x196
    // dpi gives 609.88 x 808.16 pt.
    const double naturalWidth = pixelWidth * kPointsPerInch / dpiX;
    const double naturalHeight = pixelHeight * kPointsPerInch / dpiY;
    double width = naturalWidth;
    double height = naturalHeight;
    switch (size) {
        case iesNORMAL: break;
        case iesFITTOPAGE: {
            // The smaller ratio is used, so the image can also be enlarged. With the example on
            // zero-margin A4 (595.28 x 841.89), min(0.976, 1.042) = 0.976, which gives 595.28 x
            // 788.81. Centred, that image sits at y = 26.54.
            const double scale = std::min(areaWidth / naturalWidth, areaHeight / naturalHeight);
            width = naturalWidth * scale;
            height = naturalHeight * scale;
            break;
        }
        case iesFITTOPAGESTRETCH:
            width = areaWidth;
            height = areaHeight;
            break;
        case iesSPECIFIEDSIZE:
            // If only one dimension is given, the other follows the natural aspect. If neither is
            // positive, the natural size stays.
            if (specialWidth > 0 && specialHeight > 0) {
                width = specialWidth * kPointsPerInch;
                height = specialHeight * kPointsPerInch;
            } else if (specialWidth > 0) {
                width = specialWidth * kPointsPerInch;
                height = naturalHeight * width / naturalWidth;
            } else if (specialHeight > 0) {
                height = specialHeight * kPointsPerInch;
                width = naturalWidth * height / naturalHeight;
            }
            break;
    }
    return PlacementRect{Align(horzPos, areaX, areaWidth, width), Align(vertPos, areaY, areaHeight, height), width,
                         height};
}
