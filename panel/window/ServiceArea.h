#pragma once
// The service area of the main window behind the service strip, the
// install banner and the statistics pages: the service panel and job
// activation and state polling. The window makes the area as its child
// once its layout and menus exist, handing in what the area uses, connects
// the parts' signals to its widgets and calls LoadStartupState in its
// start-up.

#include <QObject>

#include "window/JobStatePolling.h"
#include "window/ServicePanel.h"

class InspectorData;
class JobDatabase;
class JobGridModel;
class ModalQuestions;
class QItemSelectionModel;
class QWidget;
class ServicePort;
class TRegistryDatas2;

class ServiceArea : public QObject {
    Q_OBJECT
public:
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
        // The parent of the install form.
        QWidget* dialogParent;
    };
    ServiceArea(const Needs& needs, QObject* parent);
    // The area made as `window`'s child, or null.
    static ServiceArea* Of(const QObject& window);

    // The job states, read once at start-up.
    void LoadStartupState();

    JobStatePolling jobs;
    ServicePanel panel;
};
