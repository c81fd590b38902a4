// The move-job settings dialog against a real hive.

#include "DialogFixture.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "models/JobSettingsText.h"

namespace {

// Open builds the dialog for a stored key, or for an empty key as a new job. It sets FJobName
// before show(), and the first test sees that name in the window title.
class MoveJobDialog : public DialogTest {
protected:
    std::unique_ptr<TMoveJobSettingsWnd> Open(const std::string& key, const std::string& newName = "") {
        auto dialog = std::make_unique<TMoveJobSettingsWnd>(settings, key, questions);
        dialog->FJobName = newName;
        dialog->show();
        return dialog;
    }
};

TEST_F(MoveJobDialog, ANewJobShowsTheDefaultsAndTheCallersSaveWritesThem) {
    auto dialog = Open("", "Archive");
    EXPECT_EQ(dialog->windowTitle(), "Move Job: 'Archive'");
    EXPECT_EQ(dialog->cb_FileExt->currentText(), "ALL Files (*.*)");
    EXPECT_TRUE(dialog->ck_FexistsStop->isChecked());
    EXPECT_FALSE(dialog->ck_FnameAddPrefix->isChecked());
    EXPECT_FALSE(dialog->ck_DaySubs->isChecked());
    EXPECT_EQ(dialog->ck_LogEnabled->text(), "Log to file is enabled:");  // no leading blank here
    dialog->ed_SrcDir->setText("/srv/in");
    dialog->ed_DestDir->setText("/srv/out");
    dialog->btnSaveClick();  // no error folder, no printer needed
    // The streamed Messages()[0] is evaluated only when the assertion fails, that is when at least
    // one message exists.
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;
    EXPECT_EQ(dialog->FResult, 1);

    // btnSaveClick on a new job only validates and sets FResult. Here the test creates key 2 and
    // calls SaveJobSettings itself, as a caller would after FResult 1.
    ASSERT_TRUE(settings.CreateJob("2"));
    dialog->SaveJobSettings("2", true);
    // clang-format off
    const std::map<std::string, std::string> expected = {
        {"ACTIVE", "0"}, {"NAME", "Archive"}, {"TYP", "1"}, {"INTERVAL", "5"}, {"INTERVALART", "0"}, {"RUNAT", ""},
        {"MAINTENANCE", "NO"}, {"MAINTENANCE_FROM", "01:00:00"}, {"MAINTENANCE_TO", "02:00:00"},
        {"IMGDIR", "/srv/in"}, {"PRINTEDDIR", "/srv/out"}, {"ADDPREFIXTOFNAME", "NO"},
        {"FILEFILTER", "ALL Files (*.*)"}, {"CREATESUBDIRS", "NO"}, {"CREATEDAYSUBDIRS", "NO"},
        {"LOGFILEACTIVE", "NO"}, {"LOGFILE", ""}};
    // clang-format on
    for (const auto& [name, value] : expected) EXPECT_EQ(Job("2", name), value) << name;
    // On a first save both timestamps are written with the same value.
    EXPECT_EQ(Job("2", "CREATED"), Job("2", "LASTCHANGE"));
    // Values of print jobs only are never written.
    for (const char* name :
         {"RXRFILES", "STOP_CORRUPTED_IMG", "CORRUPTED_IMGS_DIR", "SELPRINTER", "MAXSUBDIRS", "SUBDIRSFORMAT"}) {
        EXPECT_EQ(Job("2", name), "") << name;
    }
}

// ACTIVE YES is written back as "0", so saving leaves the job inactive. The invalid INTERVAL "x"
// loads as 5, and INTERVALART 1 shows as hours.
TEST_F(MoveJobDialog, AStoredJobLoadsChangesAndSavesValueByValue) {
    // clang-format off
    AddJob("1", {{"NAME", "Scans"}, {"TYP", "1"}, {"ACTIVE", "YES"}, {"INTERVAL", "x"}, {"INTERVALART", "1"},
                 {"RUNAT", "18:45:00"}, {"MAINTENANCE", "YES"}, {"MAINTENANCE_FROM", "12:00:00"},
                 {"MAINTENANCE_TO", "12:30:00"}, {"IMGDIR", "/scan/in"}, {"FILEFILTER", "*.png;*.gif"},
                 {"PRINTEDDIR", "/scan/out"}, {"ADDPREFIXTOFNAME", "NO"}, {"CREATESUBDIRS", "YES"},
                 {"LOGFILEACTIVE", "NO"}, {"LOGFILE", "/var/log/scans.log"}, {"CREATED", "02.03.2025 10:11"}});
    // clang-format on
    auto dialog = Open("1");
    EXPECT_EQ(dialog->windowTitle(), "Move Job: 'Scans'");
    EXPECT_EQ(dialog->ed_Interval->text(), "5");
    EXPECT_EQ(dialog->cb_IntervalArt->currentText(), "hours");
    EXPECT_EQ(jobtext::TimeText(dialog->time_EveryDay->time()), "18:45:00");
    EXPECT_EQ(jobtext::TimeText(dialog->time_pauseJobTo->time()), "12:30:00");
    EXPECT_EQ(dialog->cb_FileExt->currentText(), "*.png;*.gif");  // not among the entries, kept
    EXPECT_TRUE(dialog->ck_FexistsStop->isChecked());
    // CREATESUBDIRS alone does not switch day folders on.
    EXPECT_FALSE(dialog->ck_DaySubs->isChecked());
    // A switched-off log still shows its file, in a disabled field.
    EXPECT_EQ(dialog->ed_Logfile->text(), "/var/log/scans.log");
    EXPECT_FALSE(dialog->ed_Logfile->isEnabled());

    // An emptied filter is saved as "". Unchecking the pause resets MAINTENANCE to NO and its
    // times to 01:00:00 and 02:00:00.
    dialog->cb_FileExt->setEditText("");
    dialog->ck_PauseJob->setChecked(false);
    dialog->btnSaveClick();
    ASSERT_EQ(dialog->FResult, 1);
    // clang-format off
    std::map<std::string, std::string> expected = {
        {"ACTIVE", "0"}, {"NAME", "Scans"}, {"TYP", "1"}, {"CREATED", "02.03.2025 10:11"}, {"INTERVAL", "5"},
        {"INTERVALART", "1"}, {"RUNAT", "18:45:00"}, {"MAINTENANCE", "NO"}, {"MAINTENANCE_FROM", "01:00:00"},
        {"MAINTENANCE_TO", "02:00:00"}, {"FILEFILTER", ""}, {"CREATESUBDIRS", "NO"}, {"CREATEDAYSUBDIRS", "NO"},
        {"LOGFILEACTIVE", "NO"}, {"LOGFILE", "/var/log/scans.log"}};
    // clang-format on
    for (const auto& [name, value] : expected) EXPECT_EQ(Job("1", name), value) << name;

    // Day folders on write YES to both values.
    auto again = Open("1");
    again->ck_DaySubs->setChecked(true);
    // Index 0 of the filter list is the entry "*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", as the last check
    // shows.
    again->cb_FileExt->setCurrentIndex(0);
    again->btnSaveClick();
    EXPECT_EQ(Job("1", "CREATESUBDIRS"), "YES");
    EXPECT_EQ(Job("1", "CREATEDAYSUBDIRS"), "YES");
    EXPECT_EQ(Job("1", "FILEFILTER"), "*.tiff;*.tif;*.jpg;*.jpeg;*.pdf");
}

TEST_F(MoveJobDialog, EveryCheckOnSaveShowsItsMessageAndFocusesItsField) {
    // Job 7 is a print job (TYP 0) whose source is /fax/in, so the last case's source collides
    // with it.
    AddJob("7", {{"NAME", "Print faxes"}, {"TYP", "0"}, {"IMGDIR", "/fax/in"}, {"SELPRINTER", ""}});
    struct Case {
        const char* name;
        std::function<void(TMoveJobSettingsWnd&)> edit;
        std::string message;
        std::string focus;
        std::string caption;
    };
    const std::vector<Case> cases = {
        {"no source", [](auto& d) { d.ed_SrcDir->clear(); },
         "You don't have specified a Source directory\r\nwhere to search for .tiff files.", "ed_SrcDir", "Information"},
        {"no destination", [](auto& d) { d.ed_DestDir->clear(); },
         "You don't have specified a destination directory\r\nwhere to move the printed .tiff files.", "ed_DestDir",
         "Information"},
        {"log in a missing folder",
         [](auto& d) {
             d.ck_LogEnabled->setChecked(true);
             d.ed_Logfile->setText("/no/such/folder/move.log");
         },
         "You don't have specified a valid logfile\r\nsave function is aborted", "ed_Logfile", "Information"},
        {"source of a print job", [](auto& d) { d.ed_SrcDir->setText("/fax/in"); },
         "The Source directory is allready in use in Job\r\n'Print faxes'\r\nplease select a different Source "
         "directory",
         "ed_SrcDir", "ERROR!"},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.name);
        // Each case starts from a freshly stored job 1 and an empty question log, so exactly one
        // message per case can be checked.
        settings.DeleteJob("1");
        AddJob("1", {{"NAME", "Mover"}, {"ACTIVE", "YES"}, {"IMGDIR", "/move/in"}, {"PRINTEDDIR", "/move/out"}});
        questions.asked.clear();
        TMoveJobSettingsWnd dialog(settings, "1", questions);
        Activate(dialog);
        check.edit(dialog);
        // Focus is moved away first, so the focus check proves the dialog itself moved focus to
        // the faulty field.
        dialog.btnSave->setFocus();
        dialog.btnSaveClick();
        ASSERT_EQ(questions.Messages().size(), 1u);
        EXPECT_EQ(questions.Messages()[0].text, check.message);
        EXPECT_EQ(questions.Messages()[0].caption, check.caption);
        EXPECT_EQ(FocusName().toStdString(), check.focus);
        EXPECT_EQ(dialog.FResult, -1);
        // ACTIVE still YES shows that a refused save wrote nothing, since a successful save writes
        // "0".
        EXPECT_EQ(Job("1", "ACTIVE"), "YES");
    }
    // Escape writes nothing either.
    TMoveJobSettingsWnd dialog(settings, "1", questions);
    Activate(dialog);
    dialog.ed_DestDir->setText("/changed");
    // Escape on the filter box closes the dialog with FResult -1 and leaves PRINTEDDIR as stored.
    QTest::keyClick(dialog.cb_FileExt, Qt::Key_Escape);
    EXPECT_EQ(dialog.FResult, -1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Job("1", "PRINTEDDIR"), "/move/out");
}

TEST_F(MoveJobDialog, AFilterTypedByHandIsSavedExactlyAsTyped) {
    // Texts that begin an entry, or name one in other letter case, are the
    // ones a completing or matching box would replace by that entry.
    const std::vector<std::string> typedFilters = {
        "*.tif", "*.tiff", "a", "*.TIF;*.tif", "all files (*.*)", "*.TIFF;*.TIF;*.JPG;*.JPEG;*.PDF", "*.pdf"};
    for (const std::string& typed : typedFilters) {
        SCOPED_TRACE(typed);
        // The stored filter is the "ALL Files (*.*)" entry. selectAll makes the typed text replace
        // it, so "all files (*.*)", which differs only in letter case, must still be saved exactly
        // as typed.
        settings.DeleteJob("1");
        AddJob("1", {{"NAME", "Mover"},
                     {"TYP", "1"},
                     {"IMGDIR", "/move/in"},
                     {"PRINTEDDIR", "/move/out"},
                     {"FILEFILTER", "ALL Files (*.*)"}});
        TMoveJobSettingsWnd dialog(settings, "1", questions);
        Activate(dialog);
        QLineEdit* edit = dialog.cb_FileExt->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(typed));
        QTest::keyClick(edit, Qt::Key_Return);  // Enter does nothing in the dialog
        EXPECT_EQ(edit->text().toStdString(), typed);
        dialog.btnSave->setFocus();  // leaving the box changes nothing either
        EXPECT_EQ(dialog.cb_FileExt->currentText().toStdString(), typed);
        dialog.btnSaveClick();
        ASSERT_EQ(dialog.FResult, 1);
        EXPECT_EQ(Job("1", "FILEFILTER"), typed);
    }
}

}  // namespace
