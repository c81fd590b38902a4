#pragma once
// The main window from the keyboard: Tab and Shift+Tab walk every control
// in reading order (the job grid is one stop, its rows walked with the
// arrow keys), Space or Enter works the control that has the focus, and
// Ctrl+Tab changes nothing (an item view would toggle its current row's
// selection with it, a tab widget switch its page).

#include <QObject>

#include <functional>

class QAbstractItemView;
class QWidget;

namespace windowkeys {

// Every push button below `area` clicks on Enter as it does on Space.
void ClickOnEnter(QWidget& area);
// Ctrl+Tab and Ctrl+Shift+Tab do nothing anywhere in `window`.
void SwallowCtrlTab(QWidget& window);

// Enter and Space on an item view's current row, handed to callbacks.
class RowKeys : public QObject {
public:
    RowKeys(QAbstractItemView& view, std::function<void()> enter, std::function<void()> space);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView& view_;
    std::function<void()> enter_;
    std::function<void()> space_;
};

}  // namespace windowkeys
