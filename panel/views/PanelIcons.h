#pragma once
// The control panel's images, drawn here with QPainter or taken from the
// style's standard icons. Indices follow the image lists the window's
// menus, inspectors and grid columns refer to.

#include <QIcon>
#include <QPixmap>

namespace panelicons {

// Menu images (Exit 0, Overview 5, Help 6, Move job 9, Print job 10,
// Edit 12, Delete 13, Rename 14, Activate 15); a null icon for others.
QIcon MenuIcon(int index);
// Inspector images (printer 2, log 3, activated 5, source 7, destination 9,
// error folder 10, stop 11); a null icon for others.
QIcon InspectorIcon(int index);
// The "Active" column (0 inactive, 1 active) and the job type column
// (2 print job, 3 move job).
QPixmap GridImage(int value, int size);
// The service buttons' glyphs (24 x 24): start, stop, pause.
inline constexpr int kServiceStart = 0;
inline constexpr int kServiceStop = 3;
inline constexpr int kServicePause = 4;
QIcon ServiceButtonIcon(int index);

}  // namespace panelicons
