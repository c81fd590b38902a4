#pragma once
// TZazeDiriradFrontendWnd: the control panel's main window.
//
// The rooms of the panel (one folder each under panel/)
// - ports/: the interfaces through which the window reaches what is not its
//   own: modal questions (ModalQuestions), detached programs
//   (ProgramStarter), the service manager (ServicePort: the state, start,
//   stop, pause, continue, install, remove; ServiceManagerPort over CService
//   is the real one, and nothing else in the panel makes a CService) and
//   the printer list (PrinterSource); PanelPorts bundles those the window
//   takes. The program hands in the real ones, the tests their fakes. The
//   job database (JobDatabase: job state rows, switching a job on and off,
//   a job's rows cleared, the day counters' sums and resets) is the window's
//   own: AbsJobDatabase over dest.ABS in the start folder holds every
//   statement the panel runs.
// - models/: plain data and its logic, no widgets and no statements: the
//   job grid's model (JobGridModel, rows of JobRow), a job's settings as a
//   row (JobRows) and as inspector items (JobInspector, InspectorData), what
//   the grid shows of a job state row (JobStateDisplay), the statistics'
//   day ranges and sums (JobStatistics), the printer conditions, the
//   dialogs' texts (JobSettingsText) and the counting threads
//   (CThCountFiles).
// - views/: what only draws: the grid's delegate, the inspector's view, the
//   menu painter, the images.
// - dialogs/: the modal dialogs (job settings, printer conditions, log
//   viewer, service installation, about) and DialogCommands, whose slots
//   the window connects its inspectors, viewer entry and link to.
// - window/: this window and its areas. The areas that own their widgets
//   build them themselves and speak by signals; the window places them,
//   keeps its menus and status bar and connects them (ConnectAreas):
//   ServiceBanner (the install banner), ServiceStrip (the running account,
//   the service state label and the start/stop and pause/continue buttons,
//   asking the service port; emits the state it shows), StatisticsTabs (the
//   statistics pages)
//   and JobButtons (add print job, add move job, edit, delete). Behind them:
//   ServiceArea (ServicePanel: the status tick with its StatusQueryThread,
//   what a state means for the rest of the window, install and remove; job
//   activation and state polling in JobStatePolling) and JobManagement
//   (edit, add, rename, delete). These touch none of the window's widgets
//   and hold no reference to the window. Every area is made one way: its
//   constructor takes a Needs struct, filled by field name, of what it uses
//   (the job database port, the settings store, the ports, the service's
//   names, the grid model and its selection, a parent for its dialogs; the
//   service panel also the master log page's data and the job states it
//   polls; the strip the check before a start, the service panel's
//   MayStart) and, for those it makes itself, its parent (JobButtons and
//   ServiceBanner need nothing but a parent). Every area answers one way:
//   by signals (a status text, a grid to redraw, a selection to drop, a
//   job's row added, removed or counted anew, the inspector shown or
//   refreshed, the selection's entries, the strip or the banner, a state to
//   show, the running display reset, the job-running timer wanted, the
//   status tick to end). ConnectAreas connects the window's grid, menu
//   entries and timers to the areas' slots and the areas' signals to the
//   window's widgets, timers and to each other.
// - The window only builds and wires: its state and widgets are private;
//   the program and the tests reach them through accessors (GridModel,
//   JobGrid, Menus, StatusTimer, ...).
//
// Who owns what, and on which thread it runs
// - Everything here runs on the window's (the main) thread: the window, its
//   timers (both the window's: it starts and stops them, also on the
//   service panel's signals), every settings-store call, every statement of
//   the job database port, the grid model and all widgets. The only other threads are the counting threads
//   (ThCountFiles), which hand their counts to FCountThreads' mailbox, which
//   wakes this thread's event loop and signals it there
//   (CountThreadList::mailWaiting -> DeliverCountMail), and the status
//   tick's query thread (StatusQueryThread, owned by the service panel),
//   which asks cupsd and the service port (QueryState; at start-up
//   IsInstalled too) and hands the answer back the same way, and the
//   service strip's call thread (ServiceCallThread), which asks the
//   buttons' state query and request and posts what follows back to the
//   window's thread; the same kind of thread asks the manager for the
//   service panel (install, remove) and job management (delete), and the
//   spooler for the printer list (SpoolerPrinterSource: one for the
//   inspector's printer details, one for the print-job dialogs). None
//   reads anything of the window.
// - The window owns FSettings, the job database port (FJobDatabase, an
//   AbsJobDatabase with its three connections and their queries: state
//   polling, every write, statistics; opened by the start-up, closed by the
//   tear-down), FCountThreads (and through it every counting thread), the
//   grid model, both inspectors' data, the menu painters and, as its
//   children, the areas (ServiceArea, JobManagement), which keep references
//   to these; all live exactly as long as the window. The tear-down
//   (FormDestroy, run by the destructor) writes the placement first, then
//   stops the counting threads: it joins those that end in time and lets a
//   thread blocked in the file system go (each thread owns what it touches).
// - The ports (PanelPorts: modal questions, detached programs, service)
//   belong to the caller and must outlive the window; the service port is
//   also called from the status query thread.
// - The service state (a svcstate code: the service manager's state
//   numbers) is kept by the service panel: the start-up's answer and every
//   state the strip has shown. The window reads it (ServiceState) for its
//   delete actions.
// - The settings store's error reporter is process-wide; the window sets it
//   for its lifetime, so registry failures become its message boxes.
//
// Where the class lives (panel/window/)
// - CQORPrintFrontend.h: the class, its state and its widgets, and the
//   accessors to them.
// - CQORPrintFrontend.cpp: construction, layout (BuildLayout, one area at a
//   time: SetWindowFont, BuildLeftPanel, BuildJobGrid, BuildRightPanel,
//   BuildStatisticsPanel, BuildStatusBar), the areas' signals (ConnectAreas),
//   the dialogs' commands (ConnectDialogCommands), menus (BuildMenus,
//   AddMenuEntry, ImageIndexOf), start-up (FormShow,
//   LoadStartupState, RestorePlacement, ClampToScreen, FitNameColumn,
//   ShowUserAccount, WriteDefaultMasks), the report batch
//   of registry failures, the right panel and tear-down (FormDestroy).
// - CQORPrintFrontendJobs.cpp: job grid rows (AddJobRow, RemoveJobRow,
//   ResetRunningDisplay, UpdateSelectionActions, SelectedRow,
//   grid1SelectCell), the inspector (ShowJobInInspector, ShowPrinterDetails),
//   file counts (StartCounting, RestartCounting, ShowFileCount,
//   DeliverCountMail, CountThreadTerminated).
// - CQORPrintFrontendHelp.cpp: the Help menu (About1Click,
//   QORZazeDiriradHelp1Click).
// The window's other areas are classes of their own beside it: the widgets
// ServiceBanner, ServiceStrip, StatisticsTabs and JobButtons; ServiceArea
// (ServicePanel, JobStatePolling, StatusQueryThread) for the service, job
// states and statistics; JobManagement for edit, add, rename and delete;
// DialogCommands (panel/dialogs/DialogCommands.h) for the log files and
// printer conditions.

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <array>
#include <memory>
#include <string>

#include "Tregistrydatas2.h"
#include "models/CThCountFiles.h"
#include "models/InspectorData.h"
#include "models/JobGridModel.h"
#include "ports/AbsJobDatabase.h"
#include "ports/PanelPorts.h"
#include "ports/PrinterSource.h"
#include "views/InspectorView.h"

class JobButtons;
class JobManagement;
class ServiceArea;
class ServiceBanner;
class ServiceStrip;
class StatisticsTabs;
class TCMenuXP;

class TZazeDiriradFrontendWnd : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "1.0.3.2";
    static constexpr int kDesignWidth = 923;
    static constexpr int kDesignHeight = 599;
    static constexpr int kRightPanelWidth = 334;

    // `startFolder`: the folder of the service program, dest.ABS and the
    // help file (the program passes its current folder). The settings store
    // uses the hive named by QUORVEX_REGISTRY.
    TZazeDiriradFrontendWnd(const PanelPorts& ports, const std::string& startFolder, QWidget* parent = nullptr);
    ~TZazeDiriradFrontendWnd() override;

    // The menu bar's entries (mm_) and the grid's pop-up entries (mp_).
    struct MenuEntries {
        QMenu* mnuFile = nullptr;
        QMenu* mnuView = nullptr;
        QMenu* mnuTools = nullptr;
        QMenu* mnuJobs = nullptr;
        QMenu* mnuHelp = nullptr;
        QMenu* PopupMenu1 = nullptr;
        QAction* mm_Exit1 = nullptr;
        QAction* mm_ViewOverviewwindow1 = nullptr;
        QAction* mm_Installasservice1 = nullptr;
        QAction* mm_Removefromservices1 = nullptr;
        QAction* mm_Configureexternalviewerforlogfiles1 = nullptr;
        QAction* mm_ActivateselectedJob1 = nullptr;
        QAction* mm_DeactivateselectedJob1 = nullptr;
        QAction* mm_AddnewPrintJob1 = nullptr;
        QAction* mm_AddnewMoveJob1 = nullptr;
        QAction* mm_EditselectedJob1 = nullptr;
        QAction* mm_RenameJob1 = nullptr;
        QAction* mm_DeleteJob1 = nullptr;
        QAction* QORZazeDiriradHelp1 = nullptr;
        QAction* About1 = nullptr;
        QAction* mp_ActivateselectedJob1 = nullptr;
        QAction* mp_DeactivateselectedJob1 = nullptr;
        QAction* mp_AddnewPrintJob1 = nullptr;
        QAction* mp_AddnewMoveJob1 = nullptr;
        QAction* mp_EditselectedJob1 = nullptr;
        QAction* mp_RenameJob1 = nullptr;
        QAction* mp_DeleteJob1 = nullptr;
    };

    // ---- what the window holds, for the program and the tests; no area
    // of the window reaches it.
    TRegistryDatas2& Settings() const { return *FSettings; }
    AbsJobDatabase& Database() const { return *FJobDatabase; }
    CountThreadList* CountThreads() const { return FCountThreads.get(); }
    const std::string& ServiceProgramPath() const { return FServiceProgramPath; }
    TCMenuXP* MainMenuPainter() const { return FMainMenuPainter.get(); }
    TCMenuXP* PopupMenuPainter() const { return FPopupMenuPainter.get(); }
    JobGridModel* GridModel() const { return gridModel; }
    QTableView* JobGrid() const { return grid1; }
    QLabel* StatusClockLabel() const { return StatusClock; }
    QLabel* StatusMessageLabel() const { return StatusMessage; }
    QSplitter* RightSplitter() const { return splitterRigth; }
    QWidget* RightPanel() const { return pan_right; }
    QTabWidget* InspectorPages() const { return NxPageControl1; }
    InspectorView* OverviewInspector() const { return NextInspector1; }
    const InspectorData& OverviewData() const { return overviewData; }
    InspectorView* JobInspector() const { return nisp; }
    const InspectorData& JobInspectorData() const { return nispData; }
    QTimer* StatusTimer() const { return TimerServiceStatus; }
    QTimer* JobRunningTimer() const { return TimerJobRunning; }
    const MenuEntries& Menus() const { return menus_; }

    // ---- the areas that own their widgets (built in BuildLayout); each
    // speaks to the rest of the window by signals.
    ServiceBanner& Banner() const { return *serviceBanner_; }
    ServiceStrip& Strip() const { return *serviceStrip_; }
    JobButtons& JobButtonRow() const { return *jobButtons_; }
    StatisticsTabs& Statistics() const { return *statistics_; }

    // The image list index a menu entry shows (-1 none).
    static int ImageIndexOf(const QAction* action);

    // ---- start-up and tear-down (CQORPrintFrontend.cpp)
    // The start-up sequence; run once, when the window is first shown.
    void FormShow();
    void ShowUserAccount();
    void WriteDefaultMasks();
    void mm_ViewOverviewwindow1Click();
    void NxPageControl1PageClose();
    void SetRightPanelVisible(bool visible);
    bool RightPanelVisible() const;
    // The right panel's width, while hidden the width it last had while shown.
    int RightPanelWidth() const;

    // The service state the service strip has shown last (a svcstate code).
    int ServiceState() const;

    // ---- job grid and inspector (CQORPrintFrontendJobs.cpp); the areas'
    // signals are connected to these
    // A job's row with its counting thread.
    void AddJobRow(const std::string& jobKeyName);
    // Removes a job's row and stops its counting thread (for a deleted job).
    void RemoveJobRow(const std::string& jobKeyName);
    // Counts the job's source folder anew, as the hive now names it (after an edit).
    void RestartCounting(const std::string& jobKeyName);
    // The entries and buttons that need a selected row or a stopped service.
    void UpdateSelectionActions();
    // The service stopped: no row runs any more.
    void ResetRunningDisplay();
    // Shows the job in the inspector and turns to its page; a row that is
    // not there leaves the inspector empty.
    void ShowJobInInspector(int row);
    // The selected job as it is now, or nothing; stays on the page shown.
    void RefreshJobInspector();
    // The printer section of the job shown: its printer's name at once,
    // the spooler's details ("\u2026" meanwhile) once it answers. While it
    // gives no answer the section says so and the spooler is asked again.
    void ShowPrinterDetails(const std::string& jobKeyName);
    // Where the inspector's printer details come from (the spooler's list
    // unless a test hands in its own).
    PrinterSource& Printers() const { return *FPrinters; }
    // The selected row, -1 when none.
    int SelectedRow() const;
    void grid1SelectCell(int row);
    // Sets a row's file count and hint, the row found by its job key name.
    void ShowFileCount(const QString& jobKeyName, int count);
    void CountThreadTerminated(const ThCountFiles* thread);

    // ---- Help menu (CQORPrintFrontendHelp.cpp)
    void About1Click();
    void QORZazeDiriradHelp1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartCounting(const std::string& jobKeyName, int row);
    // One question for the printer details out at a time.
    void AskPrinterDetails();
    // The layout, one area at a time.
    void BuildLayout();
    void SetWindowFont();
    QWidget* BuildLeftPanel(QWidget* parent);
    void BuildJobGrid(QWidget* parent);
    QWidget* BuildRightPanel(QWidget* parent);
    QWidget* BuildStatisticsPanel(QWidget* parent);
    void BuildStatusBar();
    void BuildMenus();
    // The areas' signals to the status bar, the menus, the grid, the timers
    // and each other, and the window's widgets to the areas' slots.
    void ConnectAreas();
    // The signals both job areas (JobStatePolling, JobManagement) send
    // about the rows, the inspector and the selection's entries.
    template <class Area>
    void ConnectJobSignals(Area& area);
    // The master log page, the job inspector, the viewer entry and the
    // printer-conditions link to the dialogs they open (DialogCommands).
    void ConnectDialogCommands();
    QAction* AddMenuEntry(QMenu* menu, const char* objectName, const char* caption, int image);
    // The job entries, alike in the Jobs menu and the grid's pop-up, their
    // object names `prefix` ("mm_" or "mp_") and the entry's, into `entries`
    // in the menu's order: activate, deactivate, add print job, add move
    // job, edit, rename, delete.
    void AddJobEntries(QMenu* menu, const std::string& prefix, const std::array<QAction**, 7>& entries);
    void LoadStartupState();
    void RestorePlacement();
    // Keeps the whole window, frame included once the window manager has
    // framed it, on the screen it is on.
    void ClampToScreen();
    // Widens the "Name" column to the widest name, within the grid.
    void FitNameColumn();
    void FormDestroy();
    void DeliverCountMail();
    // Registry failures become message boxes; inside a batch (start-up,
    // tear-down) they are collected and each different text is shown once
    // at its end, so a broken hive does not raise one box per value.
    void ReportRegistryFailure(const std::string& text);
    void BeginReportBatch();
    void EndReportBatch();
    void ShowError(const std::string& text);

    PanelPorts Ports;
    const std::string StartFolder;
    std::unique_ptr<TRegistryDatas2> FSettings;
    std::string FServiceProgramPath;
    std::string FServiceName;
    std::string FServiceDisplayName;
    std::string FVersion;
    std::unique_ptr<CountThreadList> FCountThreads;
    // The ports' printer source, or FOwnPrinters when they named none.
    std::unique_ptr<PrinterSource> FOwnPrinters;
    PrinterSource* FPrinters = nullptr;
    // While a question to the spooler is out, the job (key) whose printer
    // details await its answer; empty when the inspector shows none.
    std::string printerDetailsJob_;
    bool printerDetailsAsked_ = false;
    std::unique_ptr<TCMenuXP> FMainMenuPainter;
    std::unique_ptr<TCMenuXP> FPopupMenuPainter;
    // dest.ABS in the start folder, with its three connections.
    std::unique_ptr<AbsJobDatabase> FJobDatabase;

    // The window's own widgets and timers.
    JobGridModel* gridModel = nullptr;
    QTableView* grid1 = nullptr;
    QLabel* StatusClock = nullptr;    // status bar panel 0
    QLabel* StatusMessage = nullptr;  // status bar panel 1
    QSplitter* SplitterBottom = nullptr;
    QSplitter* splitterRigth = nullptr;
    QWidget* pan_left = nullptr;
    QWidget* pan_right = nullptr;
    QTabWidget* NxPageControl1 = nullptr;
    QWidget* tabOverview = nullptr;
    QWidget* tabJobSettings = nullptr;
    InspectorView* NextInspector1 = nullptr;
    InspectorData overviewData;
    QPushButton* btnActionOnPrintError = nullptr;  // drawn as a link
    InspectorView* nisp = nullptr;
    InspectorData nispData;
    QWidget* pan_bottom = nullptr;
    QTimer* TimerServiceStatus = nullptr;
    QTimer* TimerJobRunning = nullptr;
    MenuEntries menus_;

    ServiceBanner* serviceBanner_ = nullptr;
    ServiceStrip* serviceStrip_ = nullptr;
    JobButtons* jobButtons_ = nullptr;
    StatisticsTabs* statistics_ = nullptr;
    // The areas behind the widgets, the window's children.
    ServiceArea* serviceArea_ = nullptr;
    JobManagement* jobManagement_ = nullptr;

    // Gives the right panel shownRightWidth_ of the splitter's width.
    void ApplyRightPanelWidth();

    int shownRightWidth_ = kRightPanelWidth;
    int reportBatchDepth_ = 0;
    std::vector<std::string> batchedReports_;
    bool shown_ = false;
    bool destroyed_ = false;
};
