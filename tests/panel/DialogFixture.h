#pragma once
// What the dialog tests share: a real hive in a temporary folder, the
// scripted modal questions, a printer list of the test's own, and a way to
// make a dialog the active window so focus can be checked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakePorts.h"
#include "TestSupport.h"
#include "Tregistrydatas2.h"
#include "ports/PrinterSource.h"

class FakePrinterSource final : public PrinterSource {
public:
    std::vector<PrinterEntry> printers;
    std::string defaultName;
    std::vector<PrinterEntry> Printers() override { return printers; }
    std::string DefaultPrinterName() override { return defaultName; }
};

// Acts on the next modal dialog of type T once its modal loop runs; the
// action must close it. Fails the test when no such dialog comes.
template <typename T>
void WhenModalShows(std::function<void(T&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no modal dialog of the expected type";
            return;
        }
        action(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->reject();
        }
    });
}

class DialogTest : public ::testing::Test {
protected:
    static constexpr const char* kAppKeyName = "QOR Zaze Dirirad Service3";

    void AddJob(const std::string& key, const std::map<std::string, std::string>& values) {
        ASSERT_TRUE(settings.CreateJob(key));
        for (const auto& [name, value] : values) ASSERT_TRUE(settings.WriteJobValue(key, name, value));
    }
    std::string Job(const std::string& key, const std::string& name) { return settings.ReadJobValue(key, name); }

    // Shows the widget and makes it the active window, so focus moves as a user sees it.
    static void Activate(QWidget& widget) {
        widget.show();
        QApplication::setActiveWindow(&widget);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
    static QString FocusName() {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName() : QString("(none)");
    }

    testsupport::TempDir folder{"quorvex-dialogs"};
    TRegistryDatas2 settings{kAppKeyName, folder / "registry.db"};
    FakeQuestions questions;
    FakeService service;
    FakePrinterSource printers;
};
