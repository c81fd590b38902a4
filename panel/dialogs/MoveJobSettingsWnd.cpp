/*
 * Builds and runs the move-job settings dialog from the shared parts of TJobSettingsWnd: the
 * schedule, a source group with a filter box, a destination group with the existing-file pair and
 * a daily-subfolder box, the log group and the button bar. LoadJobSettings fills the fields from a
 * JobSettings of kind Move, and SetNewJobDefaults fills them for a new job. ChecksPass runs the
 * shared checks and then the source-folder check, and SaveJobSettings adds the filter and
 * subfolder choice to the shared fields before Save writes them.
 */
#include "dialogs/MoveJobSettingsWnd.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// These texts appear through the info buttons placed beside the source, filter and destination
// fields.
const std::string kSourceHint =
    "The source directory where to lookup\r\nfor new files.\r\nThe founded files will be moved to\r\nthe destination "
    "directory";
const std::string kFilterHint =
    "You can specify a file filter, so\r\nonly this files that file extension\r\nmatches the file filter will "
    "be\r\nprocessed and moved to the\r\ndestination directory";
const std::string kDestinationHint =
    "Set the directory where to move the\r\nfiles from the source directory.\r\nIf the file allready exists in "
    "this\r\ndirectory, set if the job should be\r\nstopped, or to add a prefix to the\r\nfilename.\r\nAlso you can "
    "set to create subdirs\r\nevery day to avoid that a very large\r\nnumber of files is copyied to one\r\nsingle "
    "directory.";

}  // namespace

TMoveJobSettingsWnd::TMoveJobSettingsWnd(TRegistryDatas2& settings, const std::string& jobKeyName,
                                         ModalQuestions& questions, QWidget* parent)
    : TJobSettingsWnd(settings, jobKeyName, questions, false, parent) {
    // The three names are the object names of the info buttons for the interval, the daily start
    // and the maintenance pause.
    BuildScheduleGroup("SpeedButton1", "SpeedButton2", "SpeedButton7");

    CollapsibleGroup* source = AddGroup("Source files directory", "NxFlipPanel3");
    ed_SrcDir = AddFolderField(source->BodyLayout(), "Source directory:", "ed_SrcDir", "SpeedButton3", kSourceHint);
    cb_FileExt = new QComboBox(this);
    cb_FileExt->setObjectName("cb_FileExt");
    cb_FileExt->setEditable(true);
    // Pressing Enter keeps the typed text as the filter without adding it to the list, so the list
    // always holds only the two filters.
    cb_FileExt->setInsertPolicy(QComboBox::NoInsert);
    // Typing only changes the text: a completer would turn "*.tif" into the
    // first entry starting so, and the job would move files it should leave.
    cb_FileExt->setCompleter(nullptr);
    // The order fixes the indexes, pictures at 0 and all files at 1, and SetNewJobDefaults relies
    // on index 1.
    cb_FileExt->addItems({kFilterPictures, kFilterAll});
    source->BodyLayout()->addWidget(FieldRow("Files filter:", cb_FileExt, "SpeedButton4", kFilterHint));
    auto* filterNote =
        new QLabel("(only file extension, separated with ';' i.e. '*.tiff;*.tif;*.jpg;*.pdf; ...')", this);
    filterNote->setContentsMargins(156, 0, 0, 0);
    source->BodyLayout()->addWidget(filterNote);

    CollapsibleGroup* destination = AddGroup("Destination directory", "NxFlipPanel2");
    ed_DestDir =
        AddFolderField(destination->BodyLayout(), "Move files to:", "ed_DestDir", "SpeedButton5", kDestinationHint);
    AddExistingFilePair(destination->BodyLayout());
    ck_DaySubs = new QCheckBox("Create every day a subdirectory to move the files in.", this);
    ck_DaySubs->setObjectName("ck_DaySubs");
    destination->BodyLayout()->addWidget(ck_DaySubs);
    auto* dayNote = new QLabel("(the subdirectory is named by the date: YYYYMMDD)", this);
    dayNote->setContentsMargins(20, 0, 0, 0);
    destination->BodyLayout()->addWidget(dayNote);

    BuildLogGroup("SpeedButton6");
    BuildButtonBar();
}

void TMoveJobSettingsWnd::LoadJobSettings(const std::string& jobKeyName) {
    const JobSettings job = ReadJobDialogSettings(FSettings, jobKeyName, JobKind::Move);
    FJobName = job.name;
    setWindowTitle(QString::fromStdString("Move Job: '" + FJobName + "'"));
    LoadSchedule(job);
    ed_SrcDir->setText(QString::fromStdString(job.sourceDir));
    cb_FileExt->setEditText(QString::fromStdString(job.fileFilter));
    ed_DestDir->setText(QString::fromStdString(job.destDir));
    // The stop choice is checked only for WhenTargetExists::Keep.
    SetStopIfExists(job.whenTargetExists == WhenTargetExists::Keep);
    // Only the daily flag is shown, because SaveJobSettings sets both subfolder flags from this
    // one box.
    ck_DaySubs->setChecked(job.subfolders.daily);
    SetLogEnabled(job.logEnabled);
    // Unlike the print job, a switched-off log keeps showing its file.
    ed_Logfile->setText(QString::fromStdString(job.logFile));
}

void TMoveJobSettingsWnd::SetNewJobDefaults() {
    // FJobName comes from SetJobName, which is called before the dialog is shown.
    setWindowTitle(QString::fromStdString("Move Job: '" + FJobName + "'"));
    ScheduleDefaults();
    ed_SrcDir->clear();
    // A new job starts with the all-files filter.
    cb_FileExt->setCurrentIndex(1);
    ed_DestDir->clear();
    SetStopIfExists(true);
    SetLogEnabled(false);
    ed_Logfile->clear();
}

bool TMoveJobSettingsWnd::ChecksPass() {
    // Evaluation stops at the first failing check, so the user sees only one message at a time:
    // first the times, then the source, the destination and the log file, and the other-job check
    // only after all of these pass.
    if (!CheckTimes() || !CheckSourceGiven() || !CheckDestinationGiven() || !CheckLogFile()) return false;
    if (!IsSourceFolderFree(FJobKeyName, Text(ed_SrcDir))) {
        // IsSourceFolderFree shows its own message but does not move the focus, so the focus is
        // placed here.
        FocusField(ed_SrcDir);
        return false;
    }
    return true;
}

void TMoveJobSettingsWnd::SaveJobSettings(const std::string& key, bool isNew) {
    JobSettings job = SharedFieldSettings(JobKind::Move);
    // The edit text is saved as typed, so a filter that matches no list entry is kept.
    job.fileFilter = cb_FileExt->currentText().toStdString();
    // One box for both: a move job's subfolders are always daily ones.
    job.subfolders.create = job.subfolders.daily = ck_DaySubs->isChecked();
    Save(key, isNew, std::move(job));
}
