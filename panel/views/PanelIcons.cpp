/*
 * Supplies the panel's icons by index. Some are the application style's standard icons; others are
 * drawn at run time on transparent square pixmaps, with coordinates given as fractions of the size
 * so one drawing serves any size. MenuIcon, InspectorIcon and GridImage map index numbers to
 * these. An index they do not list gives a null icon or pixmap, which the menu, inspector and grid
 * show as no image. ServiceButtonIcon draws its three shapes directly at 24 pixels.
 */
#include "views/PanelIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace panelicons {

namespace {

constexpr int kIconSize = 16;

QPixmap Canvas(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Taken from the application style at call time, so these icons follow that style.
QIcon Standard(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

// A round lamp: green when on, grey when off.
QPixmap Lamp(bool on, int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc fills the middle 70%: at 16 pixels it spans 2.4 to 13.6.
    const QRectF r(size * 0.15, size * 0.15, size * 0.7, size * 0.7);
    p.setPen(QPen(on ? QColor(0, 100, 0) : QColor(110, 110, 110), 1));
    p.setBrush(on ? QColor(40, 180, 40) : QColor(200, 200, 200));
    p.drawEllipse(r);
    if (on) {
        // The tick's width grows with size: 16 / 10 + 0.5 = 2.1 pixels at 16.
        p.setPen(QPen(Qt::white, size / 10.0 + 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(size * 0.32, size * 0.5);
        tick.lineTo(size * 0.45, size * 0.63);
        tick.lineTo(size * 0.68, size * 0.37);
        // No brush, so the open tick path is stroked and not filled.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return pixmap;
}

// A printer: paper on top of a grey body.
QPixmap Printer(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    // Drawing order makes the layers: the sheet first, the body over its lower part, then the
    // output tray over the body.
    p.drawRect(QRectF(s * 0.28, s * 0.1, s * 0.44, s * 0.35));
    p.setBrush(QColor(120, 130, 150));
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.4, s * 0.8, s * 0.35), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.28, s * 0.65, s * 0.44, s * 0.25));
    return pixmap;
}

// A folder with an arrow: files moved from one folder to another.
QPixmap MoveFolder(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath folder;
    folder.moveTo(s * 0.08, s * 0.25);
    folder.lineTo(s * 0.4, s * 0.25);
    folder.lineTo(s * 0.48, s * 0.35);
    folder.lineTo(s * 0.92, s * 0.35);
    folder.lineTo(s * 0.92, s * 0.85);
    folder.lineTo(s * 0.08, s * 0.85);
    folder.closeSubpath();
    p.drawPath(folder);
    // A shaft and two head strokes meeting at (0.72, 0.6) make an arrow pointing right.
    p.setPen(QPen(QColor(20, 80, 170), s / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(s * 0.25, s * 0.6), QPointF(s * 0.72, s * 0.6));
    p.drawLine(QPointF(s * 0.58, s * 0.47), QPointF(s * 0.72, s * 0.6));
    p.drawLine(QPointF(s * 0.58, s * 0.73), QPointF(s * 0.72, s * 0.6));
    return pixmap;
}

// A pencil for "edit", a text cursor for "rename".
QPixmap Pencil(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(QPen(QColor(90, 60, 20), s / 6.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.8, s * 0.2));
    // A thinner light stroke over the dark one leaves the dark stroke as the pencil's outline.
    p.setPen(QPen(QColor(230, 170, 40), s / 10.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(s * 0.25, s * 0.75), QPointF(s * 0.75, s * 0.25));
    return pixmap;
}

QPixmap RenameMark(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    const double s = size;
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.08, s * 0.3, s * 0.84, s * 0.4));
    p.setPen(QPen(QColor(20, 80, 170), 1.5));
    p.drawLine(QPointF(s * 0.6, s * 0.18), QPointF(s * 0.6, s * 0.82));
    return pixmap;
}

QPixmap StopSign(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.25, s * 0.43, s * 0.5, s * 0.14));
    return pixmap;
}

}  // namespace

QIcon MenuIcon(int index) {
    switch (index) {
        case 0: return Standard(QStyle::SP_DialogCloseButton);
        case 5: return Standard(QStyle::SP_FileDialogDetailedView);
        case 6: return Standard(QStyle::SP_DialogHelpButton);
        case 9: return QIcon(MoveFolder(kIconSize));
        case 10: return QIcon(Printer(kIconSize));
        case 12: return QIcon(Pencil(kIconSize));
        case 13: return Standard(QStyle::SP_TrashIcon);
        case 14: return QIcon(RenameMark(kIconSize));
        case 15: return QIcon(Lamp(true, kIconSize));
        // Indexes not listed give a null QIcon, which TCMenuXP skips when drawing an entry.
        default: return {};
    }
}

QIcon InspectorIcon(int index) {
    switch (index) {
        case 2: return QIcon(Printer(kIconSize));
        case 3: return Standard(QStyle::SP_FileIcon);
        case 5: return QIcon(Lamp(true, kIconSize));
        case 7: return Standard(QStyle::SP_DirOpenIcon);
        case 9: return Standard(QStyle::SP_DirIcon);
        case 10: return Standard(QStyle::SP_MessageBoxWarning);
        case 11: return QIcon(StopSign(kIconSize));
        default: return {};
    }
}

QIcon ServiceButtonIcon(int index) {
    // The canvas is a fixed 24 pixels, and the shapes use pixel coordinates for that size. An
    // index matching none of the three gives an empty transparent icon, not a null one.
    QPixmap pixmap = Canvas(24);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (index == kServiceStart) {
        painter.setBrush(QColor(0x00, 0x90, 0x30));
        painter.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(20, 12), QPointF(7, 20)}));
    } else if (index == kServiceStop) {
        painter.setBrush(QColor(0xC0, 0x20, 0x20));
        painter.drawRect(6, 6, 12, 12);
    } else if (index == kServicePause) {
        painter.setBrush(QColor(0x20, 0x40, 0xA0));
        painter.drawRect(6, 5, 4, 14);
        painter.drawRect(14, 5, 4, 14);
    }
    return QIcon(pixmap);
}

QPixmap GridImage(int value, int size) {
    // These are the values JobGridDelegate reads from CellValueRole; 0 and 1 give the lamp off and
    // on.
    switch (value) {
        case 0: return Lamp(false, size);
        case 1: return Lamp(true, size);
        case 2: return Printer(size);
        case 3: return MoveFolder(size);
        default: return {};
    }
}

}  // namespace panelicons
