#pragma once
// Where the main window meets the dialogs of this area: the master log
// items of its "Master Logfiles" page, the job inspector's "Open logfile",
// the Tools entry for the log viewer and the printer-conditions link. The
// window calls this once, after its layout is built.

class TZazeDiriradFrontendWnd;

void ConnectDialogCommands(TZazeDiriradFrontendWnd& window);
