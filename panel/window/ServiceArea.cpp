#include "window/ServiceArea.h"


ServiceArea::ServiceArea(const Needs& needs, const Widgets& widgets, QObject* parent)
    : QObject(parent),
      strip(widgets.strip),
      banner(widgets.banner),
      statistics(widgets.statistics),
      jobs(needs.database, needs.settings, needs.questions, needs.grid, needs.window, statistics),
      panel({needs.service, needs.questions, needs.identity, needs.grid, needs.overview, needs.window}, jobs, strip,
            banner) {
    setObjectName("ServiceArea");
}

ServiceArea* ServiceArea::Of(const QObject& window) {
    return window.findChild<ServiceArea*>(QString(), Qt::FindDirectChildrenOnly);
}

void ServiceArea::LoadStartupState() {
    statistics.ShowTodayCounters();
    jobs.PollJobStates(panel.ServiceState());
    panel.StartUpJobStatesRead();
}
