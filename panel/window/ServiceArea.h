#pragma once
// The service area of the main window: service panel, job activation and
// state polling, statistics pages. The window attaches it once, after its
// layout and menus exist, and calls LoadStartupState in its start-up; the
// area wires itself to the window's widgets and timers and lives as the
// window's child.

#include <QObject>

#include "window/JobStatePolling.h"
#include "window/ServicePanel.h"
#include "window/StatisticsTabs.h"

class TZazeDiriradFrontendWnd;

class ServiceArea : public QObject {
    Q_OBJECT
public:
    static ServiceArea& Attach(TZazeDiriradFrontendWnd& window);
    // The area attached to the window, or null.
    static ServiceArea* Of(const TZazeDiriradFrontendWnd& window);

    // Today's counters and the job states, read once at start-up.
    void LoadStartupState();

    StatisticsTabs statistics;
    JobStatePolling jobs;
    ServicePanel panel;

private:
    explicit ServiceArea(TZazeDiriradFrontendWnd& window);
};
