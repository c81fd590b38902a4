#include "window/ServiceArea.h"

#include "window/CQORPrintFrontend.h"

ServiceArea::ServiceArea(TZazeDiriradFrontendWnd& window, const Widgets& widgets)
    : QObject(&window),
      strip(widgets.strip),
      banner(widgets.banner),
      statistics(widgets.statistics),
      jobs(window, statistics),
      panel(window, jobs, strip, banner) {
    setObjectName("ServiceArea");
}

ServiceArea& ServiceArea::Attach(TZazeDiriradFrontendWnd& window, const Widgets& widgets) {
    return *new ServiceArea(window, widgets);
}

ServiceArea* ServiceArea::Of(const TZazeDiriradFrontendWnd& window) {
    return window.findChild<ServiceArea*>(QString(), Qt::FindDirectChildrenOnly);
}

void ServiceArea::LoadStartupState() {
    statistics.ShowTodayCounters();
    jobs.PollJobStates();
    panel.StartUpJobStatesRead();
}
