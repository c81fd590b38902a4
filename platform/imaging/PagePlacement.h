#pragma once
// Where an image of a given pixel size and resolution goes on a page:
// sizing modes and alignment inside the printable area.

#include "PageCanvas.h"

enum TIEVerticalPos { ievpTOP, ievpCENTER, ievpBOTTOM };
enum TIEHorizontalPos { iehpLEFT, iehpCENTER, iehpRIGHT };
enum TIESize {
    iesNORMAL,            // the image's own size from its resolution
    iesFITTOPAGE,         // as large as the area allows, aspect kept
    iesFITTOPAGESTRETCH,  // the whole area, aspect not kept
    iesSPECIFIEDSIZE,     // specialWidth x specialHeight inches (one of them 0: aspect kept)
};

// How a page is put on the paper, lengths in inches. The defaults centre it
// on the printable area, as large as the area allows, its pixels as they are.
struct PageLayout {
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    TIEVerticalPos vertical = ievpCENTER;
    TIEHorizontalPos horizontal = iehpCENTER;
    TIESize size = iesFITTOPAGE;
    double specialWidth = 0, specialHeight = 0;  // for iesSPECIFIEDSIZE
    // 1.0 leaves the pixels as they are; other positive values lighten (>1)
    // or darken (<1) grey and colour pages and leave 1-bit pages alone.
    double gamma = 1.0;
};

struct PlacementRect {
    double xPt = 0, yPt = 0, widthPt = 0, heightPt = 0;
};

// The area is the page's printable area less the extra margins (inches).
// The image's aspect is its physical one: width/dpiX against height/dpiY.
// Raises std::invalid_argument when the area or the image has no size or
// a value is not finite.
PlacementRect PlaceImage(const PageGeometry& page, int pixelWidth, int pixelHeight, int dpiX, int dpiY,
                         double marginLeft, double marginTop, double marginRight, double marginBottom,
                         TIEVerticalPos vertPos, TIEHorizontalPos horzPos, TIESize size, double specialWidth,
                         double specialHeight);
