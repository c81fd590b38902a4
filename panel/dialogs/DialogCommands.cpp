/*
 * Passes the main window's inspector clicks, its Tools entry and its link on to the log-file
 * commands and the printer-conditions dialog. The two overview handlers emit overviewChanged only
 * when the log commands report a change.
 */
#include "dialogs/DialogCommands.h"

#include "dialogs/PrinterConditionsWnd.h"
#include "models/InspectorData.h"
#include "models/InspectorItems.h"

DialogCommands::DialogCommands(const Needs& needs, QObject* parent)
    : QObject(parent),
      dialogParent_(needs.dialogParent),
      settings_(needs.settings),
      overview_(needs.overview),
      jobInspector_(needs.jobInspector),
      logs_(needs.settings, needs.questions, needs.programs) {
    setObjectName("DialogCommands");
}

void DialogCommands::OverviewItemClicked(const QString& id) {
    if (logs_.OverviewItemClicked(overview_, id)) emit overviewChanged();
}

void DialogCommands::OverviewChoiceMade(const QString& id, const QString& entry) {
    if (logs_.OverviewChoiceMade(overview_, id, entry)) emit overviewChanged();
}

void DialogCommands::JobInspectorItemClicked(const QString& id) {
    // Any other item id is ignored; the path opened is the job inspector's log-file item as it is
    // shown.
    if (id == inspectoritem::kOpenLogFile)
        logs_.OpenLog(logfiles::Log::Job, jobInspector_.Item(inspectoritem::kLogFile).value.toStdString());
}

void DialogCommands::ConfigureViewer() { logs_.ConfigureViewer(&dialogParent_); }

void DialogCommands::EditPrinterConditions() { RunPrinterConditionsCommand(settings_, &dialogParent_); }
