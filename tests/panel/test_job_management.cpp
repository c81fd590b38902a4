// Job management from the main window against a real hive and dest.ABS:
// adding (name query, dialog, key, row, cleared database rows), renaming,
// deleting under the service-state rule, and editing, with the dialogs
// driven as a user would.

#include <QTest>
#include <functional>

#include "GridReading.h"
#include "DialogFixture.h"
#include "PanelHarness.h"
#include "Registry.h"
#include "RunProgram.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "models/JobGridColumns.h"
#include "models/JobRows.h"
#include "window/JobManagement.h"

namespace {

// clang-format off
const std::map<std::string, std::string> kPrintJob = {
    {"NAME", "Faxes"}, {"TYP", "0"}, {"ACTIVE", "YES"}, {"INTERVAL", "5"}, {"INTERVALART", "0"},
    {"IMGDIR", "/srv/fax/in"}, {"CORRUPTED_IMGS_DIR", "/srv/fax/bad"}, {"PRINTEDDIR", "/srv/fax/done"},
    {"SELPRINTER", "laser1"}, {"CREATED", "01.02.2026 03:04"}, {"LASTCHANGE", "01.02.2026 03:04"}};
// clang-format on
const std::map<std::string, std::string> kMoveJob = {{"NAME", "Archive"},
                                                     {"TYP", "1"},
                                                     {"ACTIVE", "YES"},
                                                     {"INTERVAL", "5"},
                                                     {"INTERVALART", "0"},
                                                     {"IMGDIR", "/srv/archive/in"},
                                                     {"PRINTEDDIR", "/srv/archive/out"},
                                                     {"FILEFILTER", "ALL Files (*.*)"}};

// Each test gets its own harness, and with it its own hive and database; Open sets up the fake
// printers before MakeWindow, because the window reads the printers while it is being built.
class JobManagementTest : public ::testing::Test {
protected:
    TZazeDiriradFrontendWnd& Open() {
        printers.printers = {{"laser1", "L1", "Floor 1", "ipp://l1", "PCL"},
                             {"laser2", "L2", "Floor 2", "ipp://l2", "PS"}};
        printers.defaultName = "laser1";
        harness.fakes.printers = &printers;
        return harness.MakeWindow();
    }
    TZazeDiriradFrontendWnd& Window() { return *harness.window; }
    // Gives the grid row that shows the job key, or -1 when no row does, as the deletion tests
    // expect.
    int Row(const std::string& key) { return Window().GridModel()->RowOfJob(QString::fromStdString(key)); }
    // What the grid shows of the job `key`'s row.
    ShownJob Shown(const std::string& key) { return ShownJob(*Window().GridModel(), key); }
    void Select(const std::string& key) { Window().JobGrid()->selectRow(Row(key)); }
    // Reads through the settings store, so surrounding blanks are trimmed away.
    std::string Job(const std::string& key, const std::string& name) {
        return harness.Settings().ReadJobValue(key, name);
    }
    // The value as written; the settings store's reads trim it.
    std::string RawJob(const std::string& key, const std::string& name) {
        TRegistry raw(harness.hive);
        // Returns the text "(no key)" when the job key is missing, so a missing job fails a
        // comparison differently from one whose value is empty.
        if (!raw.OpenKey(harness.Settings().FBaseKey + "\\" + key, false)) return "(no key)";
        return raw.ReadString(name);
    }
    // Recounts the jobs in the hive before listing their keys, so the list shows what is stored
    // now, not a count the window cached.
    std::vector<std::string> Keys() {
        TRegistryDatas2 settings = harness.Settings();
        settings.CountJobs();
        std::vector<std::string> keys;
        for (int32_t i = 0; i < settings.FJobCount; ++i)
            keys.push_back(settings.GetJobKeyName(static_cast<uint32_t>(i)));
        return keys;
    }
    // Counts the rows of table whose SREGNAME is key, opening its own connection to the job
    // database each time.
    int Rows(const std::string& table, const std::string& key) {
        TABSDatabase database(harness.databasePath);
        TABSQuery query(database);
        query.SetSQL("SELECT * FROM " + table + " WHERE SREGNAME='" + key + "'");
        query.Open();
        const int count = query.RecordCount();
        query.Close();
        return count;
    }
    // Adds one JobDatas row and one JobStats row for key; the JobDatas values (ACTIVE "YES",
    // SSTATUS "ENDED", STARTNEXTAT "20260101 10:05:00") are checked again after an edit.
    void InsertRows(const std::string& key) {
        harness.ExecSql("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STARTEDAT, STARTNEXTAT) VALUES ('" +
                        key + "', 'YES', 'old', 'ENDED', '20260101 10:00:00', '20260101 10:05:00')");
        harness.ExecSql("INSERT INTO JobStats VALUES ('" + key + "', '20260101', 1, 2, 3, 4, 5, 6, 7)");
    }
    // The source folder carries the job's name, so each added job gets a different source folder,
    // for example "/srv/new/in-Night".
    static void SaveMoveJob(TMoveJobSettingsWnd& dialog) {
        dialog.ed_SrcDir->setText(QString::fromStdString("/srv/new/in-" + dialog.FJobName));
        dialog.ed_DestDir->setText("/srv/new/out");
        dialog.btnSave->click();
    }
    // Besides the folders, the printer is switched to laser2, the second of the printers that Open
    // installs.
    static void SavePrintJob(TPrintJobSettingsWnd& dialog) {
        dialog.ed_SrcDir->setText(QString::fromStdString("/srv/newfax/in-" + dialog.FJobName));
        dialog.ed_CorruptedTiffsDir->setText("/srv/newfax/bad");
        dialog.ed_DestDir->setText("/srv/newfax/out");
        dialog.cbPrinters->setCurrentText("laser2");
        dialog.btnSave->click();
    }
    // The fake questions: textAnswers answer the name queries, with nullopt standing for a cancel,
    // messageAnswers answer the message boxes, and asked records every question put.
    FakeQuestions& Questions() { return harness.fakes.questions; }

    // Outlives the window, which uses it.
    FakePrinterSource printers;
    // It is declared after printers, so it is destroyed first.
    PanelHarness harness;
};

// Three ways an add can stop before its save: a cancelled name query, an empty name, and a
// cancelled dialog; after none of them is there a new key or row, and the next add still gets key
// "1".
TEST_F(JobManagementTest, AnAddThatEndsBeforeTheSaveLeavesNoTraceAndTheKeyIsOfferedAgain) {
    harness.AddJob("0", kMoveJob);
    TZazeDiriradFrontendWnd& window = Open();
    struct Case {
        const char* what;
        std::optional<std::string> name;
        bool dialogShown;
    };
    for (const Case& c : {Case{"query cancelled", std::nullopt, false}, Case{"empty name", "", false},
                          Case{"dialog cancelled", "Night", true}}) {
        SCOPED_TRACE(c.what);
        Questions().asked.clear();
        Questions().textAnswers = {c.name};
        bool shown = false;
        // The handler is only registered when a dialog is expected, so shown can turn true only if
        // a dialog really opened.
        if (c.dialogShown) {
            WhenModalShows<TMoveJobSettingsWnd>([&](TMoveJobSettingsWnd& dialog) {
                shown = true;
                dialog.btnCancel->click();
            });
        }
        window.JobButtonRow().AddMoveJobButton()->click();
        if (!c.dialogShown) QTest::qWait(20);  // a dialog would have been acted on by now
        EXPECT_EQ(shown, c.dialogShown);
        ASSERT_EQ(Questions().asked.size(), 1u);
        EXPECT_EQ(Questions().asked[0].caption, "Create a new Job");
        EXPECT_EQ(Questions().asked[0].text, "Please enter the new Job name\r\n\r\nNew Job name:");
        EXPECT_EQ(Questions().asked[0].startValue, "");
        // After each stopped add only the existing key "0" is stored and the grid still has a
        // single row.
        EXPECT_EQ(Keys(), std::vector<std::string>{"0"});
        EXPECT_EQ(window.GridModel()->rowCount(), 1);
    }

    // The key the cancelled add would have taken is the next job's.
    Questions().textAnswers = {"Night"};
    WhenModalShows<TMoveJobSettingsWnd>(SaveMoveJob);
    window.Menus().mp_AddnewMoveJob1->trigger();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Job("1", "NAME"), "Night");
    EXPECT_EQ(Job("1", "TYP"), "1");
    // A new job is stored inactive, as "0", although the seeded jobs use "YES"; the grid then
    // shows the inactive image.
    EXPECT_EQ(Job("1", "ACTIVE"), "0");
    ASSERT_GE(Row("1"), 0);
    EXPECT_EQ(Shown("1").Text(jobcol::kName), "Night");
    EXPECT_EQ(Shown("1").Value(jobcol::kActive), jobimage::kInactive);
    EXPECT_EQ(Shown("1").Text(jobcol::kCreated).toStdString(), Job("1", "CREATED"));
    // The count of two is the seeded job's counting thread plus one for the new row.
    EXPECT_EQ(window.CountThreads()->Count(), 2) << "the new row counts its folder";
}

// Five entries: three add print jobs (main menu, pop-up menu, button) and two add move jobs; every
// name is made of blanks only and must be stored exactly as typed.
TEST_F(JobManagementTest, EveryAddEntryOpensItsDialogAndANameOfBlanksIsKeptAsTyped) {
    TZazeDiriradFrontendWnd& window = Open();
    struct Case {
        QAction* action;
        QPushButton* button;
        bool print;
    };
    const Case cases[] = {{window.Menus().mm_AddnewPrintJob1, nullptr, true},
                          {window.Menus().mp_AddnewPrintJob1, nullptr, true},
                          {nullptr, window.JobButtonRow().AddPrintJobButton(), true},
                          {window.Menus().mm_AddnewMoveJob1, nullptr, false},
                          {nullptr, window.JobButtonRow().AddMoveJobButton(), false}};
    int made = 0;
    for (const Case& c : cases) {
        // The name is made+1 blanks, so the names are distinct, from one blank for key "0" to five
        // for key "4".
        const std::string name = std::string(static_cast<size_t>(made + 1), ' ');
        Questions().textAnswers = {name};
        if (c.print) {
            WhenModalShows<TPrintJobSettingsWnd>(SavePrintJob);
        } else {
            WhenModalShows<TMoveJobSettingsWnd>(SaveMoveJob);
        }
        // Each print job needs a printer of its own.
        if (c.print && made > 0) harness.Settings().WriteJobValue(std::to_string(made - 1), "SELPRINTER", "elsewhere");
        if (c.action != nullptr) c.action->trigger();
        else c.button->click();
        const std::string key = std::to_string(made++);
        SCOPED_TRACE(key);
        // RawJob is used because the trimming read would turn every one of these names into an
        // empty string.
        EXPECT_EQ(RawJob(key, "NAME"), name);
        EXPECT_EQ(Job(key, "TYP"), c.print ? "0" : "1");
        EXPECT_EQ(Shown(key).Value(jobcol::kJobType), c.print ? jobimage::kPrintJob : jobimage::kMoveJob);
        EXPECT_EQ(Shown(key).Text(jobcol::kPrinterName), c.print ? "laser2" : "");
    }
    EXPECT_EQ(Keys().size(), std::size(cases));
    // No message box appeared during any of the adds.
    EXPECT_TRUE(Questions().Messages().empty()) << Questions().Messages()[0].text;
}

// Key "0" is free while key "1" is used, so the add reuses "0" and must clear only that key's
// leftover database rows.
TEST_F(JobManagementTest, ANewJobOnAUsedKeyStartsWithoutItsPredecessorsRows) {
    // Job 0 was deleted while its rows could not be cleared; job 1 lives on.
    harness.AddJob("1", kMoveJob);
    InsertRows("0");
    InsertRows("1");
    TZazeDiriradFrontendWnd& window = Open();
    Questions().textAnswers = {"Successor"};
    WhenModalShows<TMoveJobSettingsWnd>(SaveMoveJob);
    window.JobButtonRow().AddMoveJobButton()->click();
    // This is an ASSERT because the row counts below mean something only if key "0" was reused.
    ASSERT_EQ(Job("0", "NAME"), "Successor");
    EXPECT_EQ(Rows("JobDatas", "0"), 0);
    EXPECT_EQ(Rows("JobStats", "0"), 0);
    EXPECT_EQ(Rows("JobDatas", "1"), 1);
    EXPECT_EQ(Rows("JobStats", "1"), 1);
}

TEST_F(JobManagementTest, RenameWritesOnlyANameThatDiffers) {
    harness.AddJob("0", kMoveJob);
    TZazeDiriradFrontendWnd& window = Open();
    Select("0");
    // Changed behind the window's back, so a write of the grid's name would show.
    harness.Settings().WriteJobValue("0", "NAME", "changed elsewhere");
    struct Case {
        const char* what;
        std::optional<std::string> answer;
        std::string stored;
        std::string shown;
    };
    // The new name is compared with the name the grid shows, not with the stored one: "Archive"
    // equals the grid's text, so the stored "changed elsewhere" stays, while "ARCHIVE" differs
    // only in case and is written.
    for (const Case& c : {Case{"cancelled", std::nullopt, "changed elsewhere", "Archive"},
                          Case{"emptied", "", "changed elsewhere", "Archive"},
                          Case{"the same name", "Archive", "changed elsewhere", "Archive"},
                          Case{"another case", "ARCHIVE", "ARCHIVE", "ARCHIVE"},
                          Case{"blanks kept", " Old files ", " Old files ", " Old files "}}) {
        SCOPED_TRACE(c.what);
        const std::string before = Shown("0").Text(jobcol::kName).toStdString();
        Questions().asked.clear();
        Questions().textAnswers = {c.answer};
        window.Menus().mm_RenameJob1->trigger();
        ASSERT_EQ(Questions().asked.size(), 1u);
        EXPECT_EQ(Questions().asked[0].caption, "Enter the new Job name");
        EXPECT_EQ(Questions().asked[0].text, "Rename Job to:");
        // The query starts from the grid's current name, for example "ARCHIVE" in the last case,
        // after the rename before it.
        EXPECT_EQ(Questions().asked[0].startValue, before);
        EXPECT_EQ(RawJob("0", "NAME"), c.stored);
        EXPECT_EQ(Shown("0").Text(jobcol::kName).toStdString(), c.shown);
    }
    Questions().textAnswers = {"From the pop-up"};
    window.Menus().mp_RenameJob1->trigger();
    EXPECT_EQ(Job("0", "NAME"), "From the pop-up");
}

// Every service state other than kStopped is tried, and each one must refuse the deletion.
TEST_F(JobManagementTest, DeleteIsRefusedUnlessTheServiceIsStopped) {
    harness.AddJob("0", kMoveJob);
    InsertRows("0");
    TZazeDiriradFrontendWnd& window = Open();
    // With the timer stopped, only TickAndWait polls the service, so the test decides which state
    // each tick sees.
    window.StatusTimer()->stop();
    Select("0");
    for (int state : {svcstate::kUnknown, svcstate::kRunning, svcstate::kPaused, svcstate::kStartPending,
                      svcstate::kStopPending, svcstate::kManagerUnavailable}) {
        SCOPED_TRACE(state);
        harness.fakes.service.state = state;
        ASSERT_TRUE(TickAndWait(window));
        EXPECT_FALSE(window.Menus().mm_DeleteJob1->isEnabled());
        // The state can change between the tick and the click: the handler asks again.
        harness.fakes.service.state = svcstate::kStopped;
        ASSERT_TRUE(TickAndWait(window));
        harness.fakes.service.state = state;
        Questions().asked.clear();
        // After the tick in the stopped state the entry is enabled, and the state has been set
        // back, so only the handler's own check can refuse.
        window.Menus().mm_DeleteJob1->trigger();
        ASSERT_TRUE(AwaitDeletion(window));
        // The single question is the warning, given with MB_OK, and no yes/no confirmation is
        // asked before it.
        ASSERT_EQ(Questions().asked.size(), 1u) << "no confirmation is asked";
        EXPECT_EQ(Questions().asked[0].text,
                  "You can delete a Job only if the service is completely stopped.\r\nFunction aborted.");
        EXPECT_EQ(Questions().asked[0].caption, "Warning!");
        EXPECT_EQ(Questions().asked[0].flags, mb::MB_OK);
        EXPECT_EQ(Keys(), std::vector<std::string>{"0"});
        EXPECT_GE(Row("0"), 0);
        EXPECT_EQ(Rows("JobDatas", "0"), 1);
    }
}

// Job "1", the print job named Faxes, is deleted and job "0" is kept, so every check shows that
// only that key's data went.
TEST_F(JobManagementTest, DeleteAsksAndOnYesTakesKeyRowCountingThreadAndDatabaseRows) {
    harness.AddJob("0", kMoveJob);
    harness.AddJob("1", kPrintJob);
    InsertRows("0");
    InsertRows("1");
    TZazeDiriradFrontendWnd& window = Open();
    window.StatusTimer()->stop();
    harness.fakes.service.state = svcstate::kStopped;
    ASSERT_TRUE(TickAndWait(window));
    ASSERT_EQ(window.CountThreads()->Count(), 2);
    Select("1");

    Questions().messageAnswers = {mb::IDNO};
    window.JobButtonRow().DeleteButton()->click();
    ASSERT_TRUE(AwaitDeletion(window));
    ASSERT_EQ(Questions().Messages().size(), 1u);
    EXPECT_EQ(Questions().Messages()[0].text, "Do you want really to delete the Job\r\nFaxes ?");
    // The flags are masked with kButtonMask, so only the button set is compared and any other flag
    // bits are ignored.
    EXPECT_EQ(Questions().Messages()[0].flags & mb::kButtonMask, mb::MB_YESNO);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(window.GridModel()->rowCount(), 2);
    EXPECT_EQ(Rows("JobStats", "1"), 1);

    Questions().messageAnswers = {mb::IDYES};
    // The pop-up entry with IDYES removes the key, the grid row and the store's job count, plus
    // job "1"'s database rows only.
    window.Menus().mp_DeleteJob1->trigger();
    ASSERT_TRUE(AwaitDeletion(window));
    EXPECT_EQ(Keys(), std::vector<std::string>{"0"});
    EXPECT_EQ(Row("1"), -1);
    EXPECT_EQ(window.GridModel()->rowCount(), 1);
    EXPECT_EQ(window.Settings().FJobCount, 1);
    EXPECT_EQ(Rows("JobDatas", "1"), 0);
    EXPECT_EQ(Rows("JobStats", "1"), 0);
    EXPECT_EQ(Rows("JobDatas", "0"), 1);
    EXPECT_EQ(Rows("JobStats", "0"), 1);
    // The counting thread ends asynchronously, so the count is polled, with short waits for the
    // event loop, until it drops to one.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        QTest::qWait(10);
        return window.CountThreads()->Count() == 1;
    })) << "the deleted job's counting thread ended";
    EXPECT_FALSE(window.JobButtonRow().EditButton()->isEnabled()) << "no row is selected after the deletion";
}

// Another panel deleted the job: nothing opens for it, no box tells of
// each value that cannot be written, and its row leaves the grid with the
// message a switch of it gives.
TEST_F(JobManagementTest, EditAndRenameOfAJobAnotherPanelDeletedOpenNothingAndDropTheRow) {
    // Each entry runs on a freshly built window with freshly added jobs, because the first run
    // removes row "0".
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"edit", [&] { Window().JobButtonRow().EditButton()->click(); }},
        {"rename", [&] { Window().Menus().mm_RenameJob1->trigger(); }},
    };
    for (const auto& [what, trigger] : entries) {
        SCOPED_TRACE(what);
        harness.CloseWindow();
        harness.AddJob("0", kMoveJob);
        harness.AddJob("1", kPrintJob);
        Open();
        Select("0");
        // The job is deleted through the store, not the window, so the grid still shows it and
        // still has it selected.
        harness.Settings().DeleteJob("0");
        Questions().asked.clear();
        Questions().textAnswers = {"Renamed"};
        bool dialogOpened = false;
        // A zero-delay single shot runs once the event loop turns, which includes the loop of a
        // modal dialog; any dialog is recorded and closed, so the test cannot hang.
        QTimer::singleShot(0, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                dialogOpened = true;
                dialog->close();
            }
        });
        trigger();
        QTest::qWait(20);
        EXPECT_FALSE(dialogOpened);
        EXPECT_TRUE(Questions().asked.empty());
        EXPECT_EQ(Row("0"), -1);
        EXPECT_EQ(Window().StatusMessageLabel()->text(),
                  "Job 'Archive' no longer exists: it was deleted by another program");
        EXPECT_EQ(Keys(), std::vector<std::string>{"1"});
        EXPECT_EQ(Window().SelectedRow(), -1);
    }
}

// The job vanishes while its dialog is open: the save writes no values, so no key is created
// again, and no message box is shown.
TEST_F(JobManagementTest, ASaveOfAJobDeletedWhileItsDialogWasOpenWritesNothing) {
    harness.AddJob("0", kMoveJob);
    Open();
    Select("0");
    WhenModalShows<TMoveJobSettingsWnd>([&](TMoveJobSettingsWnd& dialog) {
        harness.Settings().DeleteJob("0");  // the other panel
        dialog.btnSave->click();
    });
    Window().JobButtonRow().EditButton()->click();
    EXPECT_TRUE(Questions().Messages().empty());
    EXPECT_EQ(Row("0"), -1);
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(Window().StatusMessageLabel()->text(),
              "Job 'Archive' no longer exists: it was deleted by another program");
}

// The four entries are each tried on both jobs; the dialog class must match the job's TYP, with a
// print dialog for key "1" and a move dialog for key "0".
TEST_F(JobManagementTest, EveryEditEntryOpensTheSelectedJobsDialog) {
    harness.AddJob("0", kMoveJob);
    harness.AddJob("1", kPrintJob);
    TZazeDiriradFrontendWnd& window = Open();
    const std::vector<std::pair<std::string, std::function<void()>>> entries = {
        {"double click",
         [&] { window.JobGrid()->doubleClicked(window.GridModel()->index(window.SelectedRow(), jobcol::kName)); }},
        {"button", [&] { window.JobButtonRow().EditButton()->click(); }},
        {"menu", [&] { window.Menus().mm_EditselectedJob1->trigger(); }},
        {"pop-up", [&] { window.Menus().mp_EditselectedJob1->trigger(); }}};
    for (const auto& [what, open] : entries) {
        SCOPED_TRACE(what);
        for (const std::string key : {"0", "1"}) {
            Select(key);
            std::string opened;
            if (key == "1") {
                WhenModalShows<TPrintJobSettingsWnd>([&](TPrintJobSettingsWnd& dialog) {
                    // The key and the source folder shown together prove that the dialog loaded
                    // the selected job's values.
                    opened = dialog.FJobKeyName + " " + dialog.ed_SrcDir->text().toStdString();
                    dialog.btnCancel->click();
                });
            } else {
                WhenModalShows<TMoveJobSettingsWnd>([&](TMoveJobSettingsWnd& dialog) {
                    opened = dialog.FJobKeyName + " " + dialog.ed_SrcDir->text().toStdString();
                    dialog.btnCancel->click();
                });
            }
            open();
            EXPECT_EQ(opened, key + " " + Job(key, "IMGDIR"));
            EXPECT_EQ(Shown(key).Value(jobcol::kActive), jobimage::kActive) << "a cancelled edit changes nothing";
        }
    }
}

// Saving an active print job's dialog stores ACTIVE as "0"; the grid shows the inactive image, an
// italic name, the inactive hint, the new printer and the dialog's change time.
TEST_F(JobManagementTest, AnEditedActiveJobShowsInactiveAndTheServicesRowFollows) {
    harness.AddJob("0", kPrintJob);
    InsertRows("0");
    TZazeDiriradFrontendWnd& window = Open();
    window.StatusTimer()->stop();
    Select("0");
    ASSERT_EQ(Shown("0").Value(jobcol::kActive), jobimage::kActive);
    ASSERT_FALSE(Shown("0").Italic(jobcol::kName));

    std::string lastChange;
    WhenModalShows<TPrintJobSettingsWnd>([&](TPrintJobSettingsWnd& dialog) {
        dialog.cbPrinters->setCurrentText("laser2");
        dialog.btnSave->click();
        // FLastChange is read after the save, so it holds the change time that the save wrote.
        lastChange = dialog.FLastChange;
    });
    window.JobButtonRow().EditButton()->click();
    EXPECT_EQ(Job("0", "ACTIVE"), "0");
    EXPECT_EQ(Job("0", "SELPRINTER"), "laser2");
    EXPECT_EQ(Shown("0").Value(jobcol::kActive), jobimage::kInactive);
    EXPECT_TRUE(Shown("0").Italic(jobcol::kName));
    EXPECT_EQ(Shown("0").Hint(jobcol::kActive), jobrows::kInactiveHint);
    EXPECT_EQ(Shown("0").Text(jobcol::kPrinterName), "laser2");
    EXPECT_FALSE(lastChange.empty());
    EXPECT_EQ(Shown("0").Text(jobcol::kLastChange).toStdString(), lastChange);
    EXPECT_EQ(window.JobInspectorData().Item("nxPrinterName").value, "laser2") << "the inspector shows the saved job";
    // The service goes by its row: off too, the rest left to the service.
    TABSDatabase database(harness.databasePath);
    TABSQuery query(database);
    query.SetSQL("SELECT ACTIVE, SSTATUS, STARTNEXTAT FROM JobDatas WHERE SREGNAME='0'");
    query.Open();
    EXPECT_EQ(query.FieldByName("ACTIVE").AsString(), "NO");
    EXPECT_EQ(query.FieldByName("SSTATUS").AsString(), "ENDED");
    EXPECT_EQ(query.FieldByName("STARTNEXTAT").AsString(), "20260101 10:05:00");
    // The activate entry is enabled because the selected row is now inactive.
    EXPECT_TRUE(window.Menus().mm_ActivateselectedJob1->isEnabled()) << "the selection's actions follow the row";
}

// Without a usable job database the registry and grid changes stand and
// nothing more is said than the start-up's message about the database.
TEST(JobManagementWithoutDatabase, AddAndDeleteGoOnQuietly) {
    // Passing false builds the harness without a usable job database.
    PanelHarness harness(false);
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.StatusTimer()->stop();
    // Boxes from the start-up are counted first, so only those given by the add and the delete are
    // compared.
    const size_t startupMessages = harness.fakes.questions.Messages().size();
    harness.fakes.questions.textAnswers = {"No database"};
    WhenModalShows<TMoveJobSettingsWnd>([](TMoveJobSettingsWnd& dialog) {
        dialog.ed_SrcDir->setText("/srv/in");
        dialog.ed_DestDir->setText("/srv/out");
        dialog.btnSave->click();
    });
    window.JobButtonRow().AddMoveJobButton()->click();
    EXPECT_EQ(harness.Settings().ReadJobValue("0", "NAME"), "No database");
    EXPECT_EQ(window.GridModel()->RowOfJob("0"), 0);

    harness.fakes.service.state = svcstate::kStopped;
    ASSERT_TRUE(TickAndWait(window));
    window.JobGrid()->selectRow(0);
    harness.fakes.questions.messageAnswers = {mb::IDYES};
    window.JobButtonRow().DeleteButton()->click();
    ASSERT_TRUE(AwaitDeletion(window));
    EXPECT_EQ(window.GridModel()->rowCount(), 0);
    // Once the key is gone, reading its name gives an empty string.
    EXPECT_EQ(harness.Settings().ReadJobValue("0", "NAME"), "");
    EXPECT_EQ(harness.fakes.questions.Messages().size(), startupMessages + 1) << "only the confirmation";
}

}  // namespace

namespace {

// A value of the wrong type is reported where it is shown or saved, and
// nowhere else: selecting a print job and saving it in its dialog read what
// they show or need, not the job's whole settings nor the printer masks.
TEST(WrongTypedValues, GiveBoxesOnlyWhereTheValueIsShownOrSaved) {
    // Each case counts the boxes on selecting and on saving: the mask and the move-job value give
    // none; NAME gives none on selecting and one on saving; MAXSUBDIRS, shown by both the
    // inspector and the dialog, gives one at each step.
    const struct {
        const char* what;
        bool root;  // a value of the settings key, else of the job
        const char* name;
        size_t onSelect;
        size_t onSave;
    } cases[] = {
        {"a printer-condition mask", true, "ABORT_PR_ATTR", 0, 0},
        {"a move job's value in a print job", false, "CREATEDAYSUBDIRS", 0, 0},
        {"a job's name (the grid shows it)", false, "NAME", 0, 1},
        {"a value the inspector and the dialog show", false, "MAXSUBDIRS", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own printers and harness, so one case's wrong-typed value cannot
        // reach the next; printers is declared first, so it outlives the harness.
        FakePrinterSource printers;
        printers.printers = {{"laser1", "L1", "Floor 1", "ipp://l1", "PCL"}};
        PanelHarness harness;
        harness.fakes.printers = &printers;
        harness.AddJob("0", kPrintJob);
        TZazeDiriradFrontendWnd& window = harness.MakeWindow();
        window.StatusTimer()->stop();
        {
            TRegistry raw(harness.hive);
            const std::string base = harness.Settings().FBaseKey;
            // root picks the settings key itself or job "0"'s key below it, and the integer 7 is
            // written where the other tests store text.
            ASSERT_TRUE(raw.OpenKey(c.root ? base : base + "\\0", false));
            raw.WriteInteger(c.name, 7);
        }
        // Box counts are taken as differences, before and after each step, so the start-up's
        // messages do not count.
        const auto boxes = [&] { return harness.fakes.questions.Messages().size(); };
        const size_t before = boxes();

        window.JobGrid()->selectRow(0);
        EXPECT_EQ(boxes() - before, c.onSelect) << "on selecting the row";
        const size_t selected = boxes();
        bool saved = false;
        WhenModalShows<TPrintJobSettingsWnd>([&](TPrintJobSettingsWnd& dialog) {
            dialog.btnSave->click();
            saved = dialog.Saved();
        });
        window.JobButtonRow().EditButton()->click();
        // The save must have gone through despite the wrong-typed value; otherwise the count of
        // boxes on saving would mean nothing.
        ASSERT_TRUE(saved);
        EXPECT_EQ(boxes() - selected, c.onSave) << "on saving the job";
    }
}

}  // namespace
