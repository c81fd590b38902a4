/*
 * Keyboard helpers for the main window: push buttons that click on Enter, Ctrl+Tab swallowed
 * window-wide, and an event filter that hands Enter and Space on an item view's current row to
 * callbacks.
 */
#include "window/WindowKeys.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

namespace windowkeys {

void ClickOnEnter(QWidget& area) {
    // Only buttons existing at the call are changed.
    for (QPushButton* button : area.findChildren<QPushButton*>()) button->setAutoDefault(true);
}

void SwallowCtrlTab(QWidget& window) {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        // A shortcut with no slot connected still takes the key, so neither an item view nor a tab
        // widget sees it; Shift+Tab may arrive as Key_Tab or Key_Backtab, so both are listed.
        auto* swallow = new QShortcut(keys, &window);
        swallow->setContext(Qt::WindowShortcut);
    }
}

RowKeys::RowKeys(QAbstractItemView& view, std::function<void()> enter, std::function<void()> space)
    : QObject(&view), view_(view), enter_(std::move(enter)), space_(std::move(space)) {
    view.installEventFilter(this);
}

bool RowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Modified keys such as Shift+Enter pass to the view.
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
    const QModelIndex current = view_.currentIndex();
    if (!current.isValid()) return false;
    const bool works = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    // The row the keys are on is the one worked, selected or not yet (the
    // view takes a current cell with the focus, without selecting it).
    if (works && !view_.selectionModel()->isRowSelected(current.row(), current.parent()))
        view_.selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without a callback the key goes on to the view, though its row is already selected.
            if (!enter_) return false;
            enter_();
            return true;
        case Qt::Key_Space:
            if (!space_) return false;
            space_();
            return true;
        default: return false;
    }
}

}  // namespace windowkeys
