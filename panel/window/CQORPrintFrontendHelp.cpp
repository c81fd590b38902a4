// The Help menu of the main window (see CQORPrintFrontend.h).

#include "window/CQORPrintFrontend.h"

#include <sys/stat.h>

#include "dialogs/Caboutwnd.h"

void TZazeDiriradFrontendWnd::About1Click() {
    TAboutWnd about(this);
    about.FFrontendVersion = FSettings->ReadBaseValue("QORTF_VERS");
    about.FServiceVersion = FSettings->ReadBaseValue("QORTS_VERS");
    about.exec();
}

void TZazeDiriradFrontendWnd::QORZazeDiriradHelp1Click() {
    const std::string path = StartFolder + "/Quorvex3.chm";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // The desktop's opener picks the viewer; its result is not looked at.
    Ports.programs.StartDetached("xdg-open", {path});
}
