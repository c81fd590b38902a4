// QuorvexPanel: the control panel. Started in the folder that holds the
// service program and dest.ABS; that current folder is its start folder.

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "CQORPrintFrontend.h"
#include "DetachedProgramStarter.h"
#include "QtModalQuestions.h"
#include "CServiceStatePort.h"

namespace {

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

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
        std::fputs("QuorvexPanel needs a display: start it in a desktop session (or with DISPLAY set, for example\n"
                   "through ssh -X). Without one, scripts/panel-screenshot.sh OUTDIR saves pictures of it.\n",
                   stderr);
        return 2;
    }
    PanelApplication app(argc, argv);
    app.setApplicationName("QuorvexPanel");
    QtModalQuestions questions;
    DetachedProgramStarter programs;
    CServiceStatePort service;
    TZazeDiriradFrontendWnd window(PanelPorts{questions, programs, service}, CurrentFolder());
    questions.SetParent(&window);
    window.show();
    return app.exec();
}
