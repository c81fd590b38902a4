// The texts and hints of every window and dialog of the panel, one table
// per window: each object's name, the text it shows and the hint it gives.

#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include "DialogFixture.h"
#include "PanelHarness.h"
#include "TextTable.h"
#include "dialogs/Caboutwnd.h"
#include "dialogs/Cuserinfownd.h"
#include "dialogs/ExternalViewerWnd.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "dialogs/PrinterConditionsWnd.h"
#include "models/JobInspector.h"

namespace {

using texttable::Row;

// The interval hint is shared by the print job dialog's sbtnInterval and the move job dialog's
// SpeedButton1, and both must match it exactly, \r\n line breaks included, so editing it changes
// what both dialog tests expect.
const char* const kIntervalHint =
    "You can set that the job is running\r\nevery xx minutes,\r\nor xx hours.\r\n\r\nThe job will start only if "
    "you\r\nmark the job as active in the jobs list";
// The daily start hint, compared against both sbtnEveryDay and SpeedButton2 under the same
// exact-match rule.
const char* const kDailyHint =
    "You can set that the job is running\r\nat a specified time.\r\n\r\nThe job will start only if you\r\nmark the "
    "job as active in the jobs list";
// The maintenance hint, expected on both sbtnMaintanance and SpeedButton7, compared character for
// character as written here.
const char* const kMaintenanceHint =
    "Maintenance  Time :\r\nDo not run this Job between 'from:'\n\nand  'to:'-time.\r\nIf the Job is running,\r\nit "
    "will be paused accordingly.";
// The log file hint, expected on both sbtnLogFile and SpeedButton6.
const char* const kLogHint = "Set the logfile where to write all\r\nthe messages for this job.";

// Builds the main window from a fresh harness with nothing stored and checks its fixed texts and
// hints against one table, then the account hint and the bold active statistics tab.
TEST(WindowTexts, MainWindowMenusBannerLinksAndPages) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    // Menu entries keep their & markers in the expected text, so this table also fixes the Alt
    // letter of every menu bar, menu and pop-up entry.
    texttable::Expect(
        window,
        {
            {"TZazeDiriradFrontendWnd", "Quorvex Service Control Panel"},
            {"NxLabel1", "The Quorvexer is not yet installed in the Windows Services manager."},
            {"NxLabel2",
             "You can click on the button on the right in order to install the application in the Windows services"},
            {"btnInstallService", "Install in Services Manager"},
            {"nxUserAccount", "Running Useraccount:", nullptr},
            {"NxLabel9", "Service status is:"},
            {"btnAddNewPrintJob", "Add new Print Job"},
            {"btnAddNewMoveJob", "Add new Move Job"},
            {"btnEditJob", "Edit Parameters"},
            {"btnDeleteJob", "Delete Job", "Please be sure that the service is stopped"},
            {"tabOverview", "Master Logfiles"},
            {"tabJobSettings", "Job settings"},
            {"btnActionOnPrintError", "Set Actions if Printer Errors in Job processing ",
             "Define what happens if an Error occurs while printing a file"},
            {"tabJobStatsToday", "Job statistics Today"},
            {"tabJobStatsYesterday", "Job statistics Yesterday"},
            {"tabJobStatsCurMonth", "Job statistics current Month"},
            {"NxPageControl2", nullptr, "Reset all the counters for current Month and set to '0'"},
            {"btnResetTodayCounter", "   Reset all counters to '0'", "Reset all the counters for Today and set to '0'"},
            {"btnResetYesterdayCounters", "   Reset all counters to '0'",
             "Reset all the counters for Yesterday and set to '0'"},
            {"btnResetLastMonthCounter", "   Reset all counters to '0'"},
            // the menu bar
            {"mnuFile", "&File"},
            {"mm_Exit1", "E&xit"},
            {"mnuView", "&View"},
            {"mm_ViewOverviewwindow1", "&Overview window"},
            {"mnuTools", "&Tools"},
            {"mm_Installasservice1", "&Install as service"},
            {"mm_Removefromservices1", "&Remove from services"},
            {"mm_Configureexternalviewerforlogfiles1", "&Configure external viewer for logfiles"},
            {"mnuJobs", "&Jobs"},
            {"mm_ActivateselectedJob1", "&Activate selected Job"},
            {"mm_DeactivateselectedJob1", "&Deactivate selected Job"},
            {"mm_AddnewPrintJob1", "Add new &Print Job"},
            {"mm_AddnewMoveJob1", "Add new &Move Job"},
            {"mm_EditselectedJob1", "&Edit parameters selected Job"},
            {"mm_RenameJob1", "&Rename Job"},
            {"mm_DeleteJob1", "De&lete Job"},
            {"mnuHelp", "&Help"},
            {"QORZazeDiriradHelp1", "Quorvex &Help"},
            {"About1", "&About"},
            // the pop-up menu of the grid
            {"mp_ActivateselectedJob1", "&Activate selected Job"},
            {"mp_DeactivateselectedJob1", "&Deactivate selected Job"},
            {"mp_AddnewPrintJob1", "Add new &Print Job"},
            {"mp_AddnewMoveJob1", "Add new &Move Job"},
            {"mp_EditselectedJob1", "&Edit parameters selected Job"},
            {"mp_RenameJob1", "&Rename Job"},
            {"mp_DeleteJob1", "De&lete Job", "Please be sure that the service is stopped"},
        });
    // The account whole in the hint, as a narrow window cuts the strip's texts.
    const QString account = window.Strip().UserAccountLabel()->text();
    // The test does not care which account the harness supplies, only that some account text is
    // shown.
    EXPECT_FALSE(account.isEmpty());
    // The caption's hint is its own caption text, one space, then the full account, so the whole
    // name stays readable even when a narrow window cuts the label.
    EXPECT_EQ(window.Strip().findChild<QLabel*>("nxUserAccount")->toolTip(), "Running Useraccount: " + account);
    // The active statistics page's tab is drawn bold: it is wider than the
    // same tab when another page is active.
    QTabBar* tabs = window.Statistics().tabBar();
    // Making page 1 current first gives the width of tab 0 while it is inactive, which is the
    // baseline for the comparison below.
    window.Statistics().setCurrentIndex(1);
    const int inactiveWidth = tabs->tabRect(0).width();
    window.Statistics().setCurrentIndex(0);
    // Only a strictly greater width passes, so a bold face that does not widen the tab's text
    // fails this check.
    EXPECT_GT(tabs->tabRect(0).width(), inactiveWidth);
}

// Checks the grid model's horizontal header on its own, with no window, reading the display,
// tooltip and accessible description roles for each listed column.
TEST(WindowTexts, GridColumnHeaders) {
    // One expected header: a jobcol column index and the text expected for each of the three
    // roles.
    struct Header {
        int column;
        const char* caption;
        const char* hint;
        const char* input;
    };
    // An empty string also passes when the role returns no value at all, because
    // QVariant::toString gives an empty QString for an invalid variant; only kActive expects a
    // non-empty input text.
    const Header headers[] = {
        {jobcol::kIncrement, "", "", ""},
        {jobcol::kActive, "Active", "Is Job activated, or disabled", "Activate or disable the Job"},
        {jobcol::kJobType, "", "Job Type", ""},
        {jobcol::kName, "Name", "", ""},
        {jobcol::kProgress, " Is Running", "Shows if Job is running, or waiting to run", ""},
        {jobcol::kNextRun, "Next run on", "Job is scheduled to run on", ""},
        {jobcol::kSpooler, "Files in spooler", "Count files in Printer spool", ""},
        {jobcol::kSourceFiles, "Files in Source directory", "Count files in Source directory", ""},
        {jobcol::kCreated, "Created date", "Job Creation Date", ""},
        {jobcol::kLastChange, "Last change", "Job last changed Date", ""},
        {jobcol::kPrinterName, "PrinterName", "", ""},
    };
    // A default-constructed model with no jobs is enough, since header data needs no rows.
    const JobGridModel model;
    for (const Header& h : headers) {
        // The lambda captures h by reference, so each call reads the column of the loop's current
        // row.
        const auto header = [&](int role) { return model.headerData(h.column, Qt::Horizontal, role).toString(); };
        EXPECT_EQ(header(Qt::DisplayRole), h.caption) << h.column;
        EXPECT_EQ(header(Qt::ToolTipRole), h.hint) << h.column;
        // The accessible description role is where the column's input hint is expected.
        EXPECT_EQ(header(Qt::AccessibleDescriptionRole), h.input) << h.column;
    }
}

// Inspector items: id, caption, value, hint.
struct ItemRow {
    // Key passed to InspectorData::Item to find the item.
    const char* id;
    // Expected caption, always compared.
    const char* caption;
    // Expected value; nullptr skips the value comparison for that row.
    const char* value;
    // Expected hint, always compared; an empty string expects no hint text.
    const char* hint;
};

// Looks up each row's item by id and compares its caption, its value unless the row gives nullptr,
// and its hint, reporting the id with every failure.
void ExpectItems(const InspectorData& data, const std::vector<ItemRow>& rows) {
    for (const ItemRow& row : rows) {
        const InspectorItem& item = data.Item(row.id);
        EXPECT_EQ(item.caption, row.caption) << row.id;
        // Rows with a nullptr value check only caption and hint.
        if (row.value != nullptr) {
            EXPECT_EQ(item.value, row.value) << row.id;
        }
        EXPECT_EQ(item.hint, row.hint) << row.id;
    }
}

// Builds the overview inspector data straight from the factory, with no window or settings, and
// checks its two section captions and its items.
TEST(WindowTexts, MasterLogfilesPage) {
    const InspectorData overview = jobinspector::MakeOverviewInspector();
    EXPECT_EQ(overview.Section("nxErrorLogSection").caption, "Error log file from all Jobs");
    EXPECT_EQ(overview.Section("nxMasterLogSection").caption, "Master Status log file");
    // The link and open items have empty captions and are checked by the text they show in value,
    // while the two enabled switches leave value unchecked.
    ExpectItems(overview,
                {
                    {"nxCbErrorLog", "Is enabled:", nullptr, ""},
                    {"nxErrorLog", "Error log file:", "", "All Fatal Errors will be written to this Log file"},
                    {"nxErrorLogLink", "", "here", ""},
                    {"nxOpenErrorLog", "", "  Open Error logfile in default editor", ""},
                    {"nxCbMasterLog", "Is enabled", nullptr, ""},
                    {"nxMasterLog", "Master log file:", "", "All datas will be written to this log file"},
                    {"nxMasterLogLink", "", "here", ""},
                    {"nxOpenMasterLog", "", "  Open Master Status logfile in default editor", ""},
                });
    // QStringList comparison is ordered, so the switches must offer YES first and then NO.
    EXPECT_EQ(overview.Item("nxCbErrorLog").choices, QStringList({"YES", "NO"}));
    EXPECT_EQ(overview.Item("nxCbMasterLog").choices, QStringList({"YES", "NO"}));
}

// Builds the job inspector data the same way and checks its section captions by id, then its
// items.
TEST(WindowTexts, JobSettingsPage) {
    const InspectorData nisp = jobinspector::MakeJobInspector();
    // Pairs of section id and expected caption, unpacked with structured bindings in the loop
    // below.
    const std::pair<const char*, const char*> sections[] = {
        {"NxTextItem1", "Scheduled Task"},
        {"nxMaintenance", "Maintenance time (Job will paused)"},
        {"NxTextItem4", "Source files directory"},
        {"nxCorruptedImageSection", "If file can't loaded while error, or is corrupted, move to:"},
        {"nxPrintersSection", "Printer settings"},
        {"NxTextItem10", "Destination directory"},
        {"NxTextItem2", "If files allready exists in Destination directory"},
        {"NxTextItem7", "Log file"},
    };
    // Each mismatch is reported with its section id.
    for (const auto& [id, caption] : sections) EXPECT_EQ(nisp.Section(id).caption, caption) << id;
    // Most rows leave value unchecked; the rows with empty captions (nxCorruptedImageStop,
    // nxStopJob, nxAddDate, nxOpenLogfile) are identified by the text they show in value.
    ExpectItems(nisp, {
                          {"nxIsActivated", "Is Activated", nullptr, "Indicates if this Job is scheduled to run"},
                          {"nxRunsOn", "Run every", nullptr, ""},
                          {"nxMaintenanceFrom", "Begin:", nullptr, ""},
                          {"nxMaintenanceTo", "End:", nullptr, ""},
                          {"nxRxrFiles", "Process RXR files:", nullptr, ""},
                          {"nxSrcDir", "Directory", nullptr, ""},
                          {"nxCorruptedImage", "Error directory:", nullptr, ""},
                          {"nxCorruptedImageStop", "", "Stop Job immediatly", ""},
                          {"nxPrinterName", "Selected printer:", nullptr, ""},
                          {"nxPrinterShare", "Share name", nullptr, ""},
                          {"nxPrinterLoc", "Location", nullptr, ""},
                          {"nxPrinterPort", "Port", nullptr, ""},
                          {"nxPrinterDriver", "Driver name", nullptr, ""},
                          {"nxDestDir", "Directory", nullptr, ""},
                          {"nxCreatSubDirs", "Create subdirectories", nullptr, ""},
                          {"nxMaxFilesInSubdir", "Max files in subdir", nullptr, ""},
                          {"nxSubdirFormat", "New subdir format", nullptr, ""},
                          {"nxStopJob", "", "Stop Job immediatly", ""},
                          {"nxAddDate", "", "Add DateTime prefix to filename (YYYYMMDDHHMMSS_OLD_FILENAME.EXT)", ""},
                          {"nxLogEnabled", "Is enabled", nullptr, ""},
                          {"nxLogFile", "", nullptr, ""},
                          {"nxOpenLogfile", "", "Open logfile", ""},
                      });
}

// Supplies the DialogTest members settings, printers, questions and service, and only groups these
// tests under their own name.
class DialogTexts : public DialogTest {};

// An empty job id opens the dialog for a new job, which is why the table expects btnSave to read
// "Create Job".
TEST_F(DialogTexts, PrintJobDialog) {
    TPrintJobSettingsWnd dialog(settings, "", printers, questions);
    // The name is set before show(), and the title check below expects it inside "Print Job: '…'",
    // so the title must reflect FJobName once the dialog is shown.
    dialog.FJobName = "Faxes";
    dialog.show();
    // Leading spaces in the expected texts, as in " Search for .RXR files" and "       Cancel",
    // are part of what is expected.
    texttable::Expect(
        dialog,
        {
            {"NxHeaderPanel1", "Schedule"},
            {"cb_IntervalArt", "minutes|hours"},
            {"ck_EveryDayAt", " or, Schedule Task, Daily, Start time:"},
            {"ck_PauseJob", " Maintenance time, do not run Job, from:"},
            {"pan_src", "Source Images directory"},
            {"ckRxrFiles", " Search for .RXR files"},
            {"lbSearchRxr", "(Scan and proccess all .RXR files found in the Source directory)"},
            {"lbRxrFiles2", "Move all .RXR files have 'ResultCode <> 0' to Error directory."},
            {"lbShareName", "Not yet defined"},
            {"lbLocation", "Not yet defined"},
            {"lbPort", "Not yet defined"},
            {"lbDriverName", "Not yet defined"},
            {"NxFlipPanel4",
             "Error directory, if found .tiff file is corrupt, or for any reason cant load the .tiff file"},
            {"ckStopCantLoadFile", ""},
            {"lbMoveErrorTiffs1", " Stop Job immediatly, or"},
            {"lbMoveErrorTiffs2", "move the files to this error directory:"},
            {"NxFlipPanel2", "Destination directory, if Images files printed succesfully"},
            {"ck_FexistsStop", " Stop Job immediatly"},
            {"ck_FnameAddPrefix", " Add DateTime prefix to filename ("},
            {"ckCreateSubdirs", "Create subdirectories"},
            {"NxFlipPanel1", "Log files"},
            {"ck_LogEnabled", " Log to file is enabled:"},
            {"btnSave", "Create Job"},
            {"btnCancel", "       Cancel"},
            {"sbtnInterval", nullptr, kIntervalHint},
            {"sbtnEveryDay", nullptr, kDailyHint},
            {"sbtnMaintanance", nullptr, kMaintenanceHint},
            {"sbtnRxrFiles", nullptr,
             "Scan and proccess all .RXR files found in\r\nthe Source directory. If ResultCode is '0'\r\nand all files "
             "exists that are defined,\r\nprint all .tiff files.\r\nAll other that have ResultCode not equal\r\nto "
             "'0', "
             "will be moved to the 'Error directory'\r\ndirectory.\r\nIf found older as one day single .tiff "
             "files,\r\nsend to printer."},
            {"sbtnPrinterInfo", nullptr,
             "Select the printer to print out the\r\n.tiff files, every printer on the system\r\ncan be defined once "
             "in "
             "one printer job.\r\n\r\nPlease note that the account that\r\nis running the service can access\r\nthe "
             "printer defined here"},
            {"sbtnCorrupted", nullptr,
             "If a .tiff file is for any reason\r\ncorrupt, or can't be loaded, you can\r\nspecify that the job stops "
             "immediatly,\r\nor that this files will be moved to\r\nthe directory specified here to check\r\nthem "
             "manually"},
            {"sbtnMoveDir", nullptr,
             "Set the directory where the printed\r\nfiles should be moved.\r\nIf the file allready exists in "
             "this\r\ndirectory, set if the job should be\r\nstopped, or to add a prefix to the\r\nfilename."},
            {"sbtnLogFile", nullptr, kLogHint},
        });
    // With an empty job id, the title carries the name set through FJobName.
    EXPECT_EQ(dialog.windowTitle(), "Print Job: 'Faxes'");
    // Report mode off: the note's label is gray (#808080).
    EXPECT_EQ(dialog.lbSearchRxr->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    // click() toggles the check box and emits its signals, and no events are processed before the
    // next check, so the colour change must happen inside this call.
    dialog.ckRxrFiles->click();
    // Once checked, the note's label is pure blue (#0000FF).
    EXPECT_EQ(dialog.lbSearchRxr->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
}

// Job "0" is stored as a move job (TYP 1) before the dialog opens on it, so the dialog edits an
// existing job: its title carries the stored name and btnSave reads "Save settings".
TEST_F(DialogTexts, MoveJobDialog) {
    AddJob("0", {{"NAME", "Scans"}, {"TYP", "1"}});
    TMoveJobSettingsWnd dialog(settings, "0", questions);
    dialog.show();
    // Unlike the print job dialog, these check box captions start with no leading space.
    texttable::Expect(
        dialog,
        {
            {"NxHeaderPanel1", "Schedule"},
            {"ck_EveryDayAt", "or, Schedule Task, Daily, Start time:"},
            {"ck_PauseJob", "Maintenance time, do not run Job, from:"},
            {"NxFlipPanel3", "Source files directory"},
            {"cb_FileExt", "*.tiff;*.tif;*.jpg;*.jpeg;*.pdf|ALL Files (*.*)"},
            {"NxFlipPanel2", "Destination directory"},
            {"ck_FexistsStop", "Stop Job immediatly"},
            {"ck_FnameAddPrefix", "Add DateTime prefix to filename ("},
            {"ck_DaySubs", "Create every day a subdirectory to move the files in."},
            {"NxFlipPanel1", "Log files"},
            {"ck_LogEnabled", "Log to file is enabled:"},
            {"btnSave", "Save settings"},
            {"btnReload", "Reload settings"},
            {"btnCancel", "       Cancel"},
            {"SpeedButton1", nullptr, kIntervalHint},
            {"SpeedButton2", nullptr, kDailyHint},
            {"SpeedButton7", nullptr, kMaintenanceHint},
            {"SpeedButton3", nullptr,
             "The source directory where to lookup\r\nfor new files.\r\nThe founded files will be moved to\r\nthe "
             "destination directory"},
            {"SpeedButton4", nullptr,
             "You can specify a file filter, so\r\nonly this files that file extension\r\nmatches the file filter will "
             "be\r\nprocessed and moved to the\r\ndestination directory"},
            {"SpeedButton5", nullptr,
             "Set the directory where to move the\r\nfiles from the source directory.\r\nIf the file allready exists "
             "in "
             "this\r\ndirectory, set if the job should be\r\nstopped, or to add a prefix to the\r\nfilename.\r\nAlso "
             "you "
             "can set to create subdirs\r\nevery day to avoid that a very large\r\nnumber of files is copyied to "
             "one\r\nsingle directory."},
            {"SpeedButton6", nullptr, kLogHint},
        });
    // The name in the title comes from the stored NAME of job "0", not from a field set by the
    // test.
    EXPECT_EQ(dialog.windowTitle(), "Move Job: 'Scans'");
}

// The printer conditions dialog takes no settings, and its texts are checked without showing it.
TEST_F(DialogTexts, PrinterConditionsDialog) {
    TActionsOnPrinterErrorsWnd dialog;
    // The row keyed by the dialog's own object name checks its window title.
    texttable::Expect(dialog, {
                                  {"ActionsOnPrinterErrorsWnd", "Job Actions if Printer- or Printer Spooler Errors"},
                                  {"btnReset", "Default settings"},
                                  {"btnCancel", "       Cancel"},
                                  {"btnSave", "Save settings"},
                              });
    // The same eleven captions are expected on both pages, with each object name made of the base
    // name plus the page suffix.
    const std::pair<const char*, const char*> boxes[] = {
        {"ckOffline", "Printer is offline."},
        {"ckNotAvailable", "The printer is not available for printing. "},
        {"ckTonerOut", "The printer is out of toner."},
        {"ckDoorOpen", "The printer door is open."},
        {"ckOutputBin", "The printer's output bin is full. "},
        {"ckPaperJam", "Paper is jammed in the printer."},
        {"ckPaperProblem", "The printer has a paper problem. "},
        {"ckPaused", "The printer is paused."},
        {"ckPaperOut", "The printer is out of paper."},
        {"ckUserInterv", "The printer has an error that requires the user to do something."},
        {"ckPrinterError", "The printer is in an error state."},
    };
    // For example "ckOffline" is expected as "ckOffline1" on the first page and "ckOffline2" on
    // the second, 22 boxes in all.
    for (const char* page : {"1", "2"}) {
        for (const auto& [name, caption] : boxes) {
            // objectName lives until the end of this loop body, so its c_str() stays valid for the
            // Expect call that uses it.
            const std::string objectName = std::string(name) + page;
            texttable::Expect(dialog, {{objectName.c_str(), caption}});
        }
    }
    // ASSERT stops the test before tabText is asked for an index that does not exist.
    ASSERT_EQ(dialog.NxPageControl1->count(), 2);
    // Qt reserves a single & for the mnemonic, so "&&" shows one literal "&" and the tab reads
    // "Abort & deactivate Job".
    EXPECT_EQ(dialog.NxPageControl1->tabText(0), "Abort && deactivate Job");
    EXPECT_EQ(dialog.NxPageControl1->tabText(1), "Abort Job");
}

// The viewer dialog takes only the question fake, and its texts are checked without showing it.
TEST_F(DialogTexts, ViewerDialog) {
    TExternalViewerWnd dialog(questions);
    texttable::Expect(dialog, {
                                  {"ExternalViewerWnd", "Configure logfile viewer"},
                                  {"edEditorButton", "..."},
                                  {"btnInstall", "    OK"},
                                  {"btnAbort", "     Abort"},
                              });
}

// The install form is created with a null parent and checked without showing it.
TEST_F(DialogTexts, InstallForm) {
    TUserInfoWnd form(nullptr, questions, service);
    texttable::Expect(form, {
                                {"TUserInfoWnd", "Service Installation"},
                                {"btnInstall", "    Install"},
                                {"btnAbort", "     Abort"},
                            });
    // The password shows "*" for each character typed.
    EXPECT_EQ(form.edPass->echoMode(), QLineEdit::Password);
    // The mask character comes from the style in use when the test runs, read through
    // SH_LineEdit_PasswordCharacter for this line edit; the int hint is compared with '*'.
    EXPECT_EQ(form.edPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.edPass), '*');
}

// Both versions are set as plain fields before show(), and the table expects them in the labels,
// so the labels are filled by the time the box is shown.
TEST_F(DialogTexts, AboutBox) {
    TAboutWnd about;
    about.FFrontendVersion = "1.0.3.2";
    about.FServiceVersion = "1.0.3.4";
    about.show();
    // The spacing inside "Service version   : " is part of the expected text.
    texttable::Expect(about, {
                                 {"TAboutWnd", "About"},
                                 {"lbTitle", "Quorvex Service Control Panel"},
                                 {"lbFrontendVersion", "Frontend version: 1.0.3.2"},
                                 {"lbServiceVersion", "Service version   : 1.0.3.4"},
                             });
    // Top to bottom: the picture, the contact line, the title, the versions; nothing else.
    QStringList shown;
    // Walks only the box's top-level layout in order, so labels inside nested layouts are not
    // reached and items that are not labels are skipped.
    for (int i = 0; i < about.layout()->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(about.layout()->itemAt(i)->widget())) {
            // An unnamed label is recorded by its text instead of its name.
            shown << (label->objectName().isEmpty() ? label->text() : label->objectName());
        }
    }
    // The list must match exactly, so an added, missing or reordered label fails this check.
    EXPECT_EQ(shown, QStringList({"NxGlyph1", "lbContact", "lbTitle", "lbFrontendVersion", "lbServiceVersion"}));
}

}  // namespace
