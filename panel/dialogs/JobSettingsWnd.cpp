/*
 * Builds the base of the job settings dialogs: a shared schedule group, a collapsible log group
 * and a button bar, with the groups in a fixed-width scroll area above the bar. The first show
 * loads the stored job, or new-job defaults for an empty key, and then fits the window to the
 * screen. Every later collapse or expand of a group fits it again. FitHeight reads buttonBar_, so
 * BuildButtonBar has to run before the dialog is shown or a group toggled. On Save a stored job is
 * written, and the dialog closes with FResult 1; Cancel and Escape close it with -1.
 */
#include "dialogs/JobSettingsWnd.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "models/JobSettingsText.h"
#include "models/StoredJobs.h"

namespace {

// The hints keep their "\r\n" breaks; HintText drops the '\r' when they become tooltips.
const std::string kIntervalHint =
    "You can set that the job is running\r\nevery xx minutes,\r\nor xx hours.\r\n\r\nThe job will start only if "
    "you\r\nmark the job as active in the jobs list";
const std::string kDailyHint =
    "You can set that the job is running\r\nat a specified time.\r\n\r\nThe job will start only if you\r\nmark the "
    "job as active in the jobs list";
const std::string kMaintenanceHint =
    "Maintenance  Time :\r\nDo not run this Job between 'from:'\n\nand  'to:'-time.\r\nIf the Job is running,\r\nit "
    "will be paused accordingly.";
const std::string kLogHint = "Set the logfile where to write all\r\nthe messages for this job.";

// Appends ".log" to a log field's text without extension when the field
// loses the focus, and only then: Enter leaves the text as typed.
class LogExtensionOnLeave final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Null while the edit is being torn down: the focus leaves it then too.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit != nullptr && event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            edit->setText(QString::fromStdString(jobtext::WithLogExtension(edit->text().toStdString())));
        }
        // Returns false, so the edit still handles the focus-out itself.
        return false;
    }
};

TimeField* MakeTimePicker(QWidget* parent, const char* name) {
    auto* picker = new TimeField(parent);
    picker->setObjectName(name);
    return picker;
}

}  // namespace

TJobSettingsWnd::TJobSettingsWnd(TRegistryDatas2& settings, std::string jobKeyName, ModalQuestions& questions,
                                 bool leadingBlank, QWidget* parent)
    : QDialog(parent),
      FJobKeyName(std::move(jobKeyName)),
      FSettings(settings),
      questions_(questions),
      leadingBlank_(leadingBlank) {
    // Only a title and a close button in the frame, with no minimise, maximise or help buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The groups scroll inside the dialog and the button bar stays below
    // them, so every control is reachable on a screen lower than the groups.
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("GroupScroller");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // No horizontal bar: the client's width is fixed, and FitHeight widens the dialog by the
    // vertical bar's extent when one appears.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* client = new QWidget(scroll_);
    client->setFixedWidth(kClientWidth);
    content_ = new QVBoxLayout(client);
    content_->setContentsMargins(6, 6, 6, 6);
    content_->setSpacing(4);
    scroll_->setWidget(client);
    outer_->addWidget(scroll_, 1);
}

// With leadingBlank set, a checkbox caption gets one leading space, as in " Log to file is
// enabled:".
QString TJobSettingsWnd::Caption(const char* text) const { return leadingBlank_ ? QString(" ") + text : QString(text); }

// ---------------------------------------------------------------- building

QWidget* TJobSettingsWnd::FieldRow(const QString& caption, QWidget* field, const char* hintButton,
                                   const std::string& hint) {
    // Every caption gets the same 150-pixel column, so the fields of a group line up. The info
    // button is added only when a name for it is given.
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, row);
    label->setFixedWidth(150);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field, 1);
    if (hintButton != nullptr) layout->addWidget(jobdialog::MakeInfoButton(row, hintButton, hint));
    return row;
}

void TJobSettingsWnd::BuildScheduleGroup(const char* intervalHintButton, const char* dailyHintButton,
                                         const char* maintenanceHintButton) {
    auto* group = new QGroupBox("Schedule", this);
    group->setObjectName("NxHeaderPanel1");
    auto* layout = new QVBoxLayout(group);

    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel("Check for new .tiff files in Images directory to print, every:", group));
    ed_Interval = new QLineEdit(group);
    ed_Interval->setObjectName("ed_Interval");
    ed_Interval->setMaxLength(2);
    // One or two digits, not starting with 0: no count below the arrows' 1.
    ed_Interval->setValidator(new QRegularExpressionValidator(QRegularExpression("[1-9][0-9]?"), ed_Interval));
    ed_Interval->setFixedWidth(32);
    intervalRow->addWidget(ed_Interval);
    // The arrows start at the minutes' range, 1 to 60; the unit list and LoadSchedule move the top
    // to 24 for hours.
    UpDown = new IntervalUpDown(ed_Interval, 1, 60, group);
    UpDown->setObjectName("UpDown");
    intervalRow->addWidget(UpDown);
    cb_IntervalArt = new QComboBox(group);
    cb_IntervalArt->setObjectName("cb_IntervalArt");
    cb_IntervalArt->addItems({"minutes", "hours"});
    intervalRow->addWidget(cb_IntervalArt);
    intervalRow->addStretch(1);
    intervalRow->addWidget(jobdialog::MakeInfoButton(group, intervalHintButton, kIntervalHint));
    layout->addLayout(intervalRow);

    auto* dailyRow = new QHBoxLayout;
    ck_EveryDayAt = new QCheckBox(Caption("or, Schedule Task, Daily, Start time:"), group);
    ck_EveryDayAt->setObjectName("ck_EveryDayAt");
    dailyRow->addWidget(ck_EveryDayAt);
    time_EveryDay = MakeTimePicker(group, "time_EveryDay");
    dailyRow->addWidget(time_EveryDay);
    dailyRow->addStretch(1);
    dailyRow->addWidget(jobdialog::MakeInfoButton(group, dailyHintButton, kDailyHint));
    layout->addLayout(dailyRow);

    auto* pauseRow = new QHBoxLayout;
    ck_PauseJob = new QCheckBox(Caption("Maintenance time, do not run Job, from:"), group);
    ck_PauseJob->setObjectName("ck_PauseJob");
    pauseRow->addWidget(ck_PauseJob);
    time_pauseJobFrom = MakeTimePicker(group, "time_pauseJobFrom");
    pauseRow->addWidget(time_pauseJobFrom);
    pauseRow->addWidget(new QLabel("to:", group));
    time_pauseJobTo = MakeTimePicker(group, "time_pauseJobTo");
    pauseRow->addWidget(time_pauseJobTo);
    pauseRow->addStretch(1);
    pauseRow->addWidget(jobdialog::MakeInfoButton(group, maintenanceHintButton, kMaintenanceHint));
    layout->addLayout(pauseRow);
    content_->addWidget(group);

    // The daily box switches the interval controls off and its time on; the maintenance box does
    // the same for its two times.
    connect(ck_EveryDayAt, &QCheckBox::toggled, this, [this](bool on) { SetDailyStart(on); });
    connect(ck_PauseJob, &QCheckBox::toggled, this, [this](bool on) { SetMaintenance(on); });
    // activated fires only on the user's choice, not on setCurrentIndex, so loading sets the
    // arrows' top itself. Choosing hours cuts a typed 30 down to 24, and going back to minutes
    // leaves the text as it is.
    connect(cb_IntervalArt, &QComboBox::activated, this, [this](int index) {
        const bool hours = index == 1;
        UpDown->SetMax(hours ? 24 : 60);
        if (hours && jobtext::StrToIntDef(ed_Interval->text().trimmed().toStdString(), 0) > 24) {
            ed_Interval->setText("24");
        }
    });
}

// Each group is kept in Groups for FitHeight and refits the dialog whenever it collapses or
// expands.
CollapsibleGroup* TJobSettingsWnd::AddGroup(const QString& title, const char* objectName) {
    auto* group = new CollapsibleGroup(title, objectName, this);
    content_->addWidget(group);
    Groups.push_back(group);
    connect(group, &CollapsibleGroup::expandedChanged, this, [this] { FitHeight(); });
    return group;
}

// Returns the edit for the caller to keep; the browse button fills that edit with a chosen folder.
QLineEdit* TJobSettingsWnd::AddFolderField(QVBoxLayout* group, const QString& caption, const char* editName,
                                           const char* hintButton, const std::string& hint) {
    auto* field = new BrowseField(editName, this);
    group->addWidget(FieldRow(caption, field, hintButton, hint));
    QLineEdit* edit = field->Edit();
    connect(field->Button(), &QToolButton::clicked, this, [this, edit] { BrowseFolder(edit); });
    return edit;
}

void TJobSettingsWnd::AddExistingFilePair(QVBoxLayout* group) {
    group->addWidget(new QLabel("If file allready exists in destination directory:", this));
    ck_FexistsStop = new QCheckBox(Caption("Stop Job immediatly"), this);
    ck_FexistsStop->setObjectName("ck_FexistsStop");
    group->addWidget(ck_FexistsStop);
    auto* prefixRow = new QHBoxLayout;
    prefixRow->setSpacing(0);
    ck_FnameAddPrefix = new QCheckBox(Caption("Add DateTime prefix to filename ("), this);
    ck_FnameAddPrefix->setObjectName("ck_FnameAddPrefix");
    prefixRow->addWidget(ck_FnameAddPrefix);
    auto* stamp = new QLabel("YYYYMMDDHHMMSS", this);
    QFont bold = stamp->font();
    bold.setBold(true);
    stamp->setFont(bold);
    prefixRow->addWidget(stamp);
    prefixRow->addWidget(new QLabel("_OLD-FILENAME.EXT)", this));
    prefixRow->addStretch(1);
    group->addLayout(prefixRow);
    // Exactly one of the two stays checked, also when the program sets one.
    connect(ck_FexistsStop, &QCheckBox::toggled, this, [this](bool on) { ck_FnameAddPrefix->setChecked(!on); });
    // The second setChecked meets a box already in the wanted state, so toggled does not fire
    // again and the pair does not loop.
    connect(ck_FnameAddPrefix, &QCheckBox::toggled, this, [this](bool on) { ck_FexistsStop->setChecked(!on); });
}

void TJobSettingsWnd::BuildLogGroup(const char* hintButton) {
    CollapsibleGroup* group = AddGroup("Log files", "NxFlipPanel1");
    auto* switchRow = new QHBoxLayout;
    ck_LogEnabled = new QCheckBox(Caption("Log to file is enabled:"), this);
    ck_LogEnabled->setObjectName("ck_LogEnabled");
    switchRow->addWidget(ck_LogEnabled);
    switchRow->addStretch(1);
    switchRow->addWidget(jobdialog::MakeInfoButton(this, hintButton, kLogHint));
    group->BodyLayout()->addLayout(switchRow);
    auto* field = new BrowseField("ed_Logfile", this);
    group->BodyLayout()->addWidget(FieldRow("Log file:", field));
    ed_Logfile = field->Edit();
    connect(field->Button(), &QToolButton::clicked, this, [this] { BrowseLogFile(); });
    // Only the edit follows the checkbox. The browse button stays usable, and a file chosen there
    // switches logging on.
    connect(ck_LogEnabled, &QCheckBox::toggled, this, [this](bool on) { jobdialog::SetFieldEnabled(ed_Logfile, on); });
    // The filter has the edit as parent and is deleted with it.
    ed_Logfile->installEventFilter(new LogExtensionOnLeave(ed_Logfile));
}

void TJobSettingsWnd::BuildButtonBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("NxPanel1");
    auto* layout = new QHBoxLayout(bar);
    btnSave = new QPushButton("Save settings", bar);
    btnSave->setObjectName("btnSave");
    btnReload = new QPushButton("Reload settings", bar);
    btnReload->setObjectName("btnReload");
    btnCancel = new QPushButton("       Cancel", bar);
    btnCancel->setObjectName("btnCancel");
    layout->addWidget(btnSave);
    layout->addWidget(btnReload);
    layout->addStretch(1);
    layout->addWidget(btnCancel);
    // Enter does nothing in these dialogs: no button is pressed by it.
    for (QPushButton* button : {btnSave, btnReload, btnCancel}) button->setAutoDefault(false);
    layout->setContentsMargins(12, 6, 12, 6);
    outer_->addWidget(bar);
    buttonBar_ = bar;
    // A first fit once the bar exists; showEvent fits again after the job is loaded.
    FitHeight();
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnReload, &QPushButton::clicked, this, [this] { btnReloadClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// Sizes the dialog to its contents, but never taller than the screen's free area less the frame.
// For example, with a 740-pixel area and a 30-pixel frame, contents of 900 leave room for 710. The
// dialog is then 710 high, scrolls, and is widened by the scroll bar's extent.
void TJobSettingsWnd::FitHeight() {
    // A group that just collapsed or expanded has not told its size yet.
    for (CollapsibleGroup* group : Groups) {
        group->layout()->invalidate();
        group->layout()->activate();
    }
    content_->invalidate();
    content_->activate();
    QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    // Falls back to the primary screen, and to a 1366 by 768 area when there is no screen at all.
    const QRect area = target != nullptr ? target->availableGeometry() : QRect(0, 0, 1366, 768);
    // Before the window system framed the dialog its frame is not known:
    // leave room for a title bar.
    const int frame = std::max(frameGeometry().height() - height(), kTitleBarAllowance);
    const int wanted = scroll_->widget()->sizeHint().height() + buttonBar_->sizeHint().height();
    const int room = area.height() - frame;
    const bool scrolls = wanted > room;
    const int width = kClientWidth + (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_) : 0);
    // The minimum is the bar plus 120 pixels of groups, or all of the contents if they are
    // smaller. That is never above wanted, so the maximum is the full contents and the window
    // cannot be stretched into empty space.
    setMinimumSize(width, std::min(wanted, buttonBar_->sizeHint().height() + 120));
    setMaximumSize(width, std::max(wanted, minimumHeight()));
    // Never taller than the room; the scroll area shows the rest.
    resize(width, std::min(wanted, room));
    // A dialog that grew below the screen's bottom edge moves up.
    if (isVisible() && frameGeometry().bottom() > area.bottom())
        move(x(), std::max(area.top(), area.bottom() + 1 - frameGeometry().height()));
}

// Opens every collapsed group between the field and the dialog, lays the contents out anew and
// scrolls to the field.
void TJobSettingsWnd::ShowField(QWidget* field) {
    for (QWidget* up = field->parentWidget(); up != nullptr && up != this; up = up->parentWidget()) {
        if (auto* group = qobject_cast<CollapsibleGroup*>(up); group != nullptr && !group->IsExpanded())
            group->SetExpanded(true);
    }
    // Laid out first, so ensureWidgetVisible sees the field where the opened groups put it.
    content_->activate();
    scroll_->ensureWidgetVisible(field);
}

// ---------------------------------------------------------------- showing and keys

void TJobSettingsWnd::FormShow() {
    // A stored job is loaded. An empty key means a new job: Reload has nothing to reload, and Save
    // becomes Create Job.
    if (!FJobKeyName.empty()) {
        LoadJobSettings(FJobKeyName);
        return;
    }
    btnReload->hide();
    btnSave->setText("Create Job");
    SetNewJobDefaults();
}

void TJobSettingsWnd::FocusField(QWidget* field) {
    ShowField(field);
    field->setFocus(Qt::OtherFocusReason);
}

void TJobSettingsWnd::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show loads, so a dialog shown again keeps what was typed.
    if (shown_) return;
    shown_ = true;
    FormShow();
    // Fitted again after loading, now that the window is on a screen and the loaded values are in.
    FitHeight();
}

void TJobSettingsWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Escape goes through Cancel so FResult is -1. Enter is swallowed so it neither closes the
        // dialog nor presses a button.
        case Qt::Key_Escape: btnCancelClick(); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- loading

void TJobSettingsWnd::SetInterval(int value) { ed_Interval->setText(QString::number(value)); }

// Sets the box and the fields together, so loading does not rely on toggled. That signal stays
// silent when the box already has the state, and the toggled handler calling back here ends there
// as well.
void TJobSettingsWnd::SetDailyStart(bool on) {
    ck_EveryDayAt->setChecked(on);
    jobdialog::SetFieldEnabled(ed_Interval, !on);
    jobdialog::SetFieldEnabled(cb_IntervalArt, !on);
    UpDown->setEnabled(!on);
    jobdialog::SetFieldEnabled(time_EveryDay, on);
}

void TJobSettingsWnd::SetMaintenance(bool on) {
    ck_PauseJob->setChecked(on);
    jobdialog::SetFieldEnabled(time_pauseJobFrom, on);
    jobdialog::SetFieldEnabled(time_pauseJobTo, on);
}

void TJobSettingsWnd::SetStopIfExists(bool stop) {
    ck_FexistsStop->setChecked(stop);
    ck_FnameAddPrefix->setChecked(!stop);
}

void TJobSettingsWnd::SetLogEnabled(bool on) {
    ck_LogEnabled->setChecked(on);
    jobdialog::SetFieldEnabled(ed_Logfile, on);
}

void TJobSettingsWnd::LoadSchedule(const JobSettings& job) {
    // The field's own reading of the stored text: a number in it, else 5.
    SetInterval(jobtext::StrToIntDef(job.stored.interval, 5));
    const std::string& unit = job.stored.intervalUnit;
    // Only "0" and "1" are known units; any other text leaves the list as it was.
    if (unit == "0") cb_IntervalArt->setCurrentIndex(0);
    if (unit == "1") cb_IntervalArt->setCurrentIndex(1);
    // The arrows' top follows the unit shown: 24 for hours, 60 for minutes.
    UpDown->SetMax(cb_IntervalArt->currentIndex() == 1 ? 24 : 60);

    // A stored time the field cannot hold is shown as its fallback, and
    // the administrator is told, since a Save would store the fallback.
    std::string notices;
    // A stored time the field shows differently adds one line to notices, naming what, the stored
    // text and the time shown in its place.
    const auto showTime = [&](TimeField* field, const std::string& stored, const char* fallback, const char* what) {
        const QTime shown = jobtext::ReadTimeText(stored, fallback);
        field->setTime(shown);
        // A missing value is no value that could be shown.
        if (stored.empty() || jobtext::TimeText(shown) == stored) return;
        notices += std::string(notices.empty() ? "" : "\r\n") + "The stored " + what + " '" + stored +
                   "' is not a time of day (hh:mm:ss): the dialog shows " + jobtext::TimeText(shown) + " instead.";
    };
    const std::string& runAt = job.schedule.runAt;
    // The daily picker is only set when a start is stored; otherwise it keeps the time it already
    // shows.
    SetDailyStart(!runAt.empty());
    if (!runAt.empty()) showTime(time_EveryDay, runAt, "01:00:00", "daily start time");

    const MaintenanceWindow& maintenance = job.maintenance;
    SetMaintenance(maintenance.enabled);
    // Both pickers are reset first, so a switched-off window shows 01:00:00 and 02:00:00, the
    // times SharedFieldSettings stores for it.
    time_pauseJobFrom->setTime(QTime(1, 0));
    time_pauseJobTo->setTime(QTime(2, 0));
    if (maintenance.enabled) {
        showTime(time_pauseJobFrom, maintenance.from, "01:00:00", "maintenance begin");
        showTime(time_pauseJobTo, maintenance.to, "02:00:00", "maintenance end");
    }
    // All notices come in one box, after every field is set.
    if (!notices.empty()) {
        questions_.MessageBox(notices + "\r\nSaving stores what the dialog shows.", "Warning",
                              mb::MB_OK | mb::MB_ICONWARNING);
    }
}

// The new-job state: every 5 minutes, no daily start and no maintenance, with the same times a
// switched-off picker shows.
void TJobSettingsWnd::ScheduleDefaults() {
    SetInterval(5);
    cb_IntervalArt->setCurrentIndex(0);
    UpDown->SetMax(60);
    SetDailyStart(false);
    time_EveryDay->setTime(QTime(1, 0));
    SetMaintenance(false);
    time_pauseJobFrom->setTime(QTime(1, 0));
    time_pauseJobTo->setTime(QTime(2, 0));
}

// ---------------------------------------------------------------- browsing

void TJobSettingsWnd::BrowseFolder(QLineEdit* field) {
    // A cancelled or empty choice leaves the field unchanged.
    const auto chosen = questions_.ChooseFolder("Select a directory", Text(field));
    if (!chosen || chosen->empty()) return;
    std::error_code error;
    // A failed check counts as missing, so the question is also asked when the path cannot be
    // examined.
    if (!std::filesystem::is_directory(*chosen, error)) {
        const int answer = questions_.MessageBox("The directory '" + *chosen + "' does not exist.\r\nCreate it?",
                                                 "Confirm", mb::MB_YESNO | mb::MB_ICONQUESTION);
        if (answer != mb::IDYES) return;
        std::filesystem::create_directories(*chosen, error);
        // Both an error and the folder's absence afterwards count as failure; without an error,
        // the message blames a file of that name.
        if (error || !std::filesystem::is_directory(*chosen)) {
            questions_.MessageBox("The directory '" + *chosen + "' cannot be created:\r\n" +
                                      (error ? error.message() : std::string("a file of that name is in the way")),
                                  "Error", mb::MB_OK | mb::MB_ICONERROR);
            return;
        }
    }
    field->setText(QString::fromStdString(*chosen));
}

void TJobSettingsWnd::BrowseLogFile() {
    const auto chosen = questions_.ChooseSaveFile("Log file", Text(ed_Logfile), jobtext::kLogFileFilter);
    // A cancelled dialog changes nothing. An empty name switches logging off, and any other name
    // switches it on with ".log" added when it has no extension.
    if (!chosen) return;
    if (chosen->empty()) {
        SetLogEnabled(false);
        return;
    }
    SetLogEnabled(true);
    ed_Logfile->setText(QString::fromStdString(jobtext::WithLogExtension(*chosen)));
}

// ---------------------------------------------------------------- checks on Save

bool TJobSettingsWnd::Refuse(const std::string& text, QWidget* focus) {
    // Says why, then opens the field's group, scrolls to the field and focuses it. Returns false
    // so a check can return it directly.
    questions_.MessageBox(text, "Information", mb::MB_OK | mb::MB_ICONINFORMATION);
    FocusField(focus);
    return false;
}

bool TJobSettingsWnd::CheckSourceGiven() {
    if (!ed_SrcDir->text().isEmpty()) return true;
    return Refuse("You don't have specified a Source directory\r\nwhere to search for .tiff files.", ed_SrcDir);
}

bool TJobSettingsWnd::CheckDestinationGiven() {
    if (!ed_DestDir->text().isEmpty()) return true;
    return Refuse("You don't have specified a destination directory\r\nwhere to move the printed .tiff files.",
                  ed_DestDir);
}

bool TJobSettingsWnd::CheckTimes() {
    for (TimeField* field : {time_EveryDay, time_pauseJobFrom, time_pauseJobTo}) {
        // A switched-off picker is skipped: SharedFieldSettings stores "" or the fixed times in
        // place of its text.
        if (!field->isEnabled() || field->time().isValid()) continue;
        return Refuse("'" + field->text().toStdString() + "' is not a time of day.\r\nPlease enter the time as " +
                          "hh:mm:ss (00:00:00 to 23:59:59).",
                      field);
    }
    return true;
}

bool TJobSettingsWnd::CheckLogFile() {
    const std::string logFile = Text(ed_Logfile);
    // Logging off, or no file named, passes. Otherwise the file's folder must exist, and a bare
    // name with no folder part is refused.
    if (!ck_LogEnabled->isChecked() || logFile.empty()) return true;
    std::error_code error;
    const std::string folder = jobtext::ExtractFileDir(logFile);
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) return true;
    return Refuse("You don't have specified a valid logfile\r\nsave function is aborted", ed_Logfile);
}

std::optional<std::string> TJobSettingsWnd::OtherJobWith(const std::string& ownKey, JobValue field,
                                                         const std::string& text, const SameValue& same) {
    // Counts anew, so FJobCount matches the store before the loop.
    FSettings.CountJobs();
    for (int32_t index = 0; index < FSettings.FJobCount; ++index) {
        const std::string key = FSettings.GetJobKeyName(static_cast<uint32_t>(index));
        // The job being edited is skipped, so keeping its own value is no clash.
        if (key == ownKey) continue;
        // The first other job whose value matches is reported by its name.
        if (same(ReadJobValue(FSettings, key, field), text)) return ReadJobValue(FSettings, key, JobValue::Name);
    }
    return std::nullopt;
}

bool TJobSettingsWnd::IsSourceFolderFree(const std::string& ownKey, const std::string& folder) {
    // Folders, not texts: "/srv/in", "/srv/in/" and a link to it are one.
    const auto other = OtherJobWith(ownKey, JobValue::SourceDir, folder, jobtext::SameFolder);
    if (!other) return true;
    questions_.MessageBox("The Source directory is allready in use in Job\r\n'" + *other +
                              "'\r\nplease select a different Source directory",
                          "ERROR!", mb::MB_OK);
    return false;
}

// ---------------------------------------------------------------- buttons

void TJobSettingsWnd::btnSaveClick() {
    // Deleted by another panel while the dialog was open: nothing is
    // written (each value would fail on its own), and the caller says why.
    if (!FJobKeyName.empty() && !storedjobs::JobKeyExists(FSettings, FJobKeyName)) {
        reject();
        return;
    }
    // A failed check leaves the dialog open.
    if (!ChecksPass()) return;
    // Only a stored job is written here; for a new one the dialog closes with FResult 1 and writes
    // nothing itself.
    if (!FJobKeyName.empty()) SaveJobSettings(FJobKeyName, false);
    FResult = 1;
    accept();
}

void TJobSettingsWnd::btnReloadClick() {
    // Throws away what was typed and shows the stored values again, load notices included.
    if (!FJobKeyName.empty()) LoadJobSettings(FJobKeyName);
}

void TJobSettingsWnd::btnCancelClick() {
    FResult = -1;
    reject();
}

// ---------------------------------------------------------------- saving

JobSettings TJobSettingsWnd::SharedFieldSettings(JobKind kind) const {
    // Collects the fields every job dialog has; the fields of one kind of job are not set here.
    JobSettings s;
    s.name = FJobName;
    s.kind = kind;
    // Written as the two-position field holds it ("5 "); its number beside.
    const std::string interval = Text(ed_Interval);
    s.stored.interval = jobtext::IntervalMaskText(interval);
    // An empty field leaves schedule.interval as JobSettings starts it; stored.interval still gets
    // the masked text.
    if (!interval.empty()) s.schedule.interval = jobtext::StrToIntDef(interval, 0);
    s.schedule.unit = cb_IntervalArt->currentIndex() == 0 ? IntervalUnit::Minutes : IntervalUnit::Hours;
    // An unchecked box stores an empty daily start and the 01:00:00 to 02:00:00 maintenance times,
    // whatever its switched-off pickers show.
    s.schedule.runAt = ck_EveryDayAt->isChecked() ? jobtext::TimeText(time_EveryDay->time()) : "";
    const bool maintenance = ck_PauseJob->isChecked();
    s.maintenance = {maintenance, maintenance ? jobtext::TimeText(time_pauseJobFrom->time()) : "01:00:00",
                     maintenance ? jobtext::TimeText(time_pauseJobTo->time()) : "02:00:00"};
    s.sourceDir = Text(ed_SrcDir);
    s.destDir = Text(ed_DestDir);
    // A checked Stop maps to Keep, and the prefix box to AddPrefix.
    s.whenTargetExists = ck_FexistsStop->isChecked() ? WhenTargetExists::Keep : WhenTargetExists::AddPrefix;
    s.logEnabled = ck_LogEnabled->isChecked();
    s.logFile = Text(ed_Logfile);
    return s;
}

void TJobSettingsWnd::Save(const std::string& key, bool isNew, JobSettings settings) {
    // The pause, then every value in one transaction with "ACTIVE" "0", so
    // a reader never takes the new values for an active job's and the window
    // waits for one sync. A failure is shown by the store.
    WriteJobSettings(FSettings, key, settings, isNew, [&] {
        QThread::msleep(100);
        // The callback stamps lastChange and created with the same text, and keeps it in
        // FLastChange.
        FLastChange = jobtext::ChangeDateText(QDateTime::currentDateTime());
        settings.lastChange = FLastChange;
        settings.created = FLastChange;
    });
}
