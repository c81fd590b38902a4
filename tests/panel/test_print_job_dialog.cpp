// The print-job settings dialog against a real hive: what it loads, the
// defaults of a new job, the checks on Save and what a save writes.

#include <QRegularExpression>
#include <filesystem>
#include <functional>

#include "DialogFixture.h"
#include "Registry.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "models/JobSettingsText.h"

namespace {

// clang-format off
const std::map<std::string, std::string> kStoredJob = {
    {"NAME", "Faxes"}, {"TYP", "0"}, {"ACTIVE", "YES"}, {"CREATED", "01.02.2026 03:04"},
    {"INTERVAL", "12"}, {"INTERVALART", "1"}, {"RUNAT", "06:15:30"}, {"MAINTENANCE", "YES"},
    {"MAINTENANCE_FROM", "22:00:00"}, {"MAINTENANCE_TO", "03:30:00"}, {"IMGDIR", "/srv/fax/in"},
    {"RXRFILES", "YES"}, {"STOP_CORRUPTED_IMG", "NO"}, {"CORRUPTED_IMGS_DIR", "/srv/fax/bad"},
    {"PRINTEDDIR", "/srv/fax/done"}, {"SELPRINTER", "laser2"}, {"ADDPREFIXTOFNAME", "YES"},
    {"CREATESUBDIRS", "YES"}, {"MAXSUBDIRS", "250"}, {"SUBDIRSFORMAT", "%DATE%-%INC_NR%"},
    {"LOGFILEACTIVE", "YES"}, {"LOGFILE", "/var/log/faxes.log"}};
// clang-format on

class PrintJobDialog : public DialogTest {
protected:
    // The fixture's printer list gets two entries, with laser1 as the default that a new job
    // preselects. The later label checks show each entry's order: name, share, location, port and
    // driver.
    void SetUp() override {
        printers.printers = {{"laser1", "L1", "Floor 1", "ipp://l1", "Generic PCL"},
                             {"laser2", "L2", "Floor 2", "ipp://l2", "Generic PS"}};
        printers.defaultName = "laser1";
    }
    // An empty key opens a new job. FJobName is set between construction and show; the new-job
    // test sees it in the window title.
    std::unique_ptr<TPrintJobSettingsWnd> Open(const std::string& key, const std::string& newName = "") {
        auto dialog = std::make_unique<TPrintJobSettingsWnd>(settings, key, printers, questions);
        dialog->FJobName = newName;
        dialog->show();
        return dialog;
    }
    // Both helpers turn a field into a std::string. TimeOf formats with jobtext::TimeText, which
    // gives the hh:mm:ss form used in the expectations.
    static std::string T(const QLineEdit* edit) { return edit->text().toStdString(); }
    static std::string TimeOf(const TimeField* picker) { return jobtext::TimeText(picker->time()); }
};

TEST_F(PrintJobDialog, ANewJobShowsTheDefaultsAndTheCallersSaveWritesThem) {
    auto dialog = Open("", "Night faxes");
    EXPECT_EQ(dialog->windowTitle(), "Print Job: 'Night faxes'");
    EXPECT_EQ(dialog->btnSave->text(), "Create Job");
    // A new job shows no Reload button, and its Save button reads "Create Job".
    EXPECT_TRUE(dialog->btnReload->isHidden());
    EXPECT_EQ(dialog->cbPrinters->currentText(), "laser1");  // the default printer, with its details
    EXPECT_EQ(dialog->lbLocation->text(), "Floor 1");
    // Interval mode is the default, so the daily time is disabled and drawn in the inactive
    // colour, while the interval edit keeps the active one.
    EXPECT_FALSE(dialog->time_EveryDay->isEnabled());
    EXPECT_EQ(dialog->time_EveryDay->palette().color(QPalette::Base), jobdialog::InactiveFieldColour());
    EXPECT_EQ(dialog->ed_Interval->palette().color(QPalette::Base), jobdialog::ActiveFieldColour());
    EXPECT_FALSE(dialog->ed_Logfile->isEnabled());
    // Of the two error-folder labels, lbMoveErrorTiffs2 starts enabled. Clicking
    // ckStopCantLoadFile swaps the two, as a later test shows.
    EXPECT_TRUE(dialog->lbMoveErrorTiffs2->isEnabled());
    EXPECT_FALSE(dialog->lbMoveErrorTiffs1->isEnabled());

    // Source and destination alone are not enough: unreadable files need the error folder.
    dialog->ed_SrcDir->setText("/srv/in");
    dialog->ed_DestDir->setText("/srv/out");
    // With the error folder still empty, the first Save shows exactly one message and leaves
    // FResult at -1.
    dialog->btnSaveClick();
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_EQ(questions.Messages()[0].text,
              "You don't have specified a Error directory\r\nwhere to move the error .tiff files.");
    EXPECT_EQ(dialog->FResult, -1);
    // Once the error folder is filled, Save sets FResult to 1, yet CountJobs still finds no job.
    dialog->ed_CorruptedTiffsDir->setText("/srv/bad");
    dialog->btnSaveClick();
    EXPECT_EQ(dialog->FResult, 1);
    settings.CountJobs();
    EXPECT_EQ(settings.FJobCount, 0) << "a new job is written by its caller, not by the dialog";

    // The caller creates the key and saves.
    ASSERT_TRUE(settings.CreateJob("4"));
    dialog->FJobKeyName = "4";
    dialog->SaveJobSettings("4", true);
    // clang-format off
    const std::map<std::string, std::string> expected = {
        {"ACTIVE", "0"}, {"NAME", "Night faxes"}, {"TYP", "0"}, {"INTERVAL", "5"}, {"INTERVALART", "0"},
        {"RUNAT", ""}, {"MAINTENANCE", "NO"}, {"MAINTENANCE_FROM", "01:00:00"}, {"MAINTENANCE_TO", "02:00:00"},
        {"IMGDIR", "/srv/in"}, {"RXRFILES", "NO"}, {"STOP_CORRUPTED_IMG", "NO"}, {"CORRUPTED_IMGS_DIR", "/srv/bad"},
        {"PRINTEDDIR", "/srv/out"}, {"SELPRINTER", "laser1"}, {"ADDPREFIXTOFNAME", "NO"}, {"CREATESUBDIRS", "NO"},
        {"MAXSUBDIRS", "0"}, {"SUBDIRSFORMAT", "printed-%DATE%-%TIME%-%INC_NR%"}, {"LOGFILEACTIVE", "NO"},
        {"LOGFILE", ""}};
    // clang-format on
    for (const auto& [name, value] : expected) EXPECT_EQ(Job("4", name), value) << name;
    // On this first save CREATED equals LASTCHANGE, and FLastChange holds the same text in
    // dd.mm.yyyy hh:mm form.
    EXPECT_EQ(dialog->FLastChange, Job("4", "LASTCHANGE"));
    EXPECT_EQ(Job("4", "CREATED"), Job("4", "LASTCHANGE"));
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")
                    .match(QString::fromStdString(dialog->FLastChange))
                    .hasMatch())
        << dialog->FLastChange;
}

TEST_F(PrintJobDialog, AStoredJobLoadsChangesAndSavesValueByValue) {
    AddJob("3", kStoredJob);
    auto dialog = Open("3");
    EXPECT_EQ(dialog->windowTitle(), "Print Job: 'Faxes'");
    // Pairs of shown and wanted text. For example, INTERVALART "1" shows as "hours", and the arrow
    // control's Max then becomes 24. laser2's share, port and driver fill the detail labels.
    const std::vector<std::pair<std::string, std::string>> shown = {
        {T(dialog->ed_Interval), "12"},
        {dialog->cb_IntervalArt->currentText().toStdString(), "hours"},
        {std::to_string(dialog->UpDown->Max()), "24"},
        {TimeOf(dialog->time_EveryDay), "06:15:30"},
        {TimeOf(dialog->time_pauseJobFrom), "22:00:00"},
        {TimeOf(dialog->time_pauseJobTo), "03:30:00"},
        {T(dialog->ed_SrcDir), "/srv/fax/in"},
        {T(dialog->ed_CorruptedTiffsDir), "/srv/fax/bad"},
        {T(dialog->ed_DestDir), "/srv/fax/done"},
        {dialog->cbPrinters->currentText().toStdString(), "laser2"},
        {dialog->lbShareName->text().toStdString(), "L2"},
        {dialog->lbPort->text().toStdString(), "ipp://l2"},
        {dialog->lbDriverName->text().toStdString(), "Generic PS"},
        {T(dialog->edMaxFilesInSubdir), "250"},
        {T(dialog->edNewSubDirFormat), "%DATE%-%INC_NR%"},
        {T(dialog->ed_Logfile), "/var/log/faxes.log"}};
    for (const auto& [actual, wanted] : shown) EXPECT_EQ(actual, wanted);
    EXPECT_TRUE(dialog->ck_EveryDayAt->isChecked());
    // A stored RUNAT switches ck_EveryDayAt on, which disables the interval edit.
    EXPECT_FALSE(dialog->ed_Interval->isEnabled());
    EXPECT_TRUE(dialog->ck_PauseJob->isChecked());
    EXPECT_TRUE(dialog->ckRxrFiles->isChecked());
    // isVisibleTo asks whether the label would show with the dialog shown, so it does not depend
    // on the window being on screen.
    EXPECT_TRUE(dialog->lbRxrFiles2->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->ckStopCantLoadFile->isChecked());
    EXPECT_TRUE(dialog->ck_FnameAddPrefix->isChecked());
    // The prefix and stop boxes are exclusive, so ADDPREFIXTOFNAME "YES" leaves the stop box off.
    EXPECT_FALSE(dialog->ck_FexistsStop->isChecked());
    EXPECT_TRUE(dialog->ckCreateSubdirs->isChecked());
    EXPECT_TRUE(dialog->ck_LogEnabled->isChecked());

    // Change, then save through the dialog's own button.
    dialog->ck_EveryDayAt->setChecked(false);
    dialog->ed_Interval->setText("7");
    dialog->cb_IntervalArt->setCurrentIndex(0);
    dialog->time_pauseJobFrom->setTime(QTime(23, 5, 9));
    dialog->ck_FexistsStop->setChecked(true);
    dialog->ckCreateSubdirs->setChecked(false);
    dialog->edMaxFilesInSubdir->setText("abc");  // written as typed
    dialog->cbPrinters->setCurrentIndex(0);
    // click, unlike setChecked, also emits clicked. It turns report mode off, so RXRFILES is saved
    // as "NO".
    dialog->ckRxrFiles->click();
    dialog->btnSaveClick();
    // gtest streams the message only when the assertion fails, so Messages()[0] is read only when
    // a message exists.
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;
    EXPECT_EQ(dialog->FResult, 1);
    // clang-format off
    const std::map<std::string, std::string> expected = {
        {"ACTIVE", "0"}, {"NAME", "Faxes"}, {"TYP", "0"}, {"CREATED", "01.02.2026 03:04"}, {"INTERVAL", "7"},
        {"INTERVALART", "0"}, {"RUNAT", ""}, {"MAINTENANCE", "YES"}, {"MAINTENANCE_FROM", "23:05:09"},
        {"MAINTENANCE_TO", "03:30:00"}, {"RXRFILES", "NO"}, {"STOP_CORRUPTED_IMG", "NO"},
        {"SELPRINTER", "laser1"}, {"ADDPREFIXTOFNAME", "NO"}, {"CREATESUBDIRS", "NO"}, {"MAXSUBDIRS", "abc"},
        {"SUBDIRSFORMAT", "%DATE%-%INC_NR%"}, {"LOGFILEACTIVE", "YES"}, {"LOGFILE", "/var/log/faxes.log"}};
    // clang-format on
    for (const auto& [name, value] : expected) EXPECT_EQ(Job("3", name), value) << name;
    // LASTCHANGE is written with the same text the dialog keeps in FLastChange.
    EXPECT_EQ(Job("3", "LASTCHANGE"), dialog->FLastChange);
}

// The interval is stored padded to two characters by its mask: "5" becomes "5 ", an empty field "
// ", "0" becomes "0 ", and "30" stays as typed.
TEST_F(PrintJobDialog, TheIntervalIsStoredAsTheTwoPositionMaskGivesIt) {
    AddJob("0", kStoredJob);
    for (const auto& [typed, stored] :
         std::vector<std::pair<std::string, std::string>>{{"5", "5 "}, {"", "  "}, {"30", "30"}, {"0", "0 "}}) {
        auto dialog = Open("0");
        dialog->ed_Interval->setText(QString::fromStdString(typed));
        // SaveJobSettings is called directly with false, so the Save button's checks do not run
        // and even an empty or zero interval is written.
        dialog->SaveJobSettings("0", false);
        // The store trims what it reads; the registry layer shows what is stored.
        TRegistry raw(folder / "registry.db");
        // OpenKey with false opens the job's key under FBaseKey, joined with a backslash.
        ASSERT_TRUE(raw.OpenKey(settings.FBaseKey + "\\0", false));
        EXPECT_EQ(raw.ReadString("INTERVAL"), stored) << "typed '" << typed << "'";
    }
}

// One fallback case: a trace name, the values stored for job 1, and a check run on the opened
// dialog.
struct OddValue {
    std::string name;
    std::map<std::string, std::string> values;
    std::function<void(TPrintJobSettingsWnd&)> check;
};

TEST_F(PrintJobDialog, OddStoredValuesLoadByTheirFallbacks) {
    using D = TPrintJobSettingsWnd;
    const auto time = [](const TimeField* picker) { return jobtext::TimeText(picker->time()); };
    // Traced fallbacks: an INTERVAL that is not a number, or is empty, shows 5, and "9 " shows 9.
    // An unknown INTERVALART selects minutes. A RUNAT of the wrong length, or out of range, shows
    // 01:00:00. A non-numeric hour becomes 1 and keeps the stored minutes, giving 01:30:00.
    const std::vector<OddValue> cases = {
        {"INTERVAL no number", {{"INTERVAL", "x7"}}, [](D& d) { EXPECT_EQ(d.ed_Interval->text(), "5"); }},
        {"INTERVAL empty", {{"INTERVAL", ""}}, [](D& d) { EXPECT_EQ(d.ed_Interval->text(), "5"); }},
        {"INTERVAL with the mask's blank", {{"INTERVAL", "9 "}}, [](D& d) { EXPECT_EQ(d.ed_Interval->text(), "9"); }},
        {"INTERVALART unknown",
         {{"INTERVALART", "7"}},
         [](D& d) {
             // Index 0 is the minutes unit, whose arrows stop at 60.
             EXPECT_EQ(d.cb_IntervalArt->currentIndex(), 0);
             EXPECT_EQ(d.UpDown->Max(), 60);
         }},
        {"RUNAT of seven characters",
         {{"RUNAT", "7:30:00"}},
         [&](D& d) {
             // A seven-character RUNAT still switches daily mode on; only the time falls back.
             EXPECT_TRUE(d.ck_EveryDayAt->isChecked());
             EXPECT_EQ(time(d.time_EveryDay), "01:00:00");
         }},
        {"RUNAT full", {{"RUNAT", "07:30:00"}}, [&](D& d) { EXPECT_EQ(time(d.time_EveryDay), "07:30:00"); }},
        {"RUNAT hour no number", {{"RUNAT", "ab:30:00"}}, [&](D& d) { EXPECT_EQ(time(d.time_EveryDay), "01:30:00"); }},
        {"RUNAT out of range", {{"RUNAT", "25:61:00"}}, [&](D& d) { EXPECT_EQ(time(d.time_EveryDay), "01:00:00"); }},
        {"MAINTENANCE not YES",
         {{"MAINTENANCE", "yes"}, {"MAINTENANCE_FROM", "05:00:00"}},
         [&](D& d) {
             // Only the exact text "YES" turns maintenance on. With it off, the stored times are
             // not shown and the defaults 01:00:00 and 02:00:00 appear in disabled fields.
             EXPECT_FALSE(d.ck_PauseJob->isChecked());
             EXPECT_FALSE(d.time_pauseJobFrom->isEnabled());
             EXPECT_EQ(time(d.time_pauseJobFrom), "01:00:00");
             EXPECT_EQ(time(d.time_pauseJobTo), "02:00:00");
         }},
        {"MAINTENANCE times too short",
         {{"MAINTENANCE", "YES"}, {"MAINTENANCE_FROM", "5:00"}, {"MAINTENANCE_TO", ""}},
         [&](D& d) {
             EXPECT_EQ(time(d.time_pauseJobFrom), "01:00:00");
             EXPECT_EQ(time(d.time_pauseJobTo), "02:00:00");
         }},
        {"MAXSUBDIRS -1", {{"MAXSUBDIRS", "-1"}}, [](D& d) { EXPECT_EQ(d.edMaxFilesInSubdir->text(), "900"); }},
        {"MAXSUBDIRS no number",
         {{"MAXSUBDIRS", "many"}},
         [](D& d) { EXPECT_EQ(d.edMaxFilesInSubdir->text(), "900"); }},
        {"MAXSUBDIRS empty", {{"MAXSUBDIRS", ""}}, [](D& d) { EXPECT_EQ(d.edMaxFilesInSubdir->text(), "900"); }},
        {"MAXSUBDIRS 0", {{"MAXSUBDIRS", "0"}}, [](D& d) { EXPECT_EQ(d.edMaxFilesInSubdir->text(), "0"); }},
        {"SUBDIRSFORMAT empty",
         {{"SUBDIRSFORMAT", ""}},
         [](D& d) { EXPECT_EQ(d.edNewSubDirFormat->text(), "printed-%DATE%-%TIME%-%INC_NR%"); }},
        {"STOP_CORRUPTED_IMG missing", {}, [](D& d) { EXPECT_TRUE(d.ckStopCantLoadFile->isChecked()); }},
        {"ADDPREFIXTOFNAME missing",
         {},
         [](D& d) {
             // A missing ADDPREFIXTOFNAME turns the prefix box on and leaves the stop box off.
             EXPECT_TRUE(d.ck_FnameAddPrefix->isChecked());
             EXPECT_FALSE(d.ck_FexistsStop->isChecked());
         }},
        {"LOGFILEACTIVE NO with a stored LOGFILE",
         {{"LOGFILEACTIVE", "NO"}, {"LOGFILE", "/var/log/old.log"}},
         [](D& d) {
             // With logging off, a stored LOGFILE is not shown and the field is disabled.
             EXPECT_EQ(d.ed_Logfile->text(), "");
             EXPECT_FALSE(d.ed_Logfile->isEnabled());
         }},
    };
    // Each case deletes job 1 and adds it again, so values from the previous case do not remain.
    for (const OddValue& odd : cases) {
        SCOPED_TRACE(odd.name);
        settings.DeleteJob("1");
        AddJob("1", odd.values);
        auto dialog = Open("1");
        odd.check(*dialog);
    }
    // The log switched off writes its file name away on the next save.
    settings.DeleteJob("1");
    // IMGDIR and PRINTEDDIR are given so the Save passes the folder checks.
    AddJob("1", {{"LOGFILEACTIVE", "NO"}, {"LOGFILE", "/var/log/old.log"}, {"IMGDIR", "/a"}, {"PRINTEDDIR", "/b"}});
    auto dialog = Open("1");
    dialog->btnSaveClick();
    EXPECT_EQ(dialog->FResult, 1);
    // The save writes LOGFILE as empty, and writes the 900 fallback shown for the missing
    // MAXSUBDIRS.
    EXPECT_EQ(Job("1", "LOGFILE"), "");
    EXPECT_EQ(Job("1", "MAXSUBDIRS"), "900");
}

// A Save stores what the time fields show: a stored time they cannot
// show is named, with what shows instead, in one box when the job loads.
TEST_F(PrintJobDialog, AStoredTimeTheDialogCannotShowIsNamedWithWhatItShowsInstead) {
    // Each text in said must appear in the single box shown on load. An empty list means no box
    // appears at all.
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        std::vector<std::string> said;  // nothing: no box
    };
    const Case cases[] = {
        {"daily time out of range",
         {{"RUNAT", "25:61:00"}},
         {"daily start time '25:61:00' is not a time of day", "shows 01:00:00 instead"}},
        {"daily hour no number", {{"RUNAT", "ab:30:00"}}, {"'ab:30:00'", "shows 01:30:00 instead"}},
        {"maintenance times",
         {{"MAINTENANCE", "YES"}, {"MAINTENANCE_FROM", "5:00"}, {"MAINTENANCE_TO", "24:00:00"}},
         {"maintenance begin '5:00'", "shows 01:00:00", "maintenance end '24:00:00'", "shows 02:00:00"}},
        {"times of day",
         {{"RUNAT", "07:30:00"},
          {"MAINTENANCE", "YES"},
          {"MAINTENANCE_FROM", "12:00:00"},
          {"MAINTENANCE_TO", "12:30:00"}},
         {}},
        {"maintenance off", {{"MAINTENANCE", "NO"}, {"MAINTENANCE_FROM", "99:99:99"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.DeleteJob("1");
        AddJob("1", c.values);
        // asked is cleared before each Open, so only this load's messages are counted.
        questions.asked.clear();
        auto dialog = Open("1");
        const auto messages = questions.Messages();
        if (c.said.empty()) {
            EXPECT_TRUE(messages.empty()) << messages[0].text;
            continue;
        }
        // Two bad times, as in the maintenance case, still give exactly one box, captioned
        // "Warning".
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "Warning");
        for (const std::string& part : c.said)
            EXPECT_NE(messages[0].text.find(part), std::string::npos) << messages[0].text;
    }
}

// Texts the settings type reads as numbers ("+7" as 7, "00" as minutes)
// reach the dialog as stored: it shows them, saves them back unchanged and
// keeps its own choice of unit for a unit text other than "0" or "1".
TEST_F(PrintJobDialog, StoredTextsThatReadAsNumbersComeBackUnchanged) {
    // "+7" and "007" are shown and saved exactly as stored, not turned into 7.
    for (const char* maxFiles : {"+7", "007", "12"}) {
        SCOPED_TRACE(maxFiles);
        settings.DeleteJob("1");
        AddJob("1", {{"MAXSUBDIRS", maxFiles}, {"IMGDIR", "/a"}, {"PRINTEDDIR", "/b"}});
        auto dialog = Open("1");
        EXPECT_EQ(T(dialog->edMaxFilesInSubdir), maxFiles);
        dialog->btnSaveClick();
        EXPECT_EQ(dialog->FResult, 1);
        EXPECT_EQ(Job("1", "MAXSUBDIRS"), maxFiles);
    }
    // Both "00" and "0" load as index 0. After the user picks index 1 and reloads, "00" keeps 1
    // while "0" goes back to 0.
    for (const auto& [unit, shownAfterReload] : std::vector<std::pair<std::string, int>>{{"00", 1}, {"0", 0}}) {
        SCOPED_TRACE(unit);
        settings.DeleteJob("1");
        AddJob("1", {{"INTERVALART", unit}});
        auto dialog = Open("1");
        EXPECT_EQ(dialog->cb_IntervalArt->currentIndex(), 0);
        dialog->cb_IntervalArt->setCurrentIndex(1);
        // btnReloadClick reads the stored job again into the fields.
        dialog->btnReloadClick();
        EXPECT_EQ(dialog->cb_IntervalArt->currentIndex(), shownAfterReload);
    }
}

// One Save check: an edit applied to freshly loaded job 0, the expected message ("" means the Save
// must pass), the object name expected to hold focus afterwards, and the box caption, which
// defaults to "Information".
struct SaveCheck {
    std::string name;
    std::function<void(TPrintJobSettingsWnd&)> edit;
    std::string message;  // "" when the save passes
    std::string focus;
    std::string caption = "Information";
};

TEST_F(PrintJobDialog, EveryCheckOnSaveShowsItsMessageAndFocusesItsField) {
    const std::string logs = folder / "logs";
    std::filesystem::create_directories(logs);
    AddJob("0", kStoredJob);
    // Job 5 is a move job (TYP 1) whose source folder job 0 may not share. Job 6 is another print
    // job on laser1, so picking index 0 (laser1) for job 0 clashes with it.
    AddJob("5", {{"NAME", "Mover"}, {"TYP", "1"}, {"IMGDIR", "/srv/move/in"}});
    AddJob("6", {{"NAME", "Other printer job"}, {"TYP", "0"}, {"IMGDIR", "/srv/x"}, {"SELPRINTER", "laser1"}});
    const std::vector<SaveCheck> cases = {
        {"no source", [](auto& d) { d.ed_SrcDir->clear(); },
         "You don't have specified a Source directory\r\nwhere to search for .tiff files.", "ed_SrcDir"},
        {"report mode without error folder", [](auto& d) { d.ed_CorruptedTiffsDir->clear(); },
         "You don't have specified a Error directory\r\nwhere to move the .RXR that have\r\nResultCode <> 0.",
         "ed_CorruptedTiffsDir"},
        {"report mode without error folder, stop box on",
         [](auto& d) {
             // The stored job has report mode on (RXRFILES YES), so the error folder is required
             // whether or not the stop box is on.
             d.ed_CorruptedTiffsDir->clear();
             d.ckStopCantLoadFile->setChecked(true);
         },
         "You don't have specified a Error directory\r\nwhere to move the .RXR that have\r\nResultCode <> 0.",
         "ed_CorruptedTiffsDir"},
        {"unreadable files moved without error folder",
         [](auto& d) {
             // Clicking report mode off first turns the missing-folder message into the one about
             // error .tiff files.
             d.ckRxrFiles->click();
             d.ed_CorruptedTiffsDir->clear();
         },
         "You don't have specified a Error directory\r\nwhere to move the error .tiff files.", "ed_CorruptedTiffsDir"},
        {"no destination", [](auto& d) { d.ed_DestDir->clear(); },
         "You don't have specified a destination directory\r\nwhere to move the printed .tiff files.", "ed_DestDir"},
        {"log in a missing folder",
         [&](auto& d) { d.ed_Logfile->setText(QString::fromStdString(logs + "/no/job.log")); },
         "You don't have specified a valid logfile\r\nsave function is aborted", "ed_Logfile"},
        {"log as a bare name: leaving the field adds .log, the folder part is empty",
         [](auto& d) {
             // Focus moves into ed_Logfile and out again, so leaving it adds .log. "joblog.log"
             // has no folder part, so the log check fails.
             d.ed_Logfile->setFocus();
             d.ed_Logfile->setText("joblog");
             d.ed_SrcDir->setFocus();
             EXPECT_EQ(d.ed_Logfile->text(), "joblog.log");
         },
         "You don't have specified a valid logfile\r\nsave function is aborted", "ed_Logfile"},
        {"source of a move job", [](auto& d) { d.ed_SrcDir->setText("/srv/move/in"); },
         "The Source directory is allready in use in Job\r\n'Mover'\r\nplease select a different Source directory",
         "ed_SrcDir", "ERROR!"},
        {"printer of another print job", [](auto& d) { d.cbPrinters->setCurrentIndex(0); },
         "The Printer is allready in defined in Job\r\n'Other printer job'\r\nplease select a different Printer",
         "cbPrinters", "ERROR!"},
        {"no printer chosen", [](auto& d) { d.cbPrinters->setCurrentIndex(-1); },
         "You don't have specified a Printer\r\nwhere to print the .tiff files.", "cbPrinters"},
        // These pass.
        {"stop on unreadable files needs no error folder without report mode",
         [](auto& d) {
             // With report mode off and stopping on unreadable files, no error folder is needed.
             d.ckRxrFiles->click();
             d.ckStopCantLoadFile->setChecked(true);
             d.ed_CorruptedTiffsDir->clear();
         },
         "", ""},
        {"log on with an empty field", [](auto& d) { d.ed_Logfile->clear(); }, "", ""},
        {"a source differing in case or by a trailing slash", [](auto& d) { d.ed_SrcDir->setText("/srv/Move/in/"); },
         "", ""},
        {"maintenance window across midnight, equal times",
         [](auto& d) {
             // Equal begin and end times for the maintenance window pass.
             d.time_pauseJobFrom->setTime(QTime(4, 0));
             d.time_pauseJobTo->setTime(QTime(4, 0));
         },
         "", ""},
        {"unchanged settings: the own job is no conflict", [](auto&) {}, "", ""},
    };
    for (const SaveCheck& check : cases) {
        SCOPED_TRACE(check.name);
        // Each case restores job 0 from kStoredJob. Its ACTIVE "YES" marks that nothing was
        // written, because a passing Save writes "0".
        settings.DeleteJob("0");
        AddJob("0", kStoredJob);
        questions.asked.clear();
        TPrintJobSettingsWnd dialog(settings, "0", printers, questions);
        Activate(dialog);
        check.edit(dialog);
        // Save gets focus before the click, so the focus check afterwards shows where the failed
        // check moved it.
        dialog.btnSave->setFocus();
        dialog.btnSaveClick();
        if (check.message.empty()) {
            EXPECT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;
            EXPECT_EQ(dialog.FResult, 1);
            EXPECT_EQ(Job("0", "ACTIVE"), "0");
            continue;
        }
        ASSERT_EQ(questions.Messages().size(), 1u);
        EXPECT_EQ(questions.Messages()[0].text, check.message);
        EXPECT_EQ(questions.Messages()[0].caption, check.caption);
        // "ERROR!" boxes carry no icon flag, and "Information" boxes carry MB_ICONINFORMATION;
        // both use MB_OK.
        const unsigned icon = check.caption == "ERROR!" ? 0u : mb::MB_ICONINFORMATION;
        EXPECT_EQ(questions.Messages()[0].flags, mb::MB_OK | icon);
        EXPECT_EQ(FocusName().toStdString(), check.focus);
        EXPECT_EQ(dialog.FResult, -1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Job("0", "ACTIVE"), "YES") << "nothing is written";
    }
}

TEST_F(PrintJobDialog, FieldsFollowTheirSwitches) {
    AddJob("0", kStoredJob);
    auto dialog = Open("0");
    // Hours cap the interval at 24; minutes leave it.
    dialog->ck_EveryDayAt->setChecked(false);
    dialog->cb_IntervalArt->setCurrentIndex(0);
    dialog->ed_Interval->setText("30");
    // activated is emitted directly, as a user's choice would emit it, to run the unit handler.
    // Hours cap 30 at 24. Going back to minutes keeps 24 but raises Max to 60.
    dialog->cb_IntervalArt->activated(1);
    EXPECT_EQ(dialog->ed_Interval->text(), "24");
    EXPECT_EQ(dialog->UpDown->Max(), 24);
    dialog->cb_IntervalArt->activated(0);
    EXPECT_EQ(dialog->ed_Interval->text(), "24");
    EXPECT_EQ(dialog->UpDown->Max(), 60);
    // At 60 StepUp stays at 60, and at 1 StepDown stays at 1, so the arrows keep the value within
    // 1..Max.
    dialog->ed_Interval->setText("60");
    dialog->UpDown->StepUp();
    EXPECT_EQ(dialog->ed_Interval->text(), "60");
    dialog->ed_Interval->setText("1");
    dialog->UpDown->StepDown();
    EXPECT_EQ(dialog->ed_Interval->text(), "1");

    // Daily mode disables the interval and the unit, greys the unit's background and enables the
    // time field.
    dialog->ck_EveryDayAt->setChecked(true);
    EXPECT_FALSE(dialog->ed_Interval->isEnabled());
    EXPECT_FALSE(dialog->cb_IntervalArt->isEnabled());
    EXPECT_EQ(dialog->cb_IntervalArt->palette().color(QPalette::Base), jobdialog::InactiveFieldColour());
    EXPECT_TRUE(dialog->time_EveryDay->isEnabled());
    dialog->ck_PauseJob->setChecked(false);
    EXPECT_FALSE(dialog->time_pauseJobTo->isEnabled());
    dialog->ckCreateSubdirs->setChecked(false);
    EXPECT_FALSE(dialog->edNewSubDirFormat->isEnabled());
    dialog->ck_LogEnabled->setChecked(false);
    EXPECT_FALSE(dialog->ed_Logfile->isEnabled());
    EXPECT_EQ(dialog->ed_Logfile->palette().color(QPalette::Base), jobdialog::InactiveFieldColour());

    // Exactly one of the existing-file boxes is on, whichever is clicked.
    for (QCheckBox* box : {dialog->ck_FexistsStop, dialog->ck_FnameAddPrefix, dialog->ck_FnameAddPrefix}) {
        box->click();
        EXPECT_NE(dialog->ck_FexistsStop->isChecked(), dialog->ck_FnameAddPrefix->isChecked());
    }
    // Clicking the stop box swaps which error-folder label is enabled.
    dialog->ckStopCantLoadFile->click();
    EXPECT_TRUE(dialog->lbMoveErrorTiffs1->isEnabled());
    EXPECT_FALSE(dialog->lbMoveErrorTiffs2->isEnabled());
    // Turning report mode off hides lbRxrFiles2 and greys lbSearchRxr's text to (128, 128, 128).
    dialog->ckRxrFiles->click();
    EXPECT_FALSE(dialog->lbRxrFiles2->isVisibleTo(dialog.get()));
    EXPECT_EQ(dialog->lbSearchRxr->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));

    // Groups collapse and the dialog's height follows: with all of them
    // collapsed it is lower than the screen and needs no scroll bar.
    QApplication::processEvents();
    const int expanded = dialog->height();
    for (CollapsibleGroup* group : dialog->Groups) group->SetExpanded(false);
    QApplication::processEvents();
    EXPECT_LT(dialog->height(), expanded);
    // Collapsing changes only the height; the width stays at kClientWidth.
    EXPECT_EQ(dialog->width(), TJobSettingsWnd::kClientWidth);
}

TEST_F(PrintJobDialog, EscapeCancelAndReloadWriteNothing) {
    AddJob("0", kStoredJob);
    using Close = std::function<void(TPrintJobSettingsWnd&)>;
    // Builds a close action from a field picker: focus the field and send Escape there. Each field
    // kind is tested for Escape closing the dialog.
    const auto escapeIn = [](auto pick) -> Close {
        return [pick](TPrintJobSettingsWnd& d) {
            QWidget* field = pick(d);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Escape);
        };
    };
    const std::vector<std::pair<std::string, Close>> ways = {
        {"escape in an edit", escapeIn([](auto& d) -> QWidget* { return d.ed_SrcDir; })},
        {"escape in a time picker", escapeIn([](auto& d) -> QWidget* { return d.time_pauseJobFrom; })},
        {"escape in the printer list", escapeIn([](auto& d) -> QWidget* { return d.cbPrinters; })},
        {"escape in a check box", escapeIn([](auto& d) -> QWidget* { return d.ckCreateSubdirs; })},
        {"cancel", [](auto& d) { d.btnCancel->click(); }},
        {"close box", [](auto& d) { d.close(); }},
        {"enter does nothing, reload restores",
         [](auto& d) {
             // Return in an edit and Enter in the printer list do not save, so the dialog stays
             // open. Reload then brings back the stored IMGDIR before closing.
             QTest::keyClick(d.ed_SrcDir, Qt::Key_Return);
             QTest::keyClick(d.cbPrinters, Qt::Key_Enter);
             EXPECT_TRUE(d.isVisible());
             d.btnReload->click();
             EXPECT_EQ(d.ed_SrcDir->text(), "/srv/fax/in");
             d.close();
         }},
    };
    // Each way runs on a fresh dialog with IMGDIR edited to /elsewhere. It must close with FResult
    // -1 and leave job 0 as stored.
    for (const auto& [how, close] : ways) {
        SCOPED_TRACE(how);
        TPrintJobSettingsWnd dialog(settings, "0", printers, questions);
        Activate(dialog);
        dialog.ed_SrcDir->setText("/elsewhere");
        close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.FResult, -1);
        EXPECT_EQ(Job("0", "IMGDIR"), "/srv/fax/in");
        EXPECT_EQ(Job("0", "ACTIVE"), "YES");
    }
}

TEST_F(PrintJobDialog, ThePrinterListFollowsTheInstalledPrinters) {
    AddJob("0", {{"NAME", "Gone"}, {"SELPRINTER", "removed-printer"}});
    {
        auto dialog = Open("0");
        // When the stored printer is not installed, the list holds only the two installed
        // printers, nothing is selected, and each detail reads "Not yet defined".
        EXPECT_EQ(dialog->cbPrinters->count(), 2);
        EXPECT_EQ(dialog->cbPrinters->currentIndex(), -1);
        for (QLabel* detail : {dialog->lbShareName, dialog->lbLocation, dialog->lbPort, dialog->lbDriverName}) {
            EXPECT_EQ(detail->text(), "Not yet defined");
        }
        // setCurrentIndex does not emit activated, so activated is emitted by hand to refresh the
        // details.
        dialog->cbPrinters->setCurrentIndex(1);
        dialog->cbPrinters->activated(1);
        EXPECT_EQ(dialog->lbLocation->text(), "Floor 2");
    }
    // With no printers installed, the list holds only the stored name. Activating it clears the
    // details to empty, not to "Not yet defined".
    printers.printers.clear();
    auto dialog = Open("0");
    ASSERT_EQ(dialog->cbPrinters->count(), 1);
    EXPECT_EQ(dialog->cbPrinters->currentText(), "removed-printer");
    EXPECT_EQ(dialog->lbShareName->text(), "Not yet defined");
    dialog->cbPrinters->activated(0);
    for (QLabel* detail : {dialog->lbShareName, dialog->lbLocation, dialog->lbPort, dialog->lbDriverName}) {
        EXPECT_EQ(detail->text(), "");
    }
}

TEST_F(PrintJobDialog, ChosenFoldersAreCreatedOnlyAfterConfirmation) {
    auto dialog = Open("", "New");
    const std::string fresh = folder / "new/deeper";
    // Answered "No": nothing made, the field keeps its text.
    questions.textAnswers = {fresh};
    questions.messageAnswers = {mb::IDNO};
    dialog->ed_DestDir->setText("/before");
    dialog->BrowseFolder(dialog->ed_DestDir);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(dialog->ed_DestDir->text(), "/before");
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_EQ(questions.Messages()[0].flags, mb::MB_YESNO | mb::MB_ICONQUESTION);
    EXPECT_NE(questions.Messages()[0].text.find(fresh), std::string::npos);
    // The chooser was started at the field's current text, "/before".
    EXPECT_EQ(questions.asked[0].startValue, "/before");
    // Answered "Yes": made with its parents.
    questions.textAnswers = {fresh};
    questions.messageAnswers = {mb::IDYES};
    dialog->BrowseFolder(dialog->ed_DestDir);
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    EXPECT_EQ(dialog->ed_DestDir->text().toStdString(), fresh);
    // An existing folder asks nothing.
    questions.asked.clear();
    // An existing folder is taken without any question.
    questions.textAnswers = {folder.Path()};
    dialog->BrowseFolder(dialog->ed_SrcDir);
    EXPECT_TRUE(questions.Messages().empty());
    EXPECT_EQ(dialog->ed_SrcDir->text().toStdString(), folder.Path());
    // A folder that cannot be made (a file is in the way) is said so.
    testsupport::WriteFile(folder / "plainfile", "x");
    questions.asked.clear();
    questions.textAnswers = {folder / "plainfile/sub"};
    questions.messageAnswers = {mb::IDYES};
    // Two messages: the creation question, then an MB_ICONERROR box saying the folder cannot be
    // created. The field keeps its empty text.
    dialog->BrowseFolder(dialog->ed_CorruptedTiffsDir);
    ASSERT_EQ(questions.Messages().size(), 2u);
    EXPECT_EQ(questions.Messages()[1].flags, mb::MB_OK | mb::MB_ICONERROR);
    EXPECT_NE(questions.Messages()[1].text.find("cannot be created"), std::string::npos);
    EXPECT_EQ(dialog->ed_CorruptedTiffsDir->text(), "");
}

TEST_F(PrintJobDialog, AChosenLogFileGetsItsExtensionAndSwitchesTheLogOn) {
    auto dialog = Open("", "New");
    // .log is added only when the last path part has no extension. "/var/log.d/fax" gets it
    // although its folder has a dot, and "/var/log/fax.txt" keeps its own extension.
    for (const auto& [chosen, shown] :
         std::vector<std::pair<std::string, std::string>>{{"/var/log/faxjob", "/var/log/faxjob.log"},
                                                          {"/var/log/fax.txt", "/var/log/fax.txt"},
                                                          {"/var/log.d/fax", "/var/log.d/fax.log"}}) {
        dialog->ck_LogEnabled->setChecked(false);
        questions.textAnswers = {chosen};
        dialog->BrowseLogFile();
        EXPECT_TRUE(dialog->ck_LogEnabled->isChecked());
        EXPECT_TRUE(dialog->ed_Logfile->isEnabled());
        EXPECT_EQ(dialog->ed_Logfile->text().toStdString(), shown);
    }
    // The recorded question's text is the filter handed to the chooser, kLogFileFilter.
    EXPECT_EQ(questions.asked.back().text, jobtext::kLogFileFilter);
    // Cancelled: nothing changes.
    dialog->BrowseLogFile();
    // The field still holds the loop's last path.
    EXPECT_EQ(dialog->ed_Logfile->text(), "/var/log.d/fax.log");
}

TEST_F(PrintJobDialog, OnlyTheValuesADialogShowsOrChecksReportABrokenValue) {
    enum Dialog { Print, Move };
    struct Case {
        const char* where;  // a job's key, or "" for the settings key
        const char* value;  // stored as a number where a text belongs
        Dialog dialog;      // the print dialog edits job 0, the move dialog job 1
        // How many "Invalid data type for '…'" reports are expected while opening, and while
        // saving.
        int reportsOnOpen;
        int reportsOnSave;
    };
    const std::vector<Case> cases = {
        // Values neither the load nor a check reads: never a box.
        {"2", "CREATED", Print, 0, 0},
        {"2", "CREATED", Move, 0, 0},
        {"2", "LASTCHANGE", Print, 0, 0},
        {"2", "INTERVAL", Print, 0, 0},
        {"2", "LOGFILE", Move, 0, 0},
        {"2", "NAME", Print, 0, 0},  // read only of a job found in use
        {"0", "CREATED", Print, 0, 0},
        {"0", "ACTIVE", Print, 0, 0},
        {"1", "TYP", Move, 0, 0},
        {"1", "MAXSUBDIRS", Move, 0, 0},
        {"", "ABORT_PR_ATTR", Print, 0, 0},
        {"", "STOP_JOB_STATUS", Move, 0, 0},
        // A value the load shows: one box, also for one read two ways.
        {"0", "INTERVAL", Print, 1, 0},
        {"0", "MAXSUBDIRS", Print, 1, 0},
        {"1", "FILEFILTER", Move, 1, 0},
        // A value a check compares: one box on saving.
        {"2", "IMGDIR", Print, 0, 1},
        {"2", "IMGDIR", Move, 0, 1},
        {"2", "SELPRINTER", Print, 0, 1},
        {"2", "SELPRINTER", Move, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.value + (c.dialog == Print ? " print" : " move"));
        // Jobs 0, 1 and 2 are rebuilt for every case, so only this case's broken value is present.
        for (const char* key : {"0", "1", "2"}) settings.DeleteJob(key);
        AddJob("0", kStoredJob);
        AddJob("1", {{"NAME", "Mover"}, {"TYP", "1"}, {"IMGDIR", "/move/in"}, {"PRINTEDDIR", "/move/out"}});
        AddJob("2", {{"NAME", "Other"},
                     {"TYP", "0"},
                     {"IMGDIR", "/other/in"},
                     {"SELPRINTER", "laser1"},
                     {"CREATED", "01.01.2026 10:00"}});
        {
            // The raw registry is opened in its own scope, so it is closed before the dialog
            // reads. WriteInteger stores 7 as a number where the settings type expects text.
            TRegistry reg(folder / "registry.db");
            // An empty where means the settings key itself; otherwise the job's subkey is joined
            // with a backslash.
            const std::string key = settings.FBaseKey + (*c.where != '\0' ? std::string("\\") + c.where : "");
            ASSERT_TRUE(reg.OpenKey(key, false));
            reg.WriteInteger(c.value, 7);
        }
        std::vector<std::string> reports;
        // SetErrorReporter is a static hook that collects report texts. It is reset to nullptr
        // afterwards so later tests do not write into this local vector.
        TRegistryDatas2::SetErrorReporter([&reports](const std::string& text) { reports.push_back(text); });
        std::unique_ptr<TJobSettingsWnd> dialog;
        if (c.dialog == Print) {
            dialog = std::make_unique<TPrintJobSettingsWnd>(settings, "0", printers, questions);
        } else {
            dialog = std::make_unique<TMoveJobSettingsWnd>(settings, "1", questions);
        }
        dialog->show();
        // The reports are copied and then cleared, so opening and saving are counted separately.
        const std::vector<std::string> onOpen = reports;
        reports.clear();
        dialog->btnSaveClick();
        const std::vector<std::string> onSave = reports;
        TRegistryDatas2::SetErrorReporter(nullptr);

        const std::string expected = std::string("Invalid data type for '") + c.value + "'";
        EXPECT_EQ(onOpen, std::vector<std::string>(c.reportsOnOpen, expected));
        EXPECT_EQ(onSave, std::vector<std::string>(c.reportsOnSave, expected));
        // A broken value never stops the Save.
        EXPECT_EQ(dialog->FResult, 1);
    }
}

TEST_F(PrintJobDialog, TheLogFieldGetsItsExtensionWhenLeftNotOnEnter) {
    struct Case {
        const char* typed;
        const char* afterEnter;  // Enter does nothing
        const char* afterLeaving;
    };
    const std::vector<Case> cases = {
        {"/var/log/faxjob", "/var/log/faxjob", "/var/log/faxjob.log"},
        {"/var/log/fax.txt", "/var/log/fax.txt", "/var/log/fax.txt"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto dialog = Open("", "New");
        Activate(*dialog);
        dialog->ck_LogEnabled->setChecked(true);
        dialog->ed_Logfile->setFocus();
        QTest::keyClicks(dialog->ed_Logfile, c.typed);
        // Return leaves the text unchanged and the dialog open.
        QTest::keyClick(dialog->ed_Logfile, Qt::Key_Return);
        EXPECT_EQ(T(dialog->ed_Logfile), c.afterEnter);
        EXPECT_TRUE(dialog->isVisible());
        // Leaving after Enter, with the text unchanged since, still adds it.
        QTest::keyClick(dialog->ed_Logfile, Qt::Key_Tab);
        EXPECT_NE(FocusName(), "ed_Logfile");
        EXPECT_EQ(T(dialog->ed_Logfile), c.afterLeaving);
    }
}

}  // namespace

TEST_F(PrintJobDialog, AFailedCheckOpensTheCollapsedGroupOfTheFieldItFocuses) {
    auto dialog = Open("", "New");
    Activate(*dialog);
    dialog->ed_SrcDir->setText("/srv/in");
    dialog->ed_CorruptedTiffsDir->setText("/srv/bad");
    // NxFlipPanel2 is the group that holds ed_DestDir, found by its object name.
    CollapsibleGroup* destination = dialog->findChild<CollapsibleGroup*>("NxFlipPanel2");
    ASSERT_NE(destination, nullptr);
    for (CollapsibleGroup* group : dialog->Groups) group->SetExpanded(false);
    dialog->btnSaveClick();  // no destination folder
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_TRUE(destination->IsExpanded());
    // qWaitFor polls because focus may arrive only after further events, once the group has
    // expanded.
    EXPECT_TRUE(QTest::qWaitFor([] { return FocusName() == "ed_DestDir"; })) << FocusName().toStdString();
    EXPECT_TRUE(dialog->ed_DestDir->isVisible());
    // The field lies in the part of the dialog that shows.
    const QRect field(dialog->ed_DestDir->mapTo(dialog.get(), QPoint(0, 0)), dialog->ed_DestDir->size());
    EXPECT_TRUE(dialog->rect().contains(field));
}

TEST_F(PrintJobDialog, ATypedTimeThatIsNoTimeIsRefused) {
    AddJob("0", kStoredJob);
    auto dialog = Open("0");
    Activate(*dialog);
    for (TimeField* picker : {dialog->time_EveryDay, dialog->time_pauseJobFrom, dialog->time_pauseJobTo}) {
        SCOPED_TRACE(picker->objectName().toStdString());
        questions.asked.clear();
        picker->setFocus();
        picker->selectAll();
        // selectAll and then typing "25:99:00" replaces the field's text. Save refuses it with "is
        // not a time" and focuses that picker.
        QTest::keyClicks(picker, "25:99:00");
        dialog->btnSaveClick();
        EXPECT_EQ(dialog->FResult, -1);
        ASSERT_EQ(questions.Messages().size(), 1u);
        EXPECT_NE(questions.Messages()[0].text.find("is not a time"), std::string::npos)
            << questions.Messages()[0].text;
        EXPECT_EQ(FocusName(), picker->objectName());
        // A valid time is set before the next picker, so each round has exactly one bad field.
        picker->setTime(QTime(4, 5, 6));
    }
    // None of the three refusals wrote anything. The final Save then writes 04:05:06 to both RUNAT
    // and MAINTENANCE_FROM.
    EXPECT_EQ(Job("0", "RUNAT"), "06:15:30") << "nothing was written";
    dialog->btnSaveClick();
    EXPECT_EQ(dialog->FResult, 1);
    EXPECT_EQ(Job("0", "RUNAT"), "04:05:06");
    EXPECT_EQ(Job("0", "MAINTENANCE_FROM"), "04:05:06");
}

TEST_F(PrintJobDialog, ASourceFolderInUseIsFoundWhateverItsSpelling) {
    const std::string shared = folder / "in";
    std::filesystem::create_directories(shared);
    AddJob("0", {{"NAME", "First"}, {"TYP", "1"}, {"IMGDIR", shared}});
    // A trailing slash, a double slash, ".." and "." all resolve to the folder that job 0 already
    // uses.
    const std::vector<std::string> spellings = {shared, shared + "/", shared + "//", folder / "in/../in",
                                                folder / "./in"};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        questions.asked.clear();
        auto dialog = Open("", "Second");
        // An empty key checks as a new job. The clash returns false and shows one box naming job
        // "First".
        EXPECT_FALSE(dialog->IsSourceFolderFree("", spelling));
        ASSERT_EQ(questions.Messages().size(), 1u);
        EXPECT_EQ(questions.Messages()[0].text,
                  "The Source directory is allready in use in Job\r\n'First'\r\nplease select a different Source "
                  "directory");
    }
    // Other folders, also one whose name only starts the same, are free.
    auto dialog = Open("", "Second");
    // "in2" shares only the name's start, "In" differs only in case, and the parent folder
    // differs; all three are free.
    for (const std::string& other : {folder / "in2", folder / "In", folder.Path()}) {
        EXPECT_TRUE(dialog->IsSourceFolderFree("", other)) << other;
    }
}

TEST_F(PrintJobDialog, TheIntervalTakesNoZeroTypedAnyMoreThanItsArrowsGiveOne) {
    auto dialog = Open("", "New");
    Activate(*dialog);
    for (const char* typed : {"0", "00"}) {
        dialog->ed_Interval->clear();
        dialog->ed_Interval->setFocus();
        // Typing "0" or "00" leaves the field empty, so a zero is refused, while "10" is taken
        // because its first digit is 1.
        QTest::keyClicks(dialog->ed_Interval, typed);
        EXPECT_EQ(dialog->ed_Interval->text(), "") << typed;
    }
    QTest::keyClicks(dialog->ed_Interval, "10");
    EXPECT_EQ(dialog->ed_Interval->text(), "10");
    // At 1, StepDown keeps 1, so the arrows give no zero either.
    dialog->ed_Interval->setText("1");
    dialog->UpDown->StepDown();
    EXPECT_EQ(dialog->ed_Interval->text(), "1");
}
