#include "dialogs/DialogCommands.h"

#include <memory>

#include "dialogs/LogFiles.h"
#include "dialogs/PrinterConditionsWnd.h"
#include "window/CQORPrintFrontend.h"

void ConnectDialogCommands(TZazeDiriradFrontendWnd& window) {
    // Shared by the connections below, which the window's widgets own, so
    // the commands live exactly as long as the window.
    auto logs = std::make_shared<logfiles::LogFileCommands>(*window.FSettings, window.Ports.questions,
                                                            window.Ports.programs);
    TZazeDiriradFrontendWnd* w = &window;
    QObject::connect(window.NextInspector1, &InspectorView::itemClickedById, w, [w, logs](const QString& id) {
        if (logs->OverviewItemClicked(w->overviewData, id)) w->NextInspector1->Show(w->overviewData);
    });
    // Queued: redrawing the page replaces the drop-down list that sent the choice.
    QObject::connect(
        window.NextInspector1, &InspectorView::choiceMadeById, w,
        [w, logs](const QString& id, const QString& entry) {
            if (logs->OverviewChoiceMade(w->overviewData, id, entry)) w->NextInspector1->Show(w->overviewData);
        },
        Qt::QueuedConnection);
    QObject::connect(window.nisp, &InspectorView::itemClickedById, w, [w, logs](const QString& id) {
        if (id == "nxOpenLogfile") logs->OpenLog(logfiles::Log::Job, w->nispData.Item("nxLogFile").value.toStdString());
    });
    QObject::connect(window.mm_Configureexternalviewerforlogfiles1, &QAction::triggered, w,
                     [w, logs] { logs->ConfigureViewer(w); });
    QObject::connect(window.btnActionOnPrintError, &QPushButton::clicked, w,
                     [w] { RunPrinterConditionsCommand(*w->FSettings, w); });
}
