// Construction, layout and menus, the start-up sequence, the right panel and
// the tear-down of the main window (see CQORPrintFrontend.h).

#include "window/CQORPrintFrontend.h"

#include <pwd.h>
#include <unistd.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QWindow>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "JobSettings.h"
#include "ProgramIdentity.h"
#include "RootValueNames.h"
#include "Strings.h"
#include "dialogs/DialogCommands.h"
#include "models/JobInspector.h"
#include "models/PrinterConditions.h"
#include "views/Cmenuxp.h"
#include "views/JobGridDelegate.h"
#include "views/PanelIcons.h"
#include "window/JobButtons.h"
#include "window/JobManagement.h"
#include "window/ServiceArea.h"
#include "window/ServiceBanner.h"
#include "window/ServiceStrip.h"
#include "window/WindowKeys.h"
#include "window/StatisticsTabs.h"

namespace {

// Dynamic property under which AddMenuEntry stores each action's image index. ImageIndexOf reads
// it back, and SetRightPanelVisible rewrites it whenever the View entry's icon changes.
constexpr const char* kImageProperty = "imageIndex";
// Used as the window title and as the title of every error box that ShowError opens.
constexpr const char* kWindowCaption = "Quorvex Service Control Panel";

// The login name of the effective user; empty when it cannot be found.
std::string EffectiveUserName() {
    // sysconf returns -1 when the system sets no limit; the buffer then falls back to 16384 bytes.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A nonzero result (an error such as a buffer that is too small) and a null result (no entry
    // for this uid) both give the empty name. There is no retry with a larger buffer.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
    // pw_name points into buffer, so it is copied into the returned string before buffer goes out
    // of scope.
    return found->pw_name != nullptr ? found->pw_name : "";
}

}  // namespace

// The constructor works in a fixed order. It first makes the settings store, the job database and
// the printer source, because the statistics panel and both areas hold references to them. Then it
// builds the layout and menus. Next come ServiceArea and JobManagement, which need the grid model,
// its selection model and the overview data that the layout creates. ConnectAreas runs last,
// because it wires both areas.
TZazeDiriradFrontendWnd::TZazeDiriradFrontendWnd(const PanelPorts& ports, const std::string& startFolder,
                                                 QWidget* parent)
    : QMainWindow(parent), Ports(ports), StartFolder(startFolder) {
    // The service program's path is the start folder plus a fixed file name; ServiceArea receives
    // it as part of the service identity.
    FServiceProgramPath = StartFolder + "/Quorvex";
    FVersion = kVersion;
    FServiceName = identity::kServiceName;
    FServiceDisplayName = identity::kServiceDisplayName;
    // The database is only constructed here with a path inside the start folder; LoadStartupState
    // opens it and reports a failure to do so.
    FJobDatabase = std::make_unique<AbsJobDatabase>(identity::JobDatabasePathIn(StartFolder));

    // Registry failures inside the settings store become message boxes.
    TRegistryDatas2::SetErrorReporter([this](const std::string& text) { ReportRegistryFailure(text); });
    // The reporter is installed before the store exists, so failures while the store is created or
    // counts its jobs already reach ReportRegistryFailure. Outside a batch, each failure opens its
    // own box.
    FSettings = std::make_unique<TRegistryDatas2>(identity::kSettingsKey);
    FSettings->CountJobs();
    FCountThreads = std::make_unique<CountThreadList>();
    // A printer source passed in the ports is used but not owned. Otherwise the window makes and
    // owns a SpoolerPrinterSource. Either way FPrinters points at the one in use, and
    // JobManagement receives it.
    if (Ports.printers) {
        FPrinters = Ports.printers;
    } else {
        FOwnPrinters = std::make_unique<SpoolerPrinterSource>();
        FPrinters = FOwnPrinters.get();
    }
    // Mail from the count threads is handled by DeliverCountMail. FormDestroy stops the threads
    // and drops the list before the window goes.
    connect(FCountThreads.get(), &CountThreadList::mailWaiting, this, &TZazeDiriradFrontendWnd::DeliverCountMail);

    // BuildLayout must run before BuildMenus, because BuildMenus connects grid1's context menu and
    // its selection model, and BuildJobGrid creates grid1.
    BuildLayout();
    BuildMenus();
    // The design size is the client area below the menu bar, which only
    // has its height once its menus exist.
    resize(kDesignWidth, kDesignHeight + menuBar()->sizeHint().height());
    // This needs NextInspector1, nisp and btnActionOnPrintError from the layout, and a Tools entry
    // from the menus.
    ConnectDialogCommands();
    windowkeys::ClickOnEnter(*centralWidget());
    windowkeys::SwallowCtrlTab(*this);
    // Both the right panel's tabs and the statistics tabs start on their first page.
    NxPageControl1->setCurrentIndex(0);
    statistics_->setCurrentIndex(0);

    // FormCreate
    FMainMenuPainter = std::make_unique<TCMenuXP>(menuBar());
    // PopupMenu1 exists only once BuildMenus has run.
    FPopupMenuPainter = std::make_unique<TCMenuXP>(menus_.PopupMenu1);
    // ServiceArea takes references to the database, the settings store and the grid, with the
    // window as the parent of its dialogs. Its jobs member is handed to JobManagement below, so
    // ServiceArea must be made first.
    serviceArea_ = new ServiceArea({.database = *FJobDatabase,
                                    .settings = *FSettings,
                                    .service = Ports.service,
                                    .questions = Ports.questions,
                                    .identity = {FServiceName, FServiceDisplayName, FServiceProgramPath},
                                    .grid = *gridModel,
                                    .selection = *grid1->selectionModel(),
                                    .overview = overviewData,
                                    .dialogParent = this},
                                   this);
    // JobManagement uses serviceArea_->jobs as its switches, and the printer source chosen above.
    jobManagement_ = new JobManagement({.settings = *FSettings,
                                        .database = *FJobDatabase,
                                        .questions = Ports.questions,
                                        .service = Ports.service,
                                        .serviceName = FServiceName,
                                        .grid = *gridModel,
                                        .selection = *grid1->selectionModel(),
                                        .switches = serviceArea_->jobs,
                                        .printers = *FPrinters,
                                        .dialogParent = this},
                                       this);
    // Both areas exist now, so their signals can be wired to the strip, the banner, the grid, the
    // menus and the timers.
    ConnectAreas();
}

// JobStatePolling and JobManagement both emit these four signals. This template wires either one
// to the window's row and inspector slots.
template <class Area>
void TZazeDiriradFrontendWnd::ConnectJobSignals(Area& area) {
    connect(&area, &Area::jobDeleted, this, &TZazeDiriradFrontendWnd::RemoveJobRow);
    connect(&area, &Area::jobInspectionWanted, this, &TZazeDiriradFrontendWnd::ShowJobInInspector);
    connect(&area, &Area::inspectorRefreshWanted, this, &TZazeDiriradFrontendWnd::RefreshJobInspector);
    connect(&area, &Area::selectionActionsChanged, this, &TZazeDiriradFrontendWnd::UpdateSelectionActions);
}

// Qt calls a signal's slots in the order they were connected. The two connections on
// ServiceStrip::stateShown rely on this: FollowState runs before the lambda that updates the
// actions and the inspector.
void TZazeDiriradFrontendWnd::ConnectAreas() {
    ServicePanel& service = serviceArea_->panel;
    // First: the service panel takes every state shown as its state before
    // anything else follows it.
    connect(serviceStrip_, &ServiceStrip::stateShown, &service, &ServicePanel::FollowState);
    // The panel decides which state the strip shows; the strip reports each state it shows back
    // through stateShown.
    connect(&service, &ServicePanel::stateToShow, serviceStrip_, &ServiceStrip::ShowState);
    // Exactly one of the banner and the strip is visible at a time, chosen by the panel.
    connect(&service, &ServicePanel::stripShown, this, [this](bool strip) {
        serviceBanner_->setVisible(!strip);
        serviceStrip_->setVisible(strip);
    });
    // The banner's install request runs the same handler as the Tools menu's install entry.
    connect(serviceBanner_, &ServiceBanner::installRequested, &service,
            [&service] { service.mm_Installasservice1Click(); });
    connect(&service, &ServicePanel::serviceStopped, this, &TZazeDiriradFrontendWnd::ResetRunningDisplay);
    // StatusMessage is shared by the service panel, the statistics tabs and the job state polling,
    // so the last text set wins.
    connect(&service, &ServicePanel::clockShown, StatusClock, &QLabel::setText);
    connect(&service, &ServicePanel::statusMessage, StatusMessage, &QLabel::setText);
    connect(statistics_, &StatisticsTabs::statusMessage, StatusMessage, &QLabel::setText);
    // Deleting needs a stopped service and a selected row (UpdateSelectionActions):
    // every state shown, once the service panel has taken it as its state.
    connect(serviceStrip_, &ServiceStrip::stateShown, this, [this](int code) {
        UpdateSelectionActions();
        // runs is true only for a recognised state code other than stopped; an unknown code counts
        // as not running. The overview is redrawn only when ShowServiceRunning returns true.
        const bool runs = svcstate::IsState(code) && code != svcstate::kStopped;
        if (jobinspector::ShowServiceRunning(overviewData, runs)) NextInspector1->Show(overviewData);
    });
    connect(&service, &ServicePanel::installEntriesEnabled, this, [this](bool install, bool remove) {
        menus_.mm_Installasservice1->setEnabled(install);
        menus_.mm_Removefromservices1->setEnabled(remove);
    });
    connect(menus_.mm_Installasservice1, &QAction::triggered, &service,
            [&service] { service.mm_Installasservice1Click(); });
    connect(menus_.mm_Removefromservices1, &QAction::triggered, &service,
            [&service] { service.mm_Removefromservices1Click(); });
    // Every 500 ms tick of this timer polls the service through the panel. The panel can stop it
    // through statusTickUnwanted.
    connect(TimerServiceStatus, &QTimer::timeout, &service, [&service] { service.TimerServiceStatusTimer(); });
    // The isActive check matters because starting an active QTimer restarts its interval; without
    // it, repeated requests would keep delaying the 200 ms tick.
    connect(&service, &ServicePanel::runningAnimationWanted, this, [this] {
        if (!TimerJobRunning->isActive()) TimerJobRunning->start();
    });
    connect(&service, &ServicePanel::statusTickUnwanted, TimerServiceStatus, &QTimer::stop);
    connect(&service, &ServicePanel::startUpFailed, this, [this](const std::string& text) { ShowError(text); });

    JobStatePolling& states = serviceArea_->jobs;
    // A click passes the cell's column and row to the polling object, which decides what a click
    // in that cell does.
    connect(grid1, &QAbstractItemView::clicked, &states,
            [&states](const QModelIndex& index) { states.grid1CellClick(index.column(), index.row()); });
    // All four entries call the same ToggleSelectedJob, so Activate and Deactivate both switch the
    // selected job's state.
    for (QAction* entry : {menus_.mm_ActivateselectedJob1, menus_.mp_ActivateselectedJob1,
                           menus_.mm_DeactivateselectedJob1, menus_.mp_DeactivateselectedJob1}) {
        connect(entry, &QAction::triggered, &states, [&states] { states.ToggleSelectedJob(); });
    }
    connect(TimerJobRunning, &QTimer::timeout, &states, [&states] { states.TimerJobRunningTimer(); });
    connect(&states, &JobStatePolling::statusMessage, StatusMessage, &QLabel::setText);
    // Only the viewport is repainted; the model is not changed or reset.
    connect(&states, &JobStatePolling::gridRepaintNeeded, this, [this] { grid1->viewport()->update(); });
    connect(&states, &JobStatePolling::selectionDropped, grid1, &QAbstractItemView::clearSelection);
    ConnectJobSignals(states);
    // Today's counters are refreshed only while that page is shown, so no work is done for a
    // hidden page.
    connect(&states, &JobStatePolling::runningRowsAdvanced, statistics_, [this] {
        if (statistics_->TodayShown()) statistics_->ShowTodayCounters();
    });

    // The buttons, a double click, the menu bar and the popup all route to the same JobManagement
    // handlers, so editing, adding and deleting behave the same from every entry point.
    JobManagement& jobs = *jobManagement_;
    connect(jobButtons_, &JobButtons::editRequested, &jobs, [&jobs] { jobs.grid1DblClick(); });
    connect(jobButtons_, &JobButtons::addPrintJobRequested, &jobs, [&jobs] { jobs.btnAddNewPrintJobClick(); });
    connect(jobButtons_, &JobButtons::addMoveJobRequested, &jobs, [&jobs] { jobs.btnAddNewMoveJobClick(); });
    connect(jobButtons_, &JobButtons::deleteRequested, &jobs, [&jobs] { jobs.btnDeleteJobClick(); });
    connect(grid1, &QAbstractItemView::doubleClicked, &jobs, [&jobs] { jobs.grid1DblClick(); });
    for (QAction* edit : {menus_.mm_EditselectedJob1, menus_.mp_EditselectedJob1})
        connect(edit, &QAction::triggered, &jobs, [&jobs] { jobs.grid1DblClick(); });
    for (QAction* add : {menus_.mm_AddnewPrintJob1, menus_.mp_AddnewPrintJob1})
        connect(add, &QAction::triggered, &jobs, [&jobs] { jobs.btnAddNewPrintJobClick(); });
    for (QAction* add : {menus_.mm_AddnewMoveJob1, menus_.mp_AddnewMoveJob1})
        connect(add, &QAction::triggered, &jobs, [&jobs] { jobs.btnAddNewMoveJobClick(); });
    for (QAction* rename : {menus_.mm_RenameJob1, menus_.mp_RenameJob1})
        connect(rename, &QAction::triggered, &jobs, [&jobs] { jobs.mm_RenameJob1Click(); });
    for (QAction* remove : {menus_.mm_DeleteJob1, menus_.mp_DeleteJob1})
        connect(remove, &QAction::triggered, &jobs, [&jobs] { jobs.btnDeleteJobClick(); });
    connect(&jobs, &JobManagement::selectionDropped, grid1, &QAbstractItemView::clearSelection);
    ConnectJobSignals(jobs);
    // A new job gets its grid row through AddJobRow. An edited job restarts its counting.
    connect(&jobs, &JobManagement::jobAdded, this, &TZazeDiriradFrontendWnd::AddJobRow);
    connect(&jobs, &JobManagement::jobEdited, this, &TZazeDiriradFrontendWnd::RestartCounting);
    // Enter edits the row's job, as a double click does; Space switches it
    // on or off, as its check box does.
    new windowkeys::RowKeys(
        *grid1, [&jobs] { jobs.grid1DblClick(); }, [&states] { states.ToggleSelectedJob(); });
}

// DialogCommands is a child of the window. It works on the overview and job inspector data by
// reference, so the views are redrawn after it changes them.
void TZazeDiriradFrontendWnd::ConnectDialogCommands() {
    auto* commands = new DialogCommands({.settings = *FSettings,
                                         .questions = Ports.questions,
                                         .programs = Ports.programs,
                                         .overview = overviewData,
                                         .jobInspector = nispData,
                                         .dialogParent = *this},
                                        this);
    // A click on an overview item is handed over directly. A choice from a drop-down list is
    // handed over on the next pass of the event loop.
    connect(NextInspector1, &InspectorView::itemClickedById, commands, &DialogCommands::OverviewItemClicked);
    // Queued: redrawing the page replaces the drop-down list that sent the choice.
    connect(NextInspector1, &InspectorView::choiceMadeById, commands, &DialogCommands::OverviewChoiceMade,
            Qt::QueuedConnection);
    // After a dialog changes the overview data, the overview inspector is redrawn from it.
    connect(commands, &DialogCommands::overviewChanged, this, [this] { NextInspector1->Show(overviewData); });
    connect(nisp, &InspectorView::itemClickedById, commands, &DialogCommands::JobInspectorItemClicked);
    connect(menus_.mm_Configureexternalviewerforlogfiles1, &QAction::triggered, commands,
            &DialogCommands::ConfigureViewer);
    connect(btnActionOnPrintError, &QPushButton::clicked, commands, &DialogCommands::EditPrinterConditions);
}

// FormDestroy checks destroyed_, so any call after the first returns at once.
TZazeDiriradFrontendWnd::~TZazeDiriradFrontendWnd() { FormDestroy(); }

// Before ServiceArea exists (for example while the constructor builds the strip), the state is
// reported as unknown.
int TZazeDiriradFrontendWnd::ServiceState() const {
    return serviceArea_ != nullptr ? serviceArea_->panel.ServiceState() : svcstate::kUnknown;
}

// Gives -1 for an action that carries no stored index, such as one not made through AddMenuEntry.
int TZazeDiriradFrontendWnd::ImageIndexOf(const QAction* action) {
    const QVariant index = action->property(kImageProperty);
    return index.isValid() ? index.toInt() : -1;
}

// An index with no image gives a null icon. The index is stored on the action whether or not an
// image exists.
QAction* TZazeDiriradFrontendWnd::AddMenuEntry(QMenu* menu, const char* objectName, const char* caption, int image) {
    QAction* action = menu->addAction(panelicons::MenuIcon(image), QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(objectName));
    action->setProperty(kImageProperty, image);
    return action;
}

// Builds the seven job entries shared by the Jobs menu and the popup. The prefix keeps object
// names distinct, for example "mm_RenameJob1" versus "mp_RenameJob1". The pointers are filled in
// table order, so the caller must list its targets in that same order.
void TZazeDiriradFrontendWnd::AddJobEntries(QMenu* menu, const std::string& prefix,
                                            const std::array<QAction**, 7>& entries) {
    struct Entry {
        const char* name;
        const char* caption;
        int image;
        bool separatorBefore;
    };
    static constexpr Entry kEntries[] = {
        {"ActivateselectedJob1", "&Activate selected Job", 15, false},
        {"DeactivateselectedJob1", "&Deactivate selected Job", -1, false},
        {"AddnewPrintJob1", "Add new &Print Job", 10, true},
        {"AddnewMoveJob1", "Add new &Move Job", 9, false},
        {"EditselectedJob1", "&Edit parameters selected Job", 12, true},
        {"RenameJob1", "&Rename Job", 14, false},
        {"DeleteJob1", "De&lete Job", 13, true},
    };
    // Ties the table's length to the seven targets at compile time.
    static_assert(std::size(kEntries) == std::tuple_size_v<std::decay_t<decltype(entries)>>);
    for (size_t i = 0; i < std::size(kEntries); ++i) {
        const Entry& entry = kEntries[i];
        // Separators before Add print, Edit and Delete split the entries into four groups.
        if (entry.separatorBefore) menu->addSeparator();
        *entries[i] = AddMenuEntry(menu, (prefix + entry.name).c_str(), entry.caption, entry.image);
    }
}

// The central widget stacks the install banner above SplitterBottom. SplitterBottom holds
// splitterRigth (the left and right panels) above the statistics panel. Both timers are made here
// but not started.
void TZazeDiriradFrontendWnd::BuildLayout() {
    setWindowTitle(kWindowCaption);
    setObjectName("TZazeDiriradFrontendWnd");
    SetWindowFont();

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    // Install banner, shown while the service is not registered.
    serviceBanner_ = new ServiceBanner(central);
    centralLayout->addWidget(serviceBanner_);

    SplitterBottom = new QSplitter(Qt::Vertical, central);
    SplitterBottom->setObjectName("SplitterBottom");
    // With collapsing off, dragging a handle cannot shrink a pane to nothing.
    SplitterBottom->setChildrenCollapsible(false);
    splitterRigth = new QSplitter(Qt::Horizontal, SplitterBottom);
    splitterRigth->setObjectName("splitterRigth");
    splitterRigth->setChildrenCollapsible(false);
    splitterRigth->addWidget(BuildLeftPanel(splitterRigth));
    splitterRigth->addWidget(BuildRightPanel(splitterRigth));
    // Extra width goes to the left panel only, so the right panel keeps its width when the window
    // is resized.
    splitterRigth->setStretchFactor(0, 1);
    splitterRigth->setStretchFactor(1, 0);
    splitterRigth->setSizes({kDesignWidth - kRightPanelWidth, kRightPanelWidth});

    SplitterBottom->addWidget(BuildStatisticsPanel(SplitterBottom));
    SplitterBottom->setStretchFactor(0, 1);
    SplitterBottom->setStretchFactor(1, 0);
    // The statistics panel starts 181 pixels high. With stretch factor 0 it keeps that height
    // while the window grows.
    SplitterBottom->setSizes({kDesignHeight - 181, 181});
    centralLayout->addWidget(SplitterBottom, 1);
    setCentralWidget(central);

    BuildStatusBar();
    TimerServiceStatus = new QTimer(this);
    TimerServiceStatus->setObjectName("TimerServiceStatus");
    TimerServiceStatus->setInterval(500);
    TimerJobRunning = new QTimer(this);
    TimerJobRunning->setObjectName("TimerJobRunning");
    // TimerJobRunning stays stopped until the service panel asks for the running display; FormShow
    // stops it explicitly.
    TimerJobRunning->setInterval(200);
}

void TZazeDiriradFrontendWnd::SetWindowFont() {
    // Tahoma where it is installed, else the closest sans-serif face.
    QFont tahoma("Tahoma");
    tahoma.setPointSize(8);
    tahoma.setStyleHint(QFont::SansSerif);
    // The families are tried in order, so the font falls back through the list when a face is
    // missing.
    tahoma.setFamilies({"Tahoma", "DejaVu Sans", "Sans Serif"});
    setFont(tahoma);
}

// The strip is made before ServiceArea exists. Until then its start check allows starting;
// afterwards ServicePanel::MayStart decides.
QWidget* TZazeDiriradFrontendWnd::BuildLeftPanel(QWidget* parent) {
    // The service strip, the job grid, the job buttons.
    pan_left = new QWidget(parent);
    pan_left->setObjectName("pan_left");
    auto* leftLayout = new QVBoxLayout(pan_left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    // The service panel, made once the layout and menus exist, decides
    // whether a stopped service may start.
    serviceStrip_ =
        new ServiceStrip({.service = Ports.service,
                          .questions = Ports.questions,
                          .serviceName = FServiceName,
                          .startCheck = [this] { return serviceArea_ == nullptr || serviceArea_->panel.MayStart(); }},
                         pan_left);
    leftLayout->addWidget(serviceStrip_);
    BuildJobGrid(pan_left);
    leftLayout->addWidget(grid1, 1);
    jobButtons_ = new JobButtons(pan_left);
    leftLayout->addWidget(jobButtons_);
    return pan_left;
}

void TZazeDiriradFrontendWnd::BuildJobGrid(QWidget* parent) {
    gridModel = new JobGridModel(this);
    grid1 = new QTableView(parent);
    grid1->setObjectName("grid1");
    grid1->setModel(gridModel);
    grid1->setItemDelegate(new JobGridDelegate(grid1));
    grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows and one at a time: SelectedRow and the popup's actions act on the single selected
    // job.
    grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One stop of the Tab chain: the arrow keys walk its rows and cells.
    grid1->setTabKeyNavigation(false);
    grid1->setShowGrid(false);
    // Header clicks still sort the rows, but no sort arrow is drawn.
    grid1->setSortingEnabled(true);
    grid1->horizontalHeader()->setSortIndicatorShown(false);
    grid1->verticalHeader()->hide();
    grid1->verticalHeader()->setDefaultSectionSize(24);
    grid1->setContextMenuPolicy(Qt::CustomContextMenu);
    grid1->setWordWrap(false);
    // Header captions wrap onto two lines; a column is never narrower than
    // its caption needs for that, nor than a whole date in the date columns.
    grid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    const QFontMetrics metrics(grid1->font());
    // Leaves room for two lines of header caption plus 8 pixels.
    grid1->horizontalHeader()->setMinimumHeight(2 * metrics.height() + 8);
    const int widths[jobcol::kCount] = {25, 25, 25, 90, 80, 112, 40, 50, 102, 102, 160};
    for (int column = 0; column < jobcol::kCount; ++column) {
        int width = widths[column];
        const QString caption = gridModel->headerData(column, Qt::Horizontal).toString().trimmed();
        for (const QString& word : caption.split(' ', Qt::SkipEmptyParts))
            width = std::max(width, metrics.horizontalAdvance(word) + 14);
        // For a caption of several words, half its width plus 44 pixels is the minimum. For
        // example, a caption 100 pixels wide gives at least 94, which is enough for two lines.
        if (caption.contains(' ')) width = std::max(width, metrics.horizontalAdvance(caption) / 2 + 44);
        // The date columns fit the sample text whole, whatever their table width is.
        if (column == jobcol::kCreated || column == jobcol::kLastChange)
            width = std::max(width, JobGridDelegate::WholeTextWidth(*grid1, "00.00.0000 00:00"));
        if (column == jobcol::kNextRun) {
            // A start time, or a switch that waits for the job database.
            for (const char* sample :
                 {"00.00.0000 00:00:00", jobrows::kActivationPending, jobrows::kDeactivationPending})
                width = std::max(width, JobGridDelegate::WholeTextWidth(*grid1, sample));
        }
        grid1->setColumnWidth(column, width);
    }
    // Names come and change with the rows: their column follows them.
    connect(gridModel, &QAbstractItemModel::rowsInserted, this, [this] { FitNameColumn(); });
    // A reset can bring entirely new names, so the column is fitted again.
    connect(gridModel, &QAbstractItemModel::modelReset, this, [this] { FitNameColumn(); });
    // The column is refitted only when the changed range covers the name column. For example, a
    // change in columns 0 to 2 refits only if kName lies in that range.
    connect(gridModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (from.column() <= jobcol::kName && to.column() >= jobcol::kName) FitNameColumn();
    });
    // The last column takes whatever width the others leave.
    grid1->horizontalHeader()->setStretchLastSection(true);
}

QWidget* TZazeDiriradFrontendWnd::BuildRightPanel(QWidget* parent) {
    // The master log page and the job inspector.
    pan_right = new QWidget(parent);
    pan_right->setObjectName("pan_right");
    auto* rightLayout = new QVBoxLayout(pan_right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    NxPageControl1 = new QTabWidget(pan_right);
    NxPageControl1->setObjectName("NxPageControl1");
    // Closing either tab hides the whole right panel through NxPageControl1PageClose; the tabs
    // themselves stay.
    NxPageControl1->setTabsClosable(true);
    tabOverview = new QWidget(NxPageControl1);
    tabOverview->setObjectName("tabOverview");
    auto* overviewLayout = new QVBoxLayout(tabOverview);
    overviewLayout->setContentsMargins(4, 4, 4, 4);
    NextInspector1 = new InspectorView(tabOverview);
    NextInspector1->setObjectName("NextInspector1");
    // overviewData lives as long as the window. The view is re-shown from it after each change,
    // from here, ConnectAreas or the dialog commands.
    overviewData = jobinspector::MakeOverviewInspector();
    NextInspector1->Show(overviewData);
    overviewLayout->addWidget(NextInspector1, 1);
    auto* logTexts = new QLabel(
        "A Error logfile is needed to write all the Error messages\nfrom the running Jobs.\n\n"
        "The Master logfile is needed to write all the Job relevant\nMessages like Job xxx is starting, reports "
        "when the\nJob xxx is done, reports at the End of Day ...",
        tabOverview);
    logTexts->setWordWrap(true);
    overviewLayout->addWidget(logTexts);
    btnActionOnPrintError = new QPushButton("Set Actions if Printer Errors in Job processing ", tabOverview);
    btnActionOnPrintError->setObjectName("btnActionOnPrintError");
    btnActionOnPrintError->setFlat(true);
    btnActionOnPrintError->setCursor(Qt::PointingHandCursor);
    // A dotted frame shows the keyboard's focus; without it the frame is clear.
    btnActionOnPrintError->setStyleSheet(
        "QPushButton { color: #0000C0; text-decoration: underline; border: 1px solid transparent; text-align: left;"
        " padding: 1px; }"
        "QPushButton:focus { border: 1px dotted #0000C0; }");
    btnActionOnPrintError->setToolTip("Define what happens if an Error occurs while printing a file");
    overviewLayout->addWidget(btnActionOnPrintError, 0, Qt::AlignLeft);
    NxPageControl1->addTab(tabOverview, "Master Logfiles");
    tabJobSettings = new QWidget(NxPageControl1);
    tabJobSettings->setObjectName("tabJobSettings");
    auto* jobLayout = new QVBoxLayout(tabJobSettings);
    jobLayout->setContentsMargins(4, 4, 4, 4);
    nisp = new InspectorView(tabJobSettings);
    nisp->setObjectName("nisp");
    // The job inspector's captions get a fixed width of 130 pixels.
    nisp->SetCaptionWidth(130);
    nispData = jobinspector::MakeJobInspector();
    nisp->Show(nispData);
    jobLayout->addWidget(nisp);
    NxPageControl1->addTab(tabJobSettings, "Job settings");
    rightLayout->addWidget(NxPageControl1);
    // The index is ignored because any close hides the panel.
    connect(NxPageControl1, &QTabWidget::tabCloseRequested, this, [this](int) { NxPageControl1PageClose(); });

    return pan_right;
}

QWidget* TZazeDiriradFrontendWnd::BuildStatisticsPanel(QWidget* parent) {
    pan_bottom = new QWidget(parent);
    pan_bottom->setObjectName("pan_bottom");
    auto* statsLayout = new QVBoxLayout(pan_bottom);
    statsLayout->setContentsMargins(0, 0, 0, 0);
    statistics_ = new StatisticsTabs({.database = *FJobDatabase}, pan_bottom);
    statsLayout->addWidget(statistics_);
    return pan_bottom;
}

// The clock has a fixed width; the message label takes the rest of the bar.
void TZazeDiriradFrontendWnd::BuildStatusBar() {
    StatusClock = new QLabel(this);
    StatusClock->setFixedWidth(55);
    StatusMessage = new QLabel(this);
    StatusMessage->setMinimumWidth(50);
    statusBar()->addWidget(StatusClock);
    statusBar()->addWidget(StatusMessage, 1);
}

void TZazeDiriradFrontendWnd::BuildMenus() {
    MenuEntries& m = menus_;
    m.mnuFile = menuBar()->addMenu("&File");
    m.mnuFile->setObjectName("mnuFile");
    // Exit closes the window just as its close button does.
    m.mm_Exit1 = AddMenuEntry(m.mnuFile, "mm_Exit1", "E&xit", 0);
    connect(m.mm_Exit1, &QAction::triggered, this, &QWidget::close);

    m.mnuView = menuBar()->addMenu("&View");
    m.mnuView->setObjectName("mnuView");
    // Image 5 marks the panel as shown. SetRightPanelVisible swaps the icon and stored index
    // between 5 and -1.
    m.mm_ViewOverviewwindow1 = AddMenuEntry(m.mnuView, "mm_ViewOverviewwindow1", "&Overview window", 5);
    connect(m.mm_ViewOverviewwindow1, &QAction::triggered, this, &TZazeDiriradFrontendWnd::mm_ViewOverviewwindow1Click);

    m.mnuTools = menuBar()->addMenu("&Tools");
    m.mnuTools->setObjectName("mnuTools");
    // These entries have no image. Their enabled state comes from the panel's
    // installEntriesEnabled, and their actions are connected in ConnectAreas.
    m.mm_Installasservice1 = AddMenuEntry(m.mnuTools, "mm_Installasservice1", "&Install as service", -1);
    m.mm_Removefromservices1 = AddMenuEntry(m.mnuTools, "mm_Removefromservices1", "&Remove from services", -1);
    m.mnuTools->addSeparator();
    m.mm_Configureexternalviewerforlogfiles1 = AddMenuEntry(m.mnuTools, "mm_Configureexternalviewerforlogfiles1",
                                                            "&Configure external viewer for logfiles", -1);

    m.mnuJobs = menuBar()->addMenu("&Jobs");
    m.mnuJobs->setObjectName("mnuJobs");
    AddJobEntries(m.mnuJobs, "mm_",
                  {&m.mm_ActivateselectedJob1, &m.mm_DeactivateselectedJob1, &m.mm_AddnewPrintJob1,
                   &m.mm_AddnewMoveJob1, &m.mm_EditselectedJob1, &m.mm_RenameJob1, &m.mm_DeleteJob1});

    m.mnuHelp = menuBar()->addMenu("&Help");
    m.mnuHelp->setObjectName("mnuHelp");
    m.QORZazeDiriradHelp1 = AddMenuEntry(m.mnuHelp, "QORZazeDiriradHelp1", "Quorvex &Help", 6);
    m.About1 = AddMenuEntry(m.mnuHelp, "About1", "&About", -1);
    connect(m.QORZazeDiriradHelp1, &QAction::triggered, this, &TZazeDiriradFrontendWnd::QORZazeDiriradHelp1Click);
    connect(m.About1, &QAction::triggered, this, &TZazeDiriradFrontendWnd::About1Click);

    m.PopupMenu1 = new QMenu(this);
    m.PopupMenu1->setObjectName("PopupMenu1");
    AddJobEntries(m.PopupMenu1, "mp_",
                  {&m.mp_ActivateselectedJob1, &m.mp_DeactivateselectedJob1, &m.mp_AddnewPrintJob1,
                   &m.mp_AddnewMoveJob1, &m.mp_EditselectedJob1, &m.mp_RenameJob1, &m.mp_DeleteJob1});
    // Only the popup's Delete entry has this tooltip, and setToolTipsVisible below makes the menu
    // show it.
    m.mp_DeleteJob1->setToolTip("Please be sure that the service is stopped");
    m.PopupMenu1->setToolTipsVisible(true);
    // The request's point is in viewport coordinates, so it is mapped to global coordinates for
    // popup.
    connect(grid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menus_.PopupMenu1->popup(grid1->viewport()->mapToGlobal(at)); });
    // Every selection change, including a cleared selection, reaches grid1SelectCell with the row
    // SelectedRow reports.
    connect(grid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { grid1SelectCell(SelectedRow()); });
}

// The refit is deferred to the event loop because during the window's resize event the grid's
// viewport does not yet have its new width, and FitNameColumn bounds the column by that width.
void TZazeDiriradFrontendWnd::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Once the grid has its new width.
    QTimer::singleShot(0, this, [this] { FitNameColumn(); });
}

// shown_ limits FormShow to the first show; later shows, such as after a restore, skip it. The
// event filter waits for the first Expose to clamp the framed window.
void TZazeDiriradFrontendWnd::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        if (windowHandle() != nullptr) windowHandle()->installEventFilter(this);
        FormShow();
    }
}

void TZazeDiriradFrontendWnd::ShowUserAccount() {
    const char* domainValue = std::getenv("USERDOMAIN");
    const std::string domain = domainValue != nullptr ? domainValue : "";
    const std::string user = EffectiveUserName();
    serviceStrip_->SetUserAccount(QString::fromStdString(domain.empty() ? user : domain + "\\" + user));
}

void TZazeDiriradFrontendWnd::WriteDefaultMasks() {
    // The printer conditions' dialog shows these defaults where a value is missing.
    const printerconditions::Masks& abortSet = printerconditions::kDefaultMasks.abort;
    const printerconditions::Masks& stopSet = printerconditions::kDefaultMasks.stop;
    // Six masks in order: abort's attribute, status and job status, then the same three for stop.
    WriteMissingConditionMasks(*FSettings, {abortSet.attribute, abortSet.status, abortSet.jobStatus, stopSet.attribute,
                                            stopSet.status, stopSet.jobStatus});
}

// The order here matters. Rows are added before the database opens. If opening the database fails,
// it throws, and FRONTEND_PATH, today's counters and the area's own start-up state are skipped.
void TZazeDiriradFrontendWnd::LoadStartupState() {
    ShowUserAccount();
    WriteDefaultMasks();
    serviceArea_->panel.AskStartUpState();
    gridModel->ClearRows();
    const int32_t jobCount = FSettings->FJobCount;
    jobinspector::ShowMasterLogSettings(overviewData,
                                        [this](const std::string& name) { return FSettings->ReadBaseValue(name); });
    NextInspector1->Show(overviewData);
    // For example, an FJobCount of 3 adds rows for the job keys at indices 0, 1 and 2.
    for (int32_t i = 0; i < jobCount; ++i) AddJobRow(FSettings->GetJobKeyName(static_cast<uint32_t>(i)));
    // FRONTEND_PATH tells the running service where its job database is:
    // it names the start folder only once dest.ABS there has opened.
    try {
        FJobDatabase->Open();
    } catch (const std::exception& error) {
        // The database's own error text is wrapped with its path and a hint. FormShow catches the
        // result and shows it.
        throw std::runtime_error("The job database " + FJobDatabase->Path() + " cannot be opened: " + error.what() +
                                 "\n\nStart the control panel in the folder that holds the service program and "
                                 "its job database dest.ABS.");
    }
    FSettings->WriteBaseValue(rootvalue::kFrontendPath, StartFolder);
    statistics_->ShowTodayCounters();
    serviceArea_->LoadStartupState();
    grid1->viewport()->update();
}

// Every error box uses the window caption, a single OK button and the error icon.
void TZazeDiriradFrontendWnd::ShowError(const std::string& text) {
    Ports.questions.MessageBox(text, kWindowCaption, mb::MB_OK | mb::MB_ICONERROR);
}

// Inside a batch, texts are collected and duplicates dropped. For example, the same failure raised
// while writing six values appears only once.
void TZazeDiriradFrontendWnd::ReportRegistryFailure(const std::string& text) {
    if (reportBatchDepth_ == 0) {
        ShowError(text);
    } else if (std::find(batchedReports_.begin(), batchedReports_.end(), text) == batchedReports_.end()) {
        batchedReports_.push_back(text);
    }
}

// Batches nest; only the call that ends the outermost batch shows the collected texts.
void TZazeDiriradFrontendWnd::BeginReportBatch() { ++reportBatchDepth_; }

// Each call must pair with a BeginReportBatch. Two collected texts A and B become "A\nB" in one
// box, and the list is cleared before that box opens.
void TZazeDiriradFrontendWnd::EndReportBatch() {
    if (--reportBatchDepth_ > 0 || batchedReports_.empty()) return;
    std::string text;
    for (const std::string& report : batchedReports_) text += (text.empty() ? "" : "\n") + report;
    batchedReports_.clear();
    ShowError(text);
}

// The whole start-up runs inside a report batch, so registry failures appear in one box. That box
// comes before the box for any start-up exception.
void TZazeDiriradFrontendWnd::FormShow() {
    std::string failure;
    bool completed = false;
    BeginReportBatch();
    try {
        LoadStartupState();
        FSettings->WriteBaseValue(rootvalue::kPanelVersion, FVersion);
        RestorePlacement();
        UpdateSelectionActions();
        TimerServiceStatus->start();
        // TimerJobRunning waits for the service panel's runningAnimationWanted.
        TimerJobRunning->stop();
        completed = true;
    } catch (const std::exception& error) {
        // As the application's exception box would: the rest of the start-up is not done.
        failure = error.what();
    } catch (...) {
        failure.clear();  // shown as an exception without a text
    }
    // The stored placement holds on every start path: closing writes it back.
    if (!completed) RestorePlacement();
    EndReportBatch();
    if (completed) return;
    // The exception's text follows the batched registry box; after catch(...) the text is empty.
    ShowError(failure);
    // Whatever the start folder holds, the service strip shows the
    // registered service as the manager sees it, so no button offers to
    // start a service that runs.
    serviceArea_->panel.AskStartUpState();
    UpdateSelectionActions();
    TimerServiceStatus->start();
}

// A missing or non-numeric value reads as -1, and that value keeps the current geometry for that
// side or size.
void TZazeDiriradFrontendWnd::RestorePlacement() {
    // WndLeft and WndTop are where the client area (below the window
    // manager's title bar) was: the one place that is set before the window
    // manager has framed the window, and read back alike when it closes.
    const auto stored = [this](const char* name) { return StrToIntDef(FSettings->ReadBaseValue(name), -1); };
    const int left = stored(rootvalue::kWindowLeft);
    const int top = stored(rootvalue::kWindowTop);
    const int height = stored(rootvalue::kWindowHeight);
    const int width = stored(rootvalue::kWindowWidth);
    QRect placed = geometry();
    if (height != -1) placed.setHeight(height);
    if (width != -1) placed.setWidth(width);
    // Only when both coordinates are stored is the client area placed at once; the stored size is
    // applied along with it.
    if (left != -1 && top != -1) {
        placed.moveTopLeft(QPoint(left, top));
        setGeometry(placed);
    } else {
        if (placed.size() != size()) resize(placed.size());
        if (left != -1 || top != -1) {
            // One axis stored: the other keeps the place the window system
            // gives the window, which it has once the window is shown.
            QTimer::singleShot(0, this, [this, left, top] {
                const QRect now = geometry();
                setGeometry(QRect(QPoint(left != -1 ? left : now.x(), top != -1 ? top : now.y()), now.size()));
                ClampToScreen();
            });
        }
    }
    // The first clamp uses the client area as the frame. eventFilter clamps again once the real
    // frame is known.
    ClampToScreen();
    // A width of 0 or less, or a missing one, leaves the splitter's design sizes in place.
    if (const int rightWidth = stored(rootvalue::kRightPanelWidth); rightWidth > 0) {
        shownRightWidth_ = rightWidth;
        ApplyRightPanelWidth();
    }
    // Only the exact text "NO" hides the panel; a missing or different value leaves it shown.
    if (FSettings->ReadBaseValue(rootvalue::kRightPanelVisible) == "NO") SetRightPanelVisible(false);
}

// The filter is removed on the first exposure, so this clamp runs only once per window.
bool TZazeDiriradFrontendWnd::eventFilter(QObject* watched, QEvent* event) {
    // Once the window manager has framed and shown the window, its frame is
    // known: the whole frame, title bar included, is kept on the screen.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // Deferred so that the frame geometry has settled before it is measured.
        QTimer::singleShot(0, this, [this] { ClampToScreen(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// For example, with a screen 1920 pixels wide starting at 0, a frame 800 wide at x 1800 is moved
// to x 1920 - 800 = 1120.
void TZazeDiriradFrontendWnd::ClampToScreen() {
    // Until the window manager has framed the window, the frame is the client area.
    const QRect client = geometry();
    const QRect frame = frameGeometry();
    QScreen* target = QGuiApplication::screenAt(frame.center());
    if (target == nullptr) target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (target == nullptr) return;
    const QRect area = target->availableGeometry();
    // Each margin is the frame's extent beyond the client area; all four are 0 before the window
    // is framed.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QSize marginSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    // The client area shrinks to fit the screen less its frame, but never below minimumSizeHint,
    // even if it then overhangs the screen.
    const QSize fitting = client.size().boundedTo(area.size() - marginSize).expandedTo(minimumSizeHint());
    const QSize outer = fitting + marginSize;
    // std::max keeps the upper bound at or above the lower one, which std::clamp requires when the
    // window is wider than the area.
    const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    const QRect clamped(QPoint(x + margins.left(), y + margins.top()), fitting);
    // The geometry is set only when it actually changes.
    if (clamped != client) setGeometry(clamped);
}

// For example, the widest bold italic name measures 200 pixels, which plus 16 gives 216. With a
// viewport 300 pixels wide, the limit is max(90, 150) = 150, so the column gets 150.
void TZazeDiriradFrontendWnd::FitNameColumn() {
    // The widest name, measured bold and italic (an inactive job's name is
    // italic, a running one's bold), and the caption; never more than half
    // of what the grid shows.
    const int column = jobcol::kName;
    int width = std::max(90, grid1->horizontalHeader()->sectionSizeHint(column));
    QFont face = grid1->font();
    face.setItalic(true);
    face.setBold(true);
    const QFontMetrics metrics(face);
    for (int row = 0; row < gridModel->rowCount(); ++row) {
        const QString name = gridModel->index(row, column).data().toString();
        width = std::max(width, metrics.horizontalAdvance(name) + 16);
    }
    const int limit = std::max(90, grid1->viewport()->width() / 2);
    grid1->setColumnWidth(column, std::min(width, limit));
}

bool TZazeDiriradFrontendWnd::RightPanelVisible() const { return !pan_right->isHidden(); }

// The current total is split again with the stored width on the right. For example, a total of
// 1000 with 250 stored gives {750, 250}; a stored width larger than the total leaves the left at
// 0.
void TZazeDiriradFrontendWnd::ApplyRightPanelWidth() {
    const QList<int> sizes = splitterRigth->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    splitterRigth->setSizes({std::max(0, total - shownRightWidth_), shownRightWidth_});
}

int TZazeDiriradFrontendWnd::RightPanelWidth() const {
    // A hidden panel is 0 wide: it keeps the width it had while shown.
    return RightPanelVisible() && pan_right->width() > 0 ? pan_right->width() : shownRightWidth_;
}

// The width is saved before hiding, because a hidden panel's width no longer reflects what it
// showed.
void TZazeDiriradFrontendWnd::SetRightPanelVisible(bool visible) {
    if (visible == RightPanelVisible()) return;
    if (!visible) shownRightWidth_ = RightPanelWidth();
    // Hiding a splitter's widget hides its handle with it.
    pan_right->setVisible(visible);
    if (visible) ApplyRightPanelWidth();
    // The View entry carries image 5 while the panel is shown and no image while it is hidden; the
    // stored index follows the icon.
    const int image = visible ? 5 : -1;
    menus_.mm_ViewOverviewwindow1->setIcon(panelicons::MenuIcon(image));
    menus_.mm_ViewOverviewwindow1->setProperty(kImageProperty, image);
}

void TZazeDiriradFrontendWnd::mm_ViewOverviewwindow1Click() { SetRightPanelVisible(!RightPanelVisible()); }

void TZazeDiriradFrontendWnd::NxPageControl1PageClose() {
    // The page stays; the whole panel goes.
    SetRightPanelVisible(false);
}

// The timers stop first so that no tick runs during tear-down. The report reporter is cleared only
// after the settings store is gone, because its lambda captures this window. The database closes
// last.
void TZazeDiriradFrontendWnd::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    TimerServiceStatus->stop();
    TimerJobRunning->stop();
    // This only asks the threads to stop; resetting FCountThreads below is where they are waited
    // for.
    FCountThreads->StopAll();

    // The placement is written before the threads are waited for: one of
    // them may be blocked for good in a folder whose server is gone.
    BeginReportBatch();
    // No job is left on in one store and off in the other.
    if (serviceArea_ != nullptr) serviceArea_->jobs.SettlePendingSwitches();
    // The client area's place, as RestorePlacement sets it.
    FSettings->WriteBaseValue(rootvalue::kWindowLeft, IntToStr(geometry().x()));
    FSettings->WriteBaseValue(rootvalue::kWindowTop, IntToStr(geometry().y()));
    FSettings->WriteBaseValue(rootvalue::kWindowHeight, IntToStr(height()));
    FSettings->WriteBaseValue(rootvalue::kWindowWidth, IntToStr(width()));
    FSettings->WriteBaseValue(rootvalue::kRightPanelWidth, IntToStr(RightPanelWidth()));
    FSettings->WriteBaseValue(rootvalue::kRightPanelVisible, RightPanelVisible() ? "YES" : "NO");
    EndReportBatch();
    // Threads that end in time are joined, blocked ones let go; none can
    // post to this window any more.
    FCountThreads.reset();
    FSettings.reset();
    TRegistryDatas2::SetErrorReporter(nullptr);
    FMainMenuPainter.reset();
    FPopupMenuPainter.reset();

    FJobDatabase->Close();
}
