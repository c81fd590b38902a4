#pragma once
// The service area of the main window: the service strip and install
// banner with the service panel behind them, job activation and state
// polling, the statistics pages. The window builds the area's widgets in
// its layout, then attaches the area once its menus exist and calls
// LoadStartupState in its start-up; the area lives as the window's child.

#include <QObject>

#include "window/JobStatePolling.h"
#include "window/ServicePanel.h"
#include "window/StatisticsTabs.h"

class ServiceBanner;
class ServiceStrip;
class TZazeDiriradFrontendWnd;

class ServiceArea : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        ServiceStrip& strip;
        ServiceBanner& banner;
        StatisticsTabs& statistics;
    };
    static ServiceArea& Attach(TZazeDiriradFrontendWnd& window, const Widgets& widgets);
    // The area attached to the window, or null.
    static ServiceArea* Of(const TZazeDiriradFrontendWnd& window);

    // Today's counters and the job states, read once at start-up.
    void LoadStartupState();

    ServiceStrip& strip;
    ServiceBanner& banner;
    StatisticsTabs& statistics;
    JobStatePolling jobs;
    ServicePanel panel;

private:
    ServiceArea(TZazeDiriradFrontendWnd& window, const Widgets& widgets);
};
