/*
 * Wires the job-state poller and the service panel from one set of handed-in references, the panel
 * getting the poller too, and lets the window find the area among its direct children.
 */
#include "window/ServiceArea.h"

ServiceArea::ServiceArea(const Needs& needs, QObject* parent)
    : QObject(parent),
      jobs({.database = needs.database,
            .settings = needs.settings,
            .questions = needs.questions,
            .grid = needs.grid,
            .selection = needs.selection}),
      panel({.service = needs.service,
             .questions = needs.questions,
             .identity = needs.identity,
             .grid = needs.grid,
             .overview = needs.overview,
             .jobs = jobs,
             .dialogParent = needs.dialogParent}) {
    setObjectName("ServiceArea");
}

ServiceArea* ServiceArea::Of(const QObject& window) {
    return window.findChild<ServiceArea*>(QString(), Qt::FindDirectChildrenOnly);
}

void ServiceArea::LoadStartupState() {
    jobs.PollJobStates(panel.ServiceState());
    // Marked after the poll, so a start-up answer arriving later polls the rows again with its
    // real state.
    panel.StartUpJobStatesRead();
}
