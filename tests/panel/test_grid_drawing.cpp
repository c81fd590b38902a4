// The progress column's drawing, into an image.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "QtPrinters.h"
#include "models/JobGridColumns.h"
#include "views/JobGridDelegate.h"

namespace {

const QColor kWindow(0xEF, 0xEB, 0xE7);  // the palette's window colour, not white

// Paints one progress cell over the whole 80x24 image, so pixel coordinates are cell coordinates;
// a pixel still magenta afterwards is one the delegate left alone, while kWindow marks background
// it filled.
QImage Paint(int value, RunState runs) {
    QImage image(80, 24, QImage::Format_RGB32);
    image.fill(Qt::magenta);  // untouched pixels stay magenta
    QPainter painter(&image);
    JobGridDelegate::PaintProgressCell(&painter, image.rect(), value, runs, kWindow);
    return image;
}

const QColor kMagenta(Qt::magenta);

TEST(GridDrawingTest, AWarningRowShowsANavyFramedSilverBarInsteadOfProgress) {
    const QImage warning = Paint(50, RunState::Warning);
    // For a warning the frame sits 3 pixels inside the cell: left edge x=3, right edge x=76
    // (80-1-3), top y=3, bottom y=20 (24-1-3), with window colour outside it and silver inside.
    const std::pair<QPoint, QColor> expected[] = {
        {{0, 0}, kWindow},
        {{2, 12}, kWindow},
        {{3, 3}, QColor(0x00, 0x00, 0x80)},
        {{3, 12}, QColor(0, 0, 0x80)},
        {{4, 4}, QColor(0xC0, 0xC0, 0xC0)},
        {{40, 12}, QColor(0xC0, 0xC0, 0xC0)},
        {{76, 12}, QColor(0, 0, 0x80)},
        {{77, 12}, kWindow},
        {{40, 20}, QColor(0, 0, 0x80)},
    };
    for (const auto& [at, color] : expected) EXPECT_EQ(warning.pixelColor(at), color) << at.x() << "," << at.y();
}

TEST(GridDrawingTest, ProgressIsEmptyWhenIdleGreenWhileRunningAndRedAtTheTop) {
    const QImage idle = Paint(1, RunState::Idle);
    // At value 1 an idle cell leaves every sampled pixel magenta: neither a bar nor background is
    // drawn.
    for (int x = 0; x < 80; x += 10) EXPECT_EQ(idle.pixelColor(x, 12), kMagenta);
    const QImage half = Paint(50, RunState::Running);
    EXPECT_EQ(half.pixelColor(10, 12), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(half.pixelColor(60, 12), kMagenta);
    const QImage full = Paint(100, RunState::FatalError);
    EXPECT_EQ(full.pixelColor(60, 12), QColor(0xFF, 0x00, 0x00));
}

}  // namespace
