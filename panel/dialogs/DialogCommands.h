#pragma once
// Where the main window meets the dialogs of this area: the master log
// items of its "Master Logfiles" page, the job inspector's "Open logfile",
// the Tools entry for the log viewer and the printer-conditions link. The
// window makes it once, after its layout is built, as its child, handing in
// the settings store, the ports, both inspectors' data and the dialogs'
// parent (all the window's, outliving this), and connects its inspectors, its menu entry
// and its link to the slots here; this touches no widget, only the
// inspectors' data, and asks for the master log page to be drawn anew by
// overviewChanged. Main thread only.

#include <QObject>
#include <QString>

#include "dialogs/LogFiles.h"

class InspectorData;
class ModalQuestions;
class ProgramStarter;
class QWidget;
class TRegistryDatas2;

class DialogCommands : public QObject {
    Q_OBJECT
public:
    struct Needs {
        TRegistryDatas2& settings;
        ModalQuestions& questions;
        ProgramStarter& programs;
        InspectorData& overview;      // the master log page
        InspectorData& jobInspector;  // the job inspector
        QWidget& dialogParent;
    };
    DialogCommands(const Needs& needs, QObject* parent);

    // An item of the master log page clicked, or a choice made in one of its lists.
    void OverviewItemClicked(const QString& id);
    void OverviewChoiceMade(const QString& id, const QString& entry);
    // An item of the job inspector clicked ("Open logfile" opens the job's log).
    void JobInspectorItemClicked(const QString& id);
    void ConfigureViewer();
    void EditPrinterConditions();

signals:
    // The master log page's data changed: the page is drawn anew.
    void overviewChanged();

private:
    QWidget& dialogParent_;
    TRegistryDatas2& settings_;
    InspectorData& overview_;
    InspectorData& jobInspector_;
    logfiles::LogFileCommands logs_;
};
