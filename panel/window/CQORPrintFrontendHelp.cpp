// The Help menu of the main window (see CQORPrintFrontend.h).

#include "window/CQORPrintFrontend.h"

#include "RootValueNames.h"
#include "dialogs/Caboutwnd.h"
#include "dialogs/HelpFile.h"

// The about dialog runs modally and shows the panel's and the service's versions as the settings
// store's base values hold them, not kVersion.
void TZazeDiriradFrontendWnd::About1Click() {
    TAboutWnd about(this);
    about.FFrontendVersion = FSettings->ReadBaseValue(rootvalue::kPanelVersion);
    about.FServiceVersion = FSettings->ReadBaseValue(rootvalue::kServiceVersion);
    about.exec();
}

// OpenHelp gets the start folder and the ports it may need to ask a question or start a program.
void TZazeDiriradFrontendWnd::QORZazeDiriradHelp1Click() {
    helpfile::OpenHelp(StartFolder, Ports.questions, Ports.programs);
}
