#pragma once
// What the dialog tests share: a real hive in a temporary folder, the
// scripted modal questions, a printer list of the test's own, and a way to
// make a dialog the active window so focus can be checked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "FakePorts.h"
#include "PrinterSource.h"
#include "TestSupport.h"
#include "Tregistrydatas2.h"

class FakePrinterSource final : public PrinterSource {
public:
    std::vector<PrinterEntry> printers;
    std::string defaultName;
    std::vector<PrinterEntry> Printers() override { return printers; }
    std::string DefaultPrinterName() override { return defaultName; }
};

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
    FakePrinterSource printers;
};
