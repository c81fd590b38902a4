#pragma once
// A start folder for widget tests: a temporary folder with a real hive
// (QUORVEX_REGISTRY points into it while the harness lives) and a real
// dest.ABS made by the job database layer, the fake ports, and the main
// window made with them.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "ABSDatabase.h"
#include "ABSQuery.h"
#include "FakePorts.h"
#include "JobDatabaseSchema.h"
#include "TestSupport.h"
#include "Tregistrydatas2.h"
#include "window/CQORPrintFrontend.h"
#include "window/JobButtons.h"
#include "window/JobManagement.h"
#include "window/ServiceArea.h"
#include "window/ServiceBanner.h"
#include "window/ServiceStrip.h"
#include "window/StatisticsTabs.h"

// Handles events until `condition` holds; false when `timeout` passes first.
// (Qt's QTRY_ macros only return from the test on a time-out, which
// GoogleTest takes for a pass.)
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QTest::qWait(10);
    }
    return true;
}

// One status tick of the window, its answer awaited (the tests stop the
// status timer and tick themselves).
inline bool TickAndWait(TZazeDiriradFrontendWnd& window, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    ServicePanel& panel = ServiceArea::Of(window)->panel;
    if (!Eventually([&] { return !panel.StateQueryRunning(); }, timeout)) return false;
    panel.TimerServiceStatusTimer();
    return Eventually([&] { return !panel.StateQueryRunning(); }, timeout);
}

// Posts an event to `receiver` and handles events until it has run; true
// when `out` still held then.
template <typename Out>
bool PostedEventRunsWhile(QObject& receiver, Out out) {
    bool handled = false;
    bool stillOut = false;
    QTimer::singleShot(0, &receiver, [&] {
        handled = true;
        stillOut = out();
    });
    return Eventually([&] { return handled; }) && stillOut;
}

// The same for the status tick's (or the start-up's) query.
inline bool PostedEventRunsWhileTheQueryIsOut(TZazeDiriradFrontendWnd& window) {
    const ServicePanel& panel = ServiceArea::Of(window)->panel;
    return PostedEventRunsWhile(window, [&] { return panel.StateQueryRunning(); });
}

// Clicks a service button and handles events until the manager's answers
// to the click are in (the strip asks them off the window's thread).
inline bool ClickAndAwait(ServiceStrip& strip, QPushButton* button) {
    button->click();
    return Eventually([&] { return !strip.Asking(); }, std::chrono::seconds(30));
}

// A deletion asks the service's state off the window's thread: handles
// events until the answer is in and the deletion has followed it.
inline bool AwaitDeletion(TZazeDiriradFrontendWnd& window) {
    const JobManagement* jobs = JobManagement::Of(window);
    return Eventually([&] { return !jobs->AskingService(); }, std::chrono::seconds(30));
}

// The start-up asks the service's state and registration off the window's
// thread: handles events until the answer is shown.
inline void AwaitStartUpState(TZazeDiriradFrontendWnd& window) {
    const ServicePanel& panel = ServiceArea::Of(window)->panel;
    EXPECT_TRUE(Eventually([&] { return !panel.StateQueryRunning(); }, std::chrono::seconds(30)))
        << "the start-up's service questions were not answered";
}

class PanelHarness {
public:
    static constexpr const char* kAppKeyName = "QOR Zaze Dirirad Service3";

    // `withDatabase` false leaves the start folder without dest.ABS.
    explicit PanelHarness(bool withDatabase = true) {
        const char* previous = std::getenv("QUORVEX_REGISTRY");
        if (previous != nullptr) previousHive_ = previous;
        hadHive_ = previous != nullptr;
        setenv("QUORVEX_REGISTRY", hive.c_str(), 1);
        if (withDatabase) jobdb::CreateJobDatabase(databasePath);
    }
    ~PanelHarness() {
        window.reset();
        if (hadHive_) {
            setenv("QUORVEX_REGISTRY", previousHive_.c_str(), 1);
        } else {
            unsetenv("QUORVEX_REGISTRY");
        }
    }
    PanelHarness(const PanelHarness&) = delete;
    PanelHarness& operator=(const PanelHarness&) = delete;

    // The settings store on the harness's hive, as the service would open it.
    TRegistryDatas2 Settings() const { return TRegistryDatas2(kAppKeyName, hive); }
    std::string Root(const std::string& name) const { return Settings().ReadBaseValue(name); }
    void SetRoot(const std::string& name, const std::string& value) const { Settings().WriteBaseValue(name, value); }
    void AddJob(const std::string& key, const std::map<std::string, std::string>& values) const {
        TRegistryDatas2 settings = Settings();
        settings.CreateJob(key);
        for (const auto& [name, value] : values) settings.WriteJobValue(key, name, value);
    }

    // Makes the main window on the start folder; `show` also runs its start-up.
    TZazeDiriradFrontendWnd& MakeWindow(bool show = true) {
        window = std::make_unique<TZazeDiriradFrontendWnd>(fakes.Ports(), folder.Path());
        if (show) {
            window->show();
            AwaitStartUpState(*window);
        }
        return *window;
    }
    // Closes and destroys the window (its tear-down runs).
    void CloseWindow() { window.reset(); }

    void ExecSql(const std::string& sql) {
        TABSDatabase database(databasePath);
        TABSQuery query(database);
        query.SetSQL(sql);
        query.ExecSQL();
        query.Close();
    }

    testsupport::TempDir folder{"quorvex-panel"};
    std::string hive = folder / "registry.db";
    std::string databasePath = folder / jobdb::kDatabaseFileName;
    FakePorts fakes;
    std::unique_ptr<TZazeDiriradFrontendWnd> window;

private:
    std::string previousHive_;
    bool hadHive_ = false;
};
