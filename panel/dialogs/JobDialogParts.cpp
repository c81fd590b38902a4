/*
 * Implements the small parts of the job dialogs. SetFieldEnabled pairs the enabled state with a
 * fixed grey or white background in every palette group, so a switched-off field looks the same
 * whether or not the window is active. CollapsibleGroup keeps its open state in the checkable
 * header button: toggling it flips the arrow, shows or hides the body and emits expandedChanged.
 * IntervalUpDown steps the number in an edit it does not own, and TimeField steps its own text by
 * hour, minute or second.
 */
#include "dialogs/JobDialogParts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <algorithm>

#include "models/JobSettingsText.h"

namespace jobdialog {

QColor InactiveFieldColour() { return QColor(0xD4, 0xD0, 0xC8); }
QColor ActiveFieldColour() { return QColor(Qt::white); }

void SetFieldEnabled(QWidget* field, bool enabled) {
    field->setEnabled(enabled);
    QPalette palette = field->palette();
    const QColor colour = enabled ? ActiveFieldColour() : InactiveFieldColour();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Button, colour);
    }
    field->setPalette(palette);
}

// Only '\r' is removed, so each "\r\n" in a hint becomes a plain line break.
QString HintText(const std::string& hint) { return QString::fromStdString(hint).remove('\r'); }

QToolButton* MakeInfoButton(QWidget* parent, const char* objectName, const std::string& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setText("i");
    // No focus, so tabbing through a dialog skips buttons that only carry a hint.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(HintText(hint));
    return button;
}

}  // namespace jobdialog

CollapsibleGroup::CollapsibleGroup(const QString& title, const char* objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The header: an arrow button and the title beside it, which wraps
    // instead of being cut; a click on either collapses or expands.
    auto* headerRow = new QWidget(this);
    headerRow->setAutoFillBackground(true);
    QPalette headerColours = headerRow->palette();
    headerColours.setColor(QPalette::Window, QColor(0xE4, 0xEA, 0xF4));
    headerRow->setPalette(headerColours);
    auto* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(2, 2, 2, 2);
    header_ = new QToolButton(headerRow);
    header_->setObjectName(QString(objectName) + "_header");
    header_->setCheckable(true);
    // Checked means expanded: a group starts open, with its body shown.
    header_->setChecked(true);
    header_->setAutoRaise(true);
    header_->setArrowType(Qt::DownArrow);
    header_->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(header_, 0, Qt::AlignTop);
    auto* caption = new QLabel(title, headerRow);
    caption->setWordWrap(true);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    // A QLabel has no click of its own; eventFilter turns a press on it into a toggle of the
    // header.
    caption->installEventFilter(this);
    caption_ = caption;
    headerLayout->addWidget(caption, 1);
    layout->addWidget(headerRow);
    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(12, 2, 4, 6);
    bodyLayout_->setSpacing(4);
    layout->addWidget(body_);
    connect(header_, &QToolButton::toggled, this, [this](bool expanded) {
        header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        body_->setVisible(expanded);
        emit expandedChanged(expanded);
    });
}

bool CollapsibleGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == caption_ && event->type() == QEvent::MouseButtonPress) {
        header_->toggle();
        // The press is consumed; every other event on the caption passes on.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CollapsibleGroup::IsExpanded() const { return header_->isChecked(); }

// setChecked emits toggled only on a change, so setting the present state neither redraws the
// arrow nor signals.
void CollapsibleGroup::SetExpanded(bool expanded) { header_->setChecked(expanded); }

IntervalUpDown::IntervalUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), min_(minimum), max_(maximum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setObjectName("UpDown_up");
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(16, 11);
    auto* down = new QToolButton(this);
    down->setObjectName("UpDown_down");
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(16, 11);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { StepUp(); });
    connect(down, &QToolButton::clicked, this, [this] { StepDown(); });
}

void IntervalUpDown::Step(int delta) {
    // A switched-off edit is left alone, whatever state the arrows are in.
    if (!buddy_->isEnabled()) return;
    // A text that is no number reads as one step beyond the limit, which the clamp turns into that
    // limit. With [1, 60], Up on "" gives 0+1=1 and Down gives 61-1=60. A value above a lowered
    // maximum clamps too: 45 with the maximum at 24 steps to 24.
    const int none = delta > 0 ? min_ - 1 : max_ + 1;
    const int current = jobtext::StrToIntDef(buddy_->text().trimmed().toStdString(), none);
    const int next = std::clamp(current + delta, min_, max_);
    buddy_->setText(QString::number(next));
}

TimeField::TimeField(QWidget* parent) : QLineEdit(parent) {
    // Each place takes a digit and the colons are fixed; the text starts at midnight.
    setInputMask("99:99:99");
    setText("00:00:00");
    // Wide enough for the eight characters plus 20 pixels for the frame.
    setFixedWidth(fontMetrics().horizontalAdvance("00:00:00") + 20);
}

QTime TimeField::time() const { return QTime::fromString(text(), "HH:mm:ss"); }

void TimeField::setTime(const QTime& time) { setText(time.toString("HH:mm:ss")); }

void TimeField::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Up ? 1 : event->key() == Qt::Key_Down ? -1 : 0;
    const QTime shown = time();
    // Only Up or Down on a valid time is taken here; every other key, or these on an invalid text,
    // goes to the edit as usual.
    if (step == 0 || !shown.isValid()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int cursor = cursorPosition();
    // Positions 0 to 2 are the hours and the colon behind them, 3 to 5 the minutes. A cursor at 4
    // on 10:59:30 with Up adds 60 seconds: 11:00:30. QTime::addSecs wraps at midnight, so Up on
    // 23:15:00 in the hours gives 00:15:00.
    const int unit = cursor <= 2 ? 3600 : cursor <= 5 ? 60 : 1;
    setTime(shown.addSecs(step * unit));
    // setText moves the cursor to the end; it is put back so repeated presses keep stepping the
    // same part.
    setCursorPosition(cursor);
}

// The button is named after the edit with "_browse" added; the caller connects its click.
BrowseField::BrowseField(const char* editName, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(editName);
    button_ = new QToolButton(this);
    button_->setObjectName(QString(editName) + "_browse");
    button_->setText("...");
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
}
