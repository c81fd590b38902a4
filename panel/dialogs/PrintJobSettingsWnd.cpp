/*
 * Builds and runs the settings dialog of one print job on top of TJobSettingsWnd. The constructor
 * lays out the schedule, source, error, destination and log groups. LoadJobSettings or
 * SetNewJobDefaults fills them, ChecksPass validates them, and SaveJobSettings hands a JobSettings
 * to Save. The printer list fills asynchronously: FillPrinterList shows the stored printer alone
 * and asks PrinterSource, then ShowPrinterList replaces the list when the answer arrives;
 * printerQuestion_ numbers each fill so that answers and retries of an earlier fill are dropped.
 * The check boxes drive their dependent labels and fields through the Set* helpers, which both
 * loading and the boxes' signals call.
 */
#include "dialogs/PrintJobSettingsWnd.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "models/JobSettingsText.h"

// The base text of the report-mode info button; the button itself is built from the member
// FReportModeHint, which starts as a copy of this text.
const std::string TPrintJobSettingsWnd::kReportModeHint =
    "Scan and proccess all .RXR files found in\r\nthe Source directory. If ResultCode is '0'\r\nand all files exists "
    "that are defined,\r\nprint all .tiff files.\r\nAll other that have ResultCode not equal\r\nto '0', will be moved "
    "to the 'Error directory'\r\ndirectory.\r\nIf found older as one day single .tiff files,\r\nsend to printer.";

namespace {

const std::string kPrinterHint =
    "Select the printer to print out the\r\n.tiff files, every printer on the system\r\ncan be defined once in one "
    "printer job.\r\n\r\nPlease note that the account that\r\nis running the service can access\r\nthe printer defined "
    "here";
const std::string kCorruptedHint =
    "If a .tiff file is for any reason\r\ncorrupt, or can't be loaded, you can\r\nspecify that the job stops "
    "immediatly,\r\nor that this files will be moved to\r\nthe directory specified here to check\r\nthem manually";
const std::string kMoveDirHint =
    "Set the directory where the printed\r\nfiles should be moved.\r\nIf the file allready exists in "
    "this\r\ndirectory, "
    "set if the job should be\r\nstopped, or to add a prefix to the\r\nfilename.";
// Shown in every printer detail label from its creation, and again after each spooler answer until
// a matching printer's details replace it.
constexpr const char* kNotYetDefined = "Not yet defined";
constexpr const char* kAsking = "\u2026";  // until the spooler answers
constexpr const char* kReportModeNote = "Move all .RXR files have 'ResultCode <> 0' to Error directory.";

// Creates one printer detail label that starts as kNotYetDefined; the caller places it in the
// details grid.
QLabel* DetailLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(kNotYetDefined, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// Each Build* method creates widgets that loading, saving and the checks later dereference, so all
// of them must have run before LoadJobSettings or SetNewJobDefaults.
TPrintJobSettingsWnd::TPrintJobSettingsWnd(TRegistryDatas2& settings, const std::string& jobKeyName,
                                           PrinterSource& printers, ModalQuestions& questions, QWidget* parent)
    : TJobSettingsWnd(settings, jobKeyName, questions, true, parent), printers_(printers) {
    BuildScheduleGroup("sbtnInterval", "sbtnEveryDay", "sbtnMaintanance");
    BuildSourceGroup();
    BuildErrorGroup();
    BuildDestinationGroup();
    BuildLogGroup("sbtnLogFile");
    BuildButtonBar();
}

void TPrintJobSettingsWnd::BuildSourceGroup() {
    CollapsibleGroup* group = AddGroup("Source Images directory", "pan_src");
    QVBoxLayout* body = group->BodyLayout();
    auto* rxrRow = new QHBoxLayout;
    ckRxrFiles = new QCheckBox(" Search for .RXR files", this);
    ckRxrFiles->setObjectName("ckRxrFiles");
    rxrRow->addWidget(ckRxrFiles);
    lbSearchRxr = new QLabel("(Scan and proccess all .RXR files found in the Source directory)", this);
    lbSearchRxr->setObjectName("lbSearchRxr");
    lbSearchRxr->setWordWrap(true);
    rxrRow->addWidget(lbSearchRxr, 1);
    rxrRow->addWidget(jobdialog::MakeInfoButton(this, "sbtnRxrFiles", FReportModeHint));
    body->addLayout(rxrRow);
    lbRxrFiles2 = new QLabel(kReportModeNote, this);
    lbRxrFiles2->setObjectName("lbRxrFiles2");
    // Hidden until SetReportMode turns report mode on through ShowReportModeNote.
    lbRxrFiles2->setVisible(false);
    body->addWidget(lbRxrFiles2);
    ed_SrcDir = AddFolderField(body, "Images directory:", "ed_SrcDir");
    cbPrinters = new QComboBox(this);
    cbPrinters->setObjectName("cbPrinters");
    body->addWidget(FieldRow("Printer:", cbPrinters, "sbtnPrinterInfo", kPrinterHint));
    auto* details = new QGridLayout;
    details->setContentsMargins(150, 0, 0, 0);
    lbShareName = DetailLabel(this, "lbShareName");
    lbLocation = DetailLabel(this, "lbLocation");
    lbPort = DetailLabel(this, "lbPort");
    lbDriverName = DetailLabel(this, "lbDriverName");
    const std::pair<const char*, QLabel*> rows[] = {{"Share name:", lbShareName},
                                                    {"Location:", lbLocation},
                                                    {"Port:", lbPort},
                                                    {"Driver name:", lbDriverName}};
    int row = 0;
    for (const auto& [caption, label] : rows) {
        details->addWidget(new QLabel(caption, this), row, 0);
        details->addWidget(label, row++, 1);
    }
    details->setColumnStretch(1, 1);
    body->addLayout(details);

    // clicked, unlike toggled, fires only on a user click and not on setChecked. So
    // SetReportMode's own setChecked cannot re-enter it, and loading must call SetReportMode
    // directly to recolour the label.
    connect(ckRxrFiles, &QCheckBox::clicked, this, [this](bool on) { SetReportMode(on); });
    // activated fires only for a choice the user makes, not for setCurrentIndex, so
    // ShowPrinterList shows the matched printer's details itself.
    connect(cbPrinters, &QComboBox::activated, this, [this](int index) { PrinterChosen(index); });
}

void TPrintJobSettingsWnd::BuildErrorGroup() {
    CollapsibleGroup* group = AddGroup(
        "Error directory, if found .tiff file is corrupt, or for any reason cant load the .tiff file", "NxFlipPanel4");
    QVBoxLayout* body = group->BodyLayout();
    auto* stopRow = new QHBoxLayout;
    stopRow->setSpacing(0);
    ckStopCantLoadFile = new QCheckBox(this);
    ckStopCantLoadFile->setObjectName("ckStopCantLoadFile");
    stopRow->addWidget(ckStopCantLoadFile);
    lbMoveErrorTiffs1 = new QLabel(" Stop Job immediatly, or", this);
    lbMoveErrorTiffs1->setObjectName("lbMoveErrorTiffs1");
    lbMoveErrorTiffs1->setBuddy(ckStopCantLoadFile);
    stopRow->addWidget(lbMoveErrorTiffs1);
    stopRow->addSpacing(6);
    lbMoveErrorTiffs2 = new QLabel("move the files to this error directory:", this);
    lbMoveErrorTiffs2->setObjectName("lbMoveErrorTiffs2");
    stopRow->addWidget(lbMoveErrorTiffs2, 1);
    stopRow->addWidget(jobdialog::MakeInfoButton(this, "sbtnCorrupted", kCorruptedHint));
    body->addLayout(stopRow);
    ed_CorruptedTiffsDir = AddFolderField(body, "Error directory:", "ed_CorruptedTiffsDir");
    // toggled also fires on the setChecked inside SetStopOnUnreadable when the state changes. That
    // second call sets the same state, which emits nothing, so the recursion ends after one step.
    connect(ckStopCantLoadFile, &QCheckBox::toggled, this, [this](bool stop) { SetStopOnUnreadable(stop); });
}

void TPrintJobSettingsWnd::BuildDestinationGroup() {
    CollapsibleGroup* group = AddGroup("Destination directory, if Images files printed succesfully", "NxFlipPanel2");
    QVBoxLayout* body = group->BodyLayout();
    ed_DestDir = AddFolderField(body, "Move printed files to:", "ed_DestDir", "sbtnMoveDir", kMoveDirHint);
    AddExistingFilePair(body);
    ckCreateSubdirs = new QCheckBox("Create subdirectories", this);
    ckCreateSubdirs->setObjectName("ckCreateSubdirs");
    body->addWidget(ckCreateSubdirs);
    edMaxFilesInSubdir = new QLineEdit(this);
    edMaxFilesInSubdir->setObjectName("edMaxFilesInSubdir");
    auto* maxRow = new QWidget(this);
    auto* maxLayout = new QHBoxLayout(maxRow);
    maxLayout->setContentsMargins(0, 0, 0, 0);
    maxLayout->addWidget(edMaxFilesInSubdir);
    maxLayout->addWidget(new QLabel("(0 = move all files into the same subdirectory)", this), 1);
    body->addWidget(FieldRow("Max files in subdir:", maxRow));
    edNewSubDirFormat = new QLineEdit(this);
    edNewSubDirFormat->setObjectName("edNewSubDirFormat");
    body->addWidget(FieldRow("New subdir name:", edNewSubDirFormat));
    auto* legend = new QLabel(
        "Values are:\n"
        "%DATE%     : Actual date (i.e. 20081022)\n"
        "%TIME%     : Actual time (i.e. 1340)\n"
        "%HOUR%     : Actual hour (i.e. 13)\n"
        "%INC_NR%   : Automatic increased number, beginning with 0",
        this);
    legend->setContentsMargins(156, 0, 0, 0);
    // The fixed-pitch font keeps the colons of the legend lines in one column.
    legend->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->addWidget(legend);
    // As with the stop box, toggled runs SetSubfolders once more when its setChecked changes the
    // state.
    connect(ckCreateSubdirs, &QCheckBox::toggled, this, [this](bool on) { SetSubfolders(on); });
}

// ---------------------------------------------------------------- field rules

void TPrintJobSettingsWnd::ShowReportModeNote(bool show) {
    // The text is set on every call, so anything else put into lbRxrFiles2 is replaced by
    // kReportModeNote.
    lbRxrFiles2->setText(kReportModeNote);
    lbRxrFiles2->setVisible(show);
}

void TPrintJobSettingsWnd::SetReportMode(bool on) {
    ckRxrFiles->setChecked(on);
    QPalette palette = lbSearchRxr->palette();
    // Blue marks the .RXR search as on, grey as off.
    palette.setColor(QPalette::WindowText, on ? QColor(0x00, 0x00, 0xFF) : QColor(0x80, 0x80, 0x80));
    lbSearchRxr->setPalette(palette);
    ShowReportModeNote(on);
}

void TPrintJobSettingsWnd::SetStopOnUnreadable(bool stop) {
    ckStopCantLoadFile->setChecked(stop);
    // The two label halves read as alternatives: stopping enables the first half, moving enables
    // the second. The error folder field stays enabled either way because report mode needs it
    // too, as ChecksPass shows.
    lbMoveErrorTiffs1->setEnabled(stop);
    lbMoveErrorTiffs2->setEnabled(!stop);
}

void TPrintJobSettingsWnd::SetSubfolders(bool on) {
    ckCreateSubdirs->setChecked(on);
    // The subfolder fields can be edited only while subfolders are created, but their text is kept
    // and still saved when the box is off.
    jobdialog::SetFieldEnabled(edMaxFilesInSubdir, on);
    jobdialog::SetFieldEnabled(edNewSubDirFormat, on);
}

// ---------------------------------------------------------------- printers

void TPrintJobSettingsWnd::ShowPrinterDetails(const PrinterEntry& printer) {
    lbShareName->setText(QString::fromStdString(printer.shareName));
    lbLocation->setText(QString::fromStdString(printer.location));
    lbPort->setText(QString::fromStdString(printer.portName));
    lbDriverName->setText(QString::fromStdString(printer.driverName));
}

void TPrintJobSettingsWnd::FillPrinterList(const std::string& stored) {
    // Until the spooler answers, the list holds the stored printer alone, so
    // a save meanwhile keeps it; the dialog never waits for the spooler.
    listed_.clear();
    // With no stored printer the combo box stays blank until the answer arrives.
    cbPrinters->clear();
    if (!stored.empty()) {
        cbPrinters->addItem(QString::fromStdString(stored));
        cbPrinters->setCurrentIndex(0);
    }
    // The details read kAsking until the spooler answers.
    for (QLabel* detail : {lbShareName, lbLocation, lbPort, lbDriverName}) detail->setText(kAsking);
    // Incrementing printerQuestion_ here makes any pending answer or retry of an earlier fill
    // stale.
    AskPrinters(stored, ++printerQuestion_);
}

void TPrintJobSettingsWnd::AskPrinters(const std::string& stored, int question) {
    // The callback captures stored and this fill's number by value, so it compares the number
    // against the current printerQuestion_ whenever it finally runs.
    printers_.Ask(*this, stored.empty(), [this, stored, question](const PrinterSource::Answer& answer) {
        // A later fill of the list has its own question.
        if (question != printerQuestion_) return;
        if (answer.answered) {
            ShowPrinterList(stored, answer);
            return;
        }
        // The list stays as it is (the stored printer alone), so a save keeps it.
        lbShareName->setText(jobinspector::kNoSchedulerAnswer);
        // The dialog is the timer's context object, so the retry is dropped if the dialog is
        // destroyed first. The retry keeps the same number and stops once a newer fill has taken
        // over.
        QTimer::singleShot(PrinterSource::kRetryAfter, this, [this, stored, question] {
            if (question == printerQuestion_) AskPrinters(stored, question);
        });
    });
}

void TPrintJobSettingsWnd::ShowPrinterList(const std::string& stored, const PrinterSource::Answer& answer) {
    // listed_ keeps the combo box's order, so PrinterChosen can map an index straight to its
    // entry.
    listed_ = answer.printers;
    cbPrinters->clear();
    for (QLabel* detail : {lbShareName, lbLocation, lbPort, lbDriverName}) detail->setText(kNotYetDefined);
    const std::string wanted = stored.empty() ? answer.defaultName : stored;
    // Stays -1 when no entry matches. When several entries share the name, the last match wins for
    // both the index and the details shown.
    int match = -1;
    for (size_t i = 0; i < listed_.size(); ++i) {
        if (!wanted.empty() && listed_[i].name == wanted) {
            match = static_cast<int>(i);
            ShowPrinterDetails(listed_[i]);
        }
        cbPrinters->addItem(QString::fromStdString(listed_[i].name));
    }
    // Needed because addItem into the empty combo box has already made index 0 current; -1 leaves
    // it blank. Example: stored "P2" with list P1, P2, P3 gives match 1, so P2 is selected with
    // its details; stored "Old" gives -1, a blank choice, which ChecksPass then refuses.
    cbPrinters->setCurrentIndex(match);
    // Only when the spooler lists no printer at all does the stored one stay, alone and outside
    // listed_.
    if (listed_.empty() && !stored.empty()) {
        cbPrinters->addItem(QString::fromStdString(stored));
        cbPrinters->setCurrentIndex(0);
    }
}

void TPrintJobSettingsWnd::PrinterChosen(int index) {
    // The list the spooler gave; before its answer the details stay as they are.
    if (index >= 0 && static_cast<size_t>(index) < listed_.size()) {
        ShowPrinterDetails(listed_[static_cast<size_t>(index)]);
    } else {
        // Any index outside listed_, including -1 and the stored printer listed alone, shows a
        // default-constructed PrinterEntry.
        ShowPrinterDetails(PrinterEntry{});
    }
}

bool TPrintJobSettingsWnd::IsPrinterFree(const std::string& ownKey, const std::string& printer) {
    // The stored printer text must match exactly, case included, and *other is the job named in
    // the message.
    const auto other = OtherJobWith(ownKey, JobValue::Printer, printer,
                                    [](const std::string& stored, const std::string& text) { return stored == text; });
    if (!other) return true;
    questions_.MessageBox("The Printer is allready in defined in Job\r\n'" + *other +
                              "'\r\nplease select a different Printer",
                          "ERROR!", mb::MB_OK);
    return false;
}

// ---------------------------------------------------------------- load, defaults, save

void TPrintJobSettingsWnd::LoadJobSettings(const std::string& jobKeyName) {
    const JobSettings job = ReadJobDialogSettings(FSettings, jobKeyName, JobKind::Print);
    FJobName = job.name;
    setWindowTitle(QString::fromStdString("Print Job: '" + FJobName + "'"));
    LoadSchedule(job);
    SetReportMode(job.reportMode);
    SetStopOnUnreadable(job.stopOnUnreadable);
    ed_CorruptedTiffsDir->setText(QString::fromStdString(job.errorDir));
    ed_SrcDir->setText(QString::fromStdString(job.sourceDir));
    // The list fills asynchronously, so the combo box may still change after this method returns.
    FillPrinterList(job.printer);
    ed_DestDir->setText(QString::fromStdString(job.destDir));
    SetStopIfExists(job.whenTargetExists == WhenTargetExists::Keep);
    SetSubfolders(job.subfolders.create);
    // The field shows the stored text while it reads as a number other than -1.
    const std::string& maxFiles = job.stored.maxSubDirs;
    const bool isNumber = jobtext::StrToIntDef(maxFiles, -1) != -1;
    // Examples: "250" shows 250, while "", "abc" and "-1" all read as -1 and show 900.
    edMaxFilesInSubdir->setText(QString::fromStdString(isNumber ? maxFiles : "900"));
    const std::string& format = job.subfolders.format;
    // An empty stored format falls back to jobtext::kDefaultSubdirFormat.
    edNewSubDirFormat->setText(QString::fromStdString(format.empty() ? jobtext::kDefaultSubdirFormat : format));
    SetLogEnabled(job.logEnabled);
    // The stored log path appears only while logging is on.
    ed_Logfile->setText(job.logEnabled ? QString::fromStdString(job.logFile) : QString());
}

void TPrintJobSettingsWnd::SetNewJobDefaults() {
    // FJobName is not set here; the title uses whatever the base has already put there.
    setWindowTitle(QString::fromStdString("Print Job: '" + FJobName + "'"));
    ScheduleDefaults();
    ed_SrcDir->clear();
    SetReportMode(false);
    SetStopOnUnreadable(false);
    ed_CorruptedTiffsDir->clear();
    ed_DestDir->clear();
    SetStopIfExists(true);
    SetSubfolders(false);
    // A new job starts at 0, one subfolder for all files, unlike the 900 that loading shows for
    // unreadable stored text.
    edMaxFilesInSubdir->setText("0");
    edNewSubDirFormat->setText(jobtext::kDefaultSubdirFormat);
    SetLogEnabled(false);
    ed_Logfile->clear();
    // An empty stored printer makes the answer's default printer the choice once it arrives.
    FillPrinterList("");
}

bool TPrintJobSettingsWnd::ChecksPass() {
    // The cheap field tests come first and the searches through other jobs come last; the first
    // failure stops the checks and returns false.
    if (!CheckTimes() || !CheckSourceGiven()) return false;
    // An empty error folder is refused when report mode is on, whatever the stop box says, or when
    // unreadable files are to be moved. Example: report off, stop on and an empty folder passes.
    if (ed_CorruptedTiffsDir->text().isEmpty()) {
        if (ckRxrFiles->isChecked()) {
            return Refuse(
                "You don't have specified a Error directory\r\nwhere to move the .RXR that have\r\nResultCode <> 0.",
                ed_CorruptedTiffsDir);
        }
        if (!ckStopCantLoadFile->isChecked()) {
            return Refuse("You don't have specified a Error directory\r\nwhere to move the error .tiff files.",
                          ed_CorruptedTiffsDir);
        }
    }
    if (!CheckDestinationGiven()) return false;
    if (!CheckLogFile()) return false;
    // Empty for a new job before the spooler answers, or when the stored printer was missing from
    // the spooler's list.
    if (cbPrinters->currentText().isEmpty()) {
        return Refuse("You don't have specified a Printer\r\nwhere to print the .tiff files.", cbPrinters);
    }
    if (!IsSourceFolderFree(FJobKeyName, Text(ed_SrcDir))) {
        FocusField(ed_SrcDir);
        return false;
    }
    if (!IsPrinterFree(FJobKeyName, cbPrinters->currentText().toStdString())) {
        FocusField(cbPrinters);
        return false;
    }
    return true;
}

void TPrintJobSettingsWnd::SaveJobSettings(const std::string& key, bool isNew) {
    // SharedFieldSettings fills the fields common to all job kinds; only the print-specific ones
    // are set here.
    JobSettings job = SharedFieldSettings(JobKind::Print);
    job.reportMode = ckRxrFiles->isChecked();
    job.stopOnUnreadable = ckStopCantLoadFile->isChecked();
    job.errorDir = Text(ed_CorruptedTiffsDir);
    job.printer = cbPrinters->currentText().toStdString();
    job.subfolders.create = ckCreateSubdirs->isChecked();
    job.stored.maxSubDirs = Text(edMaxFilesInSubdir);  // free text, saved as typed
    job.subfolders.format = Text(edNewSubDirFormat);
    Save(key, isNew, std::move(job));
}

// The current combo text, which may still be the stored printer waiting for the spooler's answer.
QString TPrintJobSettingsWnd::ChosenPrinter() const { return cbPrinters->currentText(); }
