#pragma once
// The panel against the real service manager and the real service program:
// a PanelHarness (temporary start folder, hive and dest.ABS) plus a private
// run folder, the program Quorvex copied into the start folder (the panel
// registers the program of its start folder), and the window made with the
// real service port. The status timer is stopped after the start-up,
// so the tests tick the panel themselves.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "PanelHarness.h"
#include "RunProgram.h"
#include "ServiceManager.h"
#include "dialogs/Cuserinfownd.h"
#include "ports/ServiceManagerPort.h"
#include "window/ServiceArea.h"

class ServiceHarness {
public:
    static constexpr const char* kServiceName = "QORTPrnSrv";

    ServiceHarness() {
        const char* previous = std::getenv("QUORVEX_RUNDIR");
        hadRunFolder_ = previous != nullptr;
        if (hadRunFolder_) previousRunFolder_ = previous;
        setenv("QUORVEX_RUNDIR", runFolder.c_str(), 1);
        std::filesystem::copy_file(QUORVEX_PROGRAM, program);
        panel.SetRoot("MASTERERRORLOGENABLED", "YES");
        panel.SetRoot("MASTERERRORLOGFILE", panel.folder / "error.log");
        panel.SetRoot("MASTERLOGENABLED", "YES");
        panel.SetRoot("MASTERLOGFILE", panel.folder / "master.log");
    }
    ~ServiceHarness() {
        panel.CloseWindow();
        // Whatever a test left registered or running goes with it.
        if (auto manager = TServiceManager::Open()) {
            ServiceStatus status;
            manager->ControlService(kServiceName, ServiceControl::Stop, status);
            manager->WaitForState(kServiceName, ServiceState::Stopped, std::chrono::seconds(30), status);
            manager->DeleteService(kServiceName);
        }
        if (hadRunFolder_) {
            setenv("QUORVEX_RUNDIR", previousRunFolder_.c_str(), 1);
        } else {
            unsetenv("QUORVEX_RUNDIR");
        }
    }
    ServiceHarness(const ServiceHarness&) = delete;
    ServiceHarness& operator=(const ServiceHarness&) = delete;

    TZazeDiriradFrontendWnd& MakeWindow() {
        panel.window = std::make_unique<TZazeDiriradFrontendWnd>(
            PanelPorts{panel.fakes.questions, panel.fakes.programs, servicePort}, panel.folder.Path());
        panel.window->show();
        panel.window->StatusTimer()->stop();
        AwaitStartUpState(*panel.window);
        return *panel.window;
    }
    TZazeDiriradFrontendWnd& Window() { return *panel.window; }
    ServiceArea& Area() { return *ServiceArea::Of(*panel.window); }
    void Tick() { EXPECT_TRUE(TickAndWait(Window())) << "the status query did not answer"; }
    // Ticks until the window's state code is `code`.
    bool TickUntil(int code, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return testsupport::WaitUntil(
            [&] {
                Tick();
                return Window().ServiceState() == code;
            },
            timeout);
    }
    // Clicks a service button once it takes clicks, as a person would: the
    // strip holds both buttons until a request's answer is in, which may
    // come after a tick has already shown the state it asked for.
    void ClickWhenEnabled(QPushButton* button) {
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            Tick();
            return button->isEnabled();
        })) << button->text().toStdString()
            << " stays disabled";
        button->click();
    }

    // Handles events until the window's question to the service manager
    // (install, remove) has been answered and followed, and `also` holds.
    bool AwaitManager(const std::function<bool()>& also = [] { return true; }) {
        const ServicePanel& service = ServiceArea::Of(Window())->panel;
        return Eventually([&] { return !service.AskingManager() && also(); }, std::chrono::seconds(30));
    }

    // Runs `drive` on the install dialog once the install menu entry has
    // shown it, and waits until the entry's handler is done.
    void Install(const std::function<void(TUserInfoWnd&)>& drive) {
        bool driven = false;
        auto* poll = new QTimer(panel.window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [&driven, poll, drive] {
            auto* dialog = qobject_cast<TUserInfoWnd*>(QApplication::activeModalWidget());
            if (dialog == nullptr || driven) return;
            driven = true;
            poll->stop();
            drive(*dialog);
        });
        poll->start(10);
        Window().Menus().mm_Installasservice1->trigger();
        // The entry asks the manager first, off the window's thread.
        EXPECT_TRUE(AwaitManager([&] { return driven; })) << "the install dialog was not shown";
        poll->deleteLater();
    }
    // Installs under root through the dialog, typing nothing.
    void InstallAsRoot() {
        Install([](TUserInfoWnd& dialog) { QTest::keyClick(dialog.edUser, Qt::Key_Return); });
    }

    std::optional<ServiceConfig> Registration() {
        auto manager = TServiceManager::Open();
        return manager ? manager->QueryServiceConfig(kServiceName) : std::nullopt;
    }

    PanelHarness panel;
    std::string runFolder = panel.folder / "run";
    std::string program = panel.folder / "Quorvex";
    ServiceManagerPort servicePort;

private:
    std::string previousRunFolder_;
    bool hadRunFolder_ = false;
};
