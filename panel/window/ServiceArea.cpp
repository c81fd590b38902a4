#include "window/ServiceArea.h"

#include "window/CQORPrintFrontend.h"

ServiceArea::ServiceArea(TZazeDiriradFrontendWnd& window)
    : QObject(&window), statistics(window), jobs(window, statistics), panel(window, jobs) {
    setObjectName("ServiceArea");
}

ServiceArea& ServiceArea::Attach(TZazeDiriradFrontendWnd& window) { return *new ServiceArea(window); }

ServiceArea* ServiceArea::Of(const TZazeDiriradFrontendWnd& window) {
    return window.findChild<ServiceArea*>(QString(), Qt::FindDirectChildrenOnly);
}

void ServiceArea::LoadStartupState() {
    statistics.ShowTodayCounters();
    jobs.PollJobStates();
}
