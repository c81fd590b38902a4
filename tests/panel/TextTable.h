#pragma once
// Checks a window's texts against a table: each row names an object (a
// widget or an action, found by its object name below the window, or the
// window itself) with the text it shows and the hint it gives. A null text
// or hint is not checked. Hints are compared as tooltips show them, with
// the carriage returns of "\r\n" dropped.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <vector>

#include "dialogs/JobDialogParts.h"

namespace texttable {

struct Row {
    const char* name;
    const char* text;
    const char* hint = "";
};

// The tab widget whose page `widget` is, or null.
inline QTabWidget* TabsOf(const QWidget* widget) {
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    return stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

inline QString TextOf(const QObject* object) {
    if (const auto* action = qobject_cast<const QAction*>(object)) return action->text();
    if (const auto* menu = qobject_cast<const QMenu*>(object)) return menu->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(object)) return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(object)) {
        return label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())
                   ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                   : label->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(object)) return group->title();
    if (const auto* group = qobject_cast<const CollapsibleGroup*>(object)) {
        // The header's caption is the group's first label.
        const auto* caption = group->findChild<QLabel*>();
        return caption != nullptr ? caption->text() : QString();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(object)) return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(object)) {
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
        return entries.join('|');
    }
    if (const auto* widget = qobject_cast<const QWidget*>(object)) {
        if (widget->isWindow()) return widget->windowTitle();
        if (QTabWidget* tabs = TabsOf(widget)) return tabs->tabText(tabs->indexOf(const_cast<QWidget*>(widget)));
    }
    return {};
}

inline QString HintOf(const QObject* object) {
    if (const auto* action = qobject_cast<const QAction*>(object)) {
        // An action without a tooltip of its own reports its text.
        QString text = action->text();
        return action->toolTip() == text.remove('&') ? QString() : action->toolTip();
    }
    if (const auto* widget = qobject_cast<const QWidget*>(object)) {
        if (QTabWidget* tabs = TabsOf(widget)) return tabs->tabToolTip(tabs->indexOf(const_cast<QWidget*>(widget)));
        return widget->toolTip();
    }
    return {};
}

inline void Expect(const QObject& window, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const QObject* object = window.objectName() == row.name ? &window : window.findChild<QObject*>(row.name);
        if (object == nullptr) {
            ADD_FAILURE() << "no object named " << row.name;
            continue;
        }
        if (row.text != nullptr) {
            EXPECT_EQ(TextOf(object).toStdString(), row.text) << row.name;
        }
        if (row.hint != nullptr) {
            EXPECT_EQ(HintOf(object).toStdString(), QString(row.hint).remove('\r').toStdString()) << row.name;
        }
    }
}

}  // namespace texttable
