// QuorvexPanel: the control panel. Started in the folder that holds the
// service program and dest.ABS; that current folder is its start folder.

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "ports/ServiceManagerPort.h"
#include "ports/DetachedProgramStarter.h"
#include "ports/QtModalQuestions.h"
#include "window/CQORPrintFrontend.h"

namespace {

// The current folder, or nothing when it cannot be told (removed, or too
// long): a relative "." in FRONTEND_PATH would send the service to its own
// folder.
std::optional<std::string> CurrentFolder() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// As the application's exception box shows it: an exception's text, and an
// empty text for anything else thrown.
void ShowStartFailure(const QString& text) { QMessageBox::critical(nullptr, QApplication::applicationName(), text); }

// Shows an exception that escaped an event handler, as the application's
// default handler does, and goes on.
class PanelApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            QMessageBox::critical(activeWindow(), applicationName(), QString::fromStdString(error.what()));
        } catch (...) {
            QMessageBox::critical(activeWindow(), applicationName(), QString());
        }
        return false;
    }
};

// Qt's own words for a missing display send an administrator off to
// reinstall; the panel says what it needs instead.
bool DisplayReachable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!DisplayReachable()) {
        std::fputs(
            "QuorvexPanel needs a display: start it in a desktop session (or with DISPLAY set, for example\n"
            "through ssh -X). Without one, scripts/panel-screenshot.sh OUTDIR saves pictures of it.\n",
            stderr);
        return 2;
    }
    const std::optional<std::string> startFolder = CurrentFolder();
    if (!startFolder) {
        const int error = errno;
        std::fprintf(stderr,
                     "QuorvexPanel cannot tell its current folder (%s): start it from the folder that holds the "
                     "service program and its job database dest.ABS.\n",
                     std::strerror(error));
        return 2;
    }
    PanelApplication app(argc, argv);
    app.setApplicationName("QuorvexPanel");
    QtModalQuestions questions;
    DetachedProgramStarter programs;
    ServiceManagerPort service;
    std::unique_ptr<TZazeDiriradFrontendWnd> window;
    try {
        window = std::make_unique<TZazeDiriradFrontendWnd>(PanelPorts{questions, programs, service}, *startFolder);
    } catch (const std::exception& error) {
        ShowStartFailure(QString::fromStdString(error.what()));
        return 1;
    } catch (...) {
        ShowStartFailure(QString());
        return 1;
    }
    questions.SetParent(window.get());
    // A dialog's Help button opens the help file as the Help menu does.
    questions.SetHelp([&window](int) { window->QORZazeDiriradHelp1Click(); });
    window->show();
    const int result = app.exec();
    window.reset();
    return result;
}
