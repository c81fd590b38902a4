#pragma once
// The service area of the main window: the service strip and install
// banner with the service panel behind them, job activation and state
// polling, the statistics pages. The window builds the area's widgets in
// its layout, then makes the area as its child once its menus exist,
// handing in what the area uses, and calls LoadStartupState in its
// start-up.

#include <QObject>

#include "window/JobStatePolling.h"
#include "window/ServicePanel.h"
#include "window/StatisticsTabs.h"

class InspectorData;
class JobDatabase;
class JobGridModel;
class ModalQuestions;
class QItemSelectionModel;
class ServiceBanner;
class ServicePort;
class ServiceStrip;
class TRegistryDatas2;
class WindowRequests;

class ServiceArea : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        ServiceStrip& strip;
        ServiceBanner& banner;
        StatisticsTabs& statistics;
    };
    // Everything handed in must outlive the area.
    struct Needs {
        JobDatabase& database;
        TRegistryDatas2& settings;
        ServicePort& service;
        ModalQuestions& questions;
        ServiceIdentity identity;
        JobGridModel& grid;
        // The grid's selection: the activation entries act on its row.
        const QItemSelectionModel& selection;
        // The master log page's data: a start asks about missing log files.
        const InspectorData& overview;
        WindowRequests& window;
    };
    ServiceArea(const Needs& needs, const Widgets& widgets, QObject* parent);
    // The area made as `window`'s child, or null.
    static ServiceArea* Of(const QObject& window);

    // Today's counters and the job states, read once at start-up.
    void LoadStartupState();

    ServiceStrip& strip;
    ServiceBanner& banner;
    StatisticsTabs& statistics;
    JobStatePolling jobs;
    ServicePanel panel;
};
