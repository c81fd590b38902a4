#include "window/ServiceArea.h"


ServiceArea::ServiceArea(const Needs& needs, const Widgets& widgets, QObject* parent)
    : QObject(parent),
      strip(widgets.strip),
      banner(widgets.banner),
      statistics(widgets.statistics),
      jobs({.database = needs.database,
            .settings = needs.settings,
            .questions = needs.questions,
            .grid = needs.grid,
            .selection = needs.selection}),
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
