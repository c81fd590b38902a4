#pragma once
// A one-line label that gives way in a narrow window: its text keeps
// whole (text() and the hint), and what does not fit is drawn cut with "…"
// instead of clipped mid-letter.

#include <QLabel>

class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // It may give way altogether; it is as wide as its whole text when there is room.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
