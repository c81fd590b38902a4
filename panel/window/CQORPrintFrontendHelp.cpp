// The Help menu of the main window (see CQORPrintFrontend.h).

#include "window/CQORPrintFrontend.h"

#include "dialogs/Caboutwnd.h"
#include "dialogs/HelpFile.h"

void TZazeDiriradFrontendWnd::About1Click() {
    TAboutWnd about(this);
    about.FFrontendVersion = FSettings->ReadBaseValue("QORTF_VERS");
    about.FServiceVersion = FSettings->ReadBaseValue("QORTS_VERS");
    about.exec();
}

void TZazeDiriradFrontendWnd::QORZazeDiriradHelp1Click() {
    helpfile::OpenHelp(StartFolder, Ports.questions, Ports.programs);
}
