#include "dialogs/DialogCommands.h"

#include "dialogs/PrinterConditionsWnd.h"
#include "window/CQORPrintFrontend.h"

DialogCommands::DialogCommands(TZazeDiriradFrontendWnd& window)
    : QObject(&window),
      window_(window),
      logs_(*window.FSettings, window.Ports.questions, window.Ports.programs) {
    setObjectName("DialogCommands");
}

void DialogCommands::OverviewItemClicked(const QString& id) {
    if (logs_.OverviewItemClicked(window_.overviewData, id)) emit overviewChanged();
}

void DialogCommands::OverviewChoiceMade(const QString& id, const QString& entry) {
    if (logs_.OverviewChoiceMade(window_.overviewData, id, entry)) emit overviewChanged();
}

void DialogCommands::JobInspectorItemClicked(const QString& id) {
    if (id == "nxOpenLogfile")
        logs_.OpenLog(logfiles::Log::Job, window_.nispData.Item("nxLogFile").value.toStdString());
}

void DialogCommands::ConfigureViewer() { logs_.ConfigureViewer(&window_); }

void DialogCommands::EditPrinterConditions() { RunPrinterConditionsCommand(*window_.FSettings, &window_); }
