// Switching jobs on and off against a real hive and a real dest.ABS with a
// scripted service state: both stores agree after every switch (or the
// switch is undone in both with a warning), a running job's run is asked to
// stop and never ended by an activation, another program's write lock
// leaves the switch pending, a job deleted elsewhere writes nothing, the
// delete actions follow the service state, and the inspector follows the
// job.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "DialogFixture.h"
#include "GridReading.h"
#include "HeldDatabaseLock.h"
#include "PanelHarness.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "models/JobGridColumns.h"
#include "window/JobButtons.h"
#include "window/ServiceArea.h"

namespace {

class JobSwitchTest : public ::testing::Test {
protected:
    void SetUp() override { harness.fakes.service.installed = true; }
    TZazeDiriradFrontendWnd& Window() {
        if (!harness.window) {
            harness.MakeWindow();
            harness.window->StatusTimer()->stop();
        }
        return *harness.window;
    }
    JobStatePolling& Switches() { return ServiceArea::Of(Window())->jobs; }
    void TickIn(int code) {
        harness.fakes.service.state = code;
        ASSERT_TRUE(TickAndWait(Window()));
    }
    void AddMoveJob(const std::string& key, const std::string& name, const std::string& active) {
        const std::string in = harness.folder / ("in" + key);
        const std::string out = harness.folder / ("out" + key);
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        harness.AddJob(key, {{"NAME", name},
                             {"TYP", "1"},
                             {"ACTIVE", active},
                             {"INTERVALART", "0"},
                             {"INTERVAL", "10"},
                             {"IMGDIR", in},
                             {"PRINTEDDIR", out}});
    }
    void AddStateRow(const std::string& key, const std::string& active, const std::string& status) {
        harness.ExecSql("INSERT INTO JobDatas VALUES ('" + key + "', '" + active + "', 'job', '" + status +
                        "', '', '', '20260305 07:00:00', '20260305 07:10:00')");
    }
    // A column of the job's state row as the service reads it.
    std::string RowValue(const std::string& key, const std::string& column) {
        TABSDatabase database(harness.databasePath);
        TABSQuery query(database);
        query.SetSQL("SELECT * FROM JobDatas WHERE SREGNAME='" + key + "'");
        query.Open();
        return query.RecordCount() == 1 ? query.FieldByName(column).AsString() : "<no row>";
    }
    // A fresh window over job "0" whose two stores say `store` and `row`.
    void StartAgainWith(const std::string& store, const std::string& row) {
        harness.CloseWindow();
        harness.ExecSql("DELETE FROM JobDatas");
        AddMoveJob("0", "Night faxes", store);
        AddStateRow("0", row, "ENDED");
        harness.fakes.questions.asked.clear();
    }
    std::string StoreActive(const std::string& key) { return harness.Settings().ReadJobValue(key, "ACTIVE"); }
    void Toggle(const std::string& key) {
        harness.fakes.questions.messageAnswers = {mb::IDYES};
        const int row = Window().GridModel()->RowOfJob(QString::fromStdString(key));
        Window().JobGrid()->clicked(Window().GridModel()->index(row, jobcol::kActive));
    }
    void Select(const std::string& key) {
        Window().JobGrid()->selectRow(Window().GridModel()->RowOfJob(QString::fromStdString(key)));
    }
    ShownJob Shown(const std::string& key) { return ShownJob(*Window().GridModel(), key); }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const AskedQuestion& q : harness.fakes.questions.Messages()) texts.push_back(q.text);
        return texts;
    }
    QString Status() { return Window().StatusMessageLabel()->text(); }

    PanelHarness harness;
};

struct LockedSwitch {
    const char* what;
    const char* storeBefore;  // the settings store's ACTIVE before
    const char* rowBefore;    // the job database's ACTIVE before
    const char* storeAfter;   // once the switch landed
    const char* rowAfter;
    const char* pending;  // the next-run cell meanwhile
    const char* landed;   // the status bar then
};

const LockedSwitch kLockedSwitches[] = {
    {"activation", "0", "NO", "YES", "YES", "Activation pending", "' is activated to run"},
    {"deactivation", "YES", "YES", "NO", "NO", "Deactivation pending", "' is deactivated"},
};

TEST_F(JobSwitchTest, ASwitchUnderAnotherProgramsLockWaitsAndLandsWhenTheLockEnds) {
    for (const LockedSwitch& c : kLockedSwitches) {
        SCOPED_TRACE(c.what);
        StartAgainWith(c.storeBefore, c.rowBefore);

        HeldDatabaseLock lock(harness.databasePath);
        ASSERT_TRUE(lock.Held()) << "sqlite3 could not take the write lock";
        Toggle("0");
        EXPECT_EQ(StoreActive("0"), c.storeAfter);
        EXPECT_EQ(RowValue("0", "ACTIVE"), c.rowBefore);
        EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), c.pending);
        EXPECT_TRUE(Status().contains("pending")) << Status().toStdString();
        // The window answers while the lock is held: retries and polls come and go.
        QTest::qWait(3 * JobStatePolling::kRetryIntervalMs);
        TickIn(svcstate::kRunning);
        EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), c.pending) << "the poll leaves a pending row alone";
        EXPECT_EQ(RowValue("0", "ACTIVE"), c.rowBefore);

        lock.Release();
        EXPECT_TRUE(Eventually([&] { return RowValue("0", "ACTIVE") == c.rowAfter; }));
        EXPECT_TRUE(Eventually([&] { return !Switches().SwitchPending("0"); }));
        EXPECT_EQ(StoreActive("0"), c.storeAfter);
        EXPECT_NE(Shown("0").Text(jobcol::kNextRun), c.pending);
        EXPECT_EQ(Status(), QString("Job 'Night faxes") + c.landed);
        EXPECT_EQ(Messages().size(), 1u) << "only the question, no warning";
    }
}

TEST_F(JobSwitchTest, AWindowClosedWhileASwitchWaitsPutsTheStoreBack) {
    StartAgainWith("0", "NO");
    HeldDatabaseLock lock(harness.databasePath);
    ASSERT_TRUE(lock.Held());
    Toggle("0");
    ASSERT_EQ(StoreActive("0"), "YES");
    harness.CloseWindow();
    EXPECT_EQ(StoreActive("0"), "0");
    ASSERT_EQ(Messages().size(), 2u) << "the question, then the box about the close";
    EXPECT_NE(Messages()[1].find("could not be activated"), std::string::npos) << Messages()[1];
    EXPECT_NE(Messages()[1].find("when the panel closed"), std::string::npos) << Messages()[1];
    lock.Release();
    EXPECT_EQ(RowValue("0", "ACTIVE"), "NO");
}

// The edit read ACTIVE "YES" before its dialog opened; another panel then
// switched the job off in both stores. Closing while the edit's switch-off
// waits must leave the store as dest.ABS has it, not as the edit read it.
TEST_F(JobSwitchTest, AWindowClosedWhileAnEditsSwitchWaitsSettlesOnWhatTheJobDatabaseHolds) {
    StartAgainWith("YES", "YES");
    Select("0");
    std::optional<HeldDatabaseLock> lock;
    WhenModalShows<TMoveJobSettingsWnd>([&](TMoveJobSettingsWnd& dialog) {
        harness.Settings().WriteJobValue("0", "ACTIVE", "NO");  // the other panel's switch-off
        harness.ExecSql("UPDATE JobDatas SET ACTIVE='NO' WHERE SREGNAME='0'");
        lock.emplace(harness.databasePath);
        dialog.btnSave->click();
    });
    Window().JobButtonRow().EditButton()->click();
    ASSERT_TRUE(lock && lock->Held());
    ASSERT_EQ(Shown("0").Text(jobcol::kNextRun), jobrows::kDeactivationPending);
    harness.CloseWindow();
    EXPECT_EQ(StoreActive("0"), "NO");
    lock->Release();
    EXPECT_EQ(RowValue("0", "ACTIVE"), "NO");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("stays inactive, as the service has it"), std::string::npos) << Messages()[0];
}

struct UndoneSwitch {
    const char* what;
    const char* storeBefore;
    const char* rowBefore;
    const char* storeUndone;  // what the store holds after the undo
    int imageUndone;
    const char* says;
};

TEST_F(JobSwitchTest, ASwitchThatCannotLandInTimeIsUndoneInBothStoresWithAWarning) {
    const UndoneSwitch cases[] = {
        {"activation", "0", "NO", "0", jobimage::kInactive, "could not be activated"},
        {"deactivation", "YES", "YES", "YES", jobimage::kActive, "could not be deactivated"},
        // The store said off, the service on (an old edit): the service's state is shown and stored.
        {"activation the service has", "0", "YES", "YES", jobimage::kActive, "stays active"},
    };
    for (const UndoneSwitch& c : cases) {
        SCOPED_TRACE(c.what);
        StartAgainWith(c.storeBefore, c.rowBefore);
        Switches().SetSwitchWait(std::chrono::milliseconds(1500));

        HeldDatabaseLock lock(harness.databasePath);
        ASSERT_TRUE(lock.Held());
        Toggle("0");
        ASSERT_TRUE(Eventually([&] { return Messages().size() == 2; })) << "the warning box";
        EXPECT_NE(Messages()[1].find(c.says), std::string::npos) << Messages()[1];
        EXPECT_NE(Messages()[1].find("locked by another program"), std::string::npos) << Messages()[1];
        EXPECT_EQ(harness.fakes.questions.Messages()[1].caption, "Warning");
        EXPECT_EQ(StoreActive("0"), c.storeUndone);
        EXPECT_EQ(Shown("0").Value(jobcol::kActive), c.imageUndone);
        EXPECT_FALSE(Switches().SwitchPending("0"));
        EXPECT_TRUE(Status().contains("is not")) << Status().toStdString();

        // Nothing lands late.
        lock.Release();
        QTest::qWait(3 * JobStatePolling::kRetryIntervalMs);
        EXPECT_EQ(RowValue("0", "ACTIVE"), c.rowBefore);
        EXPECT_EQ(StoreActive("0"), c.storeUndone);
    }
}

TEST_F(JobSwitchTest, ActivatingAJobAnotherPanelDeletedWritesNothingAndDropsItsRow) {
    AddMoveJob("0", "Gone", "NO");
    AddMoveJob("1", "Stays", "NO");
    Window();
    Select("0");
    harness.Settings().DeleteJob("0");  // as the other panel does
    Toggle("0");
    EXPECT_EQ(RowValue("0", "ACTIVE"), "<no row>");
    EXPECT_EQ(harness.Settings().GetJobKeyName(1), "") << "no key came back";
    EXPECT_EQ(Window().GridModel()->RowOfJob("0"), -1);
    EXPECT_EQ(Window().GridModel()->rowCount(), 1);
    EXPECT_EQ(Status(), "Job 'Gone' no longer exists: it was deleted by another program");
    EXPECT_EQ(Window().JobInspector()->topLevelItemCount(), 0) << "no job is shown for the row that went";
    EXPECT_EQ(StoreActive("1"), "NO");
}

TEST_F(JobSwitchTest, AJobAnotherPanelDeletesWhileItsActivationWaitsGetsNoRowAndLeavesTheGrid) {
    AddMoveJob("0", "Gone", "NO");  // never active: the activation would insert its row
    AddMoveJob("1", "Stays", "NO");
    Window();
    Select("0");
    HeldDatabaseLock lock(harness.databasePath);
    ASSERT_TRUE(lock.Held());
    Toggle("0");
    ASSERT_TRUE(Switches().SwitchPending("0"));
    harness.Settings().DeleteJob("0");  // as the other panel does
    lock.Release();
    EXPECT_TRUE(Eventually([&] { return Window().GridModel()->RowOfJob("0") < 0; }));
    QTest::qWait(2 * JobStatePolling::kRetryIntervalMs);
    EXPECT_EQ(RowValue("0", "ACTIVE"), "<no row>");
    EXPECT_FALSE(Switches().SwitchPending("0"));
    EXPECT_EQ(harness.Settings().GetJobKeyName(1), "") << "no key came back";
    EXPECT_EQ(Status(), "Job 'Gone' no longer exists: it was deleted by another program");
    EXPECT_EQ(Messages().size(), 1u) << "only the question";
}

TEST_F(JobSwitchTest, APendingMarkOutlastsAServiceStop) {
    StartAgainWith("0", "NO");
    TickIn(svcstate::kRunning);
    HeldDatabaseLock lock(harness.databasePath);
    ASSERT_TRUE(lock.Held());
    Toggle("0");
    ASSERT_EQ(Shown("0").Text(jobcol::kNextRun), jobrows::kActivationPending);
    TickIn(svcstate::kStopped);  // the stop resets every row's running display
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), jobrows::kActivationPending);
    EXPECT_EQ(Shown("0").Hint(jobcol::kActive), jobrows::kPendingHint);
    lock.Release();
    EXPECT_TRUE(Eventually([&] { return !Switches().SwitchPending("0"); }));
    EXPECT_EQ(RowValue("0", "ACTIVE"), "YES");
}

// A job that was off in both stores: the save's ACTIVE "0" changes nothing
// the service goes by, so nothing is written, said or waited for.
TEST_F(JobSwitchTest, AnEditOfAJobThatWasOffSwitchesNothing) {
    StartAgainWith("NO", "NO");
    Select("0");
    Switches().SetSwitchWait(std::chrono::milliseconds(300));
    HeldDatabaseLock lock(harness.databasePath);
    ASSERT_TRUE(lock.Held());
    const QString statusBefore = Status();
    WhenModalShows<TMoveJobSettingsWnd>([](TMoveJobSettingsWnd& dialog) { dialog.btnSave->click(); });
    Window().JobButtonRow().EditButton()->click();
    EXPECT_FALSE(Switches().SwitchPending("0"));
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "");
    EXPECT_EQ(Status(), statusBefore);
    QTest::qWait(3 * JobStatePolling::kRetryIntervalMs);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(StoreActive("0"), "0");
}

// Another panel on the same start folder switches the job; this panel's
// poll shows it in every place the job's state shows, both ways.
TEST_F(JobSwitchTest, ThePollShowsASwitchMadeByAnotherConnection) {
    AddMoveJob("0", "Shared", "NO");
    AddStateRow("0", "NO", "ENDED");
    TZazeDiriradFrontendWnd& window = Window();
    Select("0");
    TickIn(svcstate::kRunning);
    struct Step {
        const char* what;
        const char* active;
        int image;
        const char* question;
    };
    const Step steps[] = {
        {"switched on elsewhere", "YES", jobimage::kActive, "is enabled to run, do you want to disable the job?"},
        {"switched off elsewhere", "NO", jobimage::kInactive, "is disabled, do you want to activate the job?"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const bool on = std::string(step.active) == "YES";
        harness.Settings().WriteJobValue("0", "ACTIVE", step.active);
        harness.ExecSql(std::string("UPDATE JobDatas SET ACTIVE='") + step.active + "' WHERE SREGNAME='0'");
        TickIn(svcstate::kRunning);
        EXPECT_EQ(Shown("0").Value(jobcol::kActive), step.image);
        EXPECT_EQ(Shown("0").Italic(jobcol::kName), !on);
        EXPECT_EQ(Shown("0").Hint(jobcol::kActive), on ? jobrows::kActiveHint : jobrows::kInactiveHint);
        EXPECT_EQ(Shown("0").Text(jobcol::kNextRun).isEmpty(), !on);
        EXPECT_EQ(window.Menus().mm_ActivateselectedJob1->isEnabled(), !on);
        EXPECT_EQ(window.Menus().mp_DeactivateselectedJob1->isEnabled(), on);
        EXPECT_EQ(window.JobInspectorData().Item("nxIsActivated").value, step.active);
        // The click on the Active cell asks about the state shown.
        harness.fakes.questions.asked.clear();
        window.JobGrid()->clicked(window.GridModel()->index(window.GridModel()->RowOfJob("0"), jobcol::kActive));
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find(step.question), std::string::npos) << Messages()[0];
        EXPECT_EQ(RowValue("0", "ACTIVE"), step.active) << "answered No";
    }
}

// A switch made from the window changes the selected row's entries at once,
// before any poll: activation gives way to deactivation and back.
TEST_F(JobSwitchTest, TheSelectedRowsEntriesFollowASwitchAtOnce) {
    AddMoveJob("0", "Night faxes", "NO");
    AddStateRow("0", "NO", "ENDED");
    TZazeDiriradFrontendWnd& window = Window();
    Select("0");
    const TZazeDiriradFrontendWnd::MenuEntries& menus = window.Menus();
    ASSERT_TRUE(menus.mm_ActivateselectedJob1->isEnabled());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "activated" : "deactivated");
        Toggle("0");
        ASSERT_EQ(RowValue("0", "ACTIVE"), on ? "YES" : "NO");
        for (QAction* activate : {menus.mm_ActivateselectedJob1, menus.mp_ActivateselectedJob1})
            EXPECT_EQ(activate->isEnabled(), !on);
        for (QAction* deactivate : {menus.mm_DeactivateselectedJob1, menus.mp_DeactivateselectedJob1})
            EXPECT_EQ(deactivate->isEnabled(), on);
    }
}

// The question names the state the row showed; when the row changes while
// it is open, "Yes" answers a question no longer true and changes nothing.
TEST_F(JobSwitchTest, AYesToAQuestionTheRowNoLongerMatchesChangesNothing) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        const char* storeAfter;
        const char* rowAfter;
        const char* statusAfter;  // empty: the switch goes through
    };
    const Case cases[] = {
        {"the service switches the job off for a fatal error",
         [&] {
             harness.Settings().WriteJobValue("0", "ACTIVE", "NO");
             harness.ExecSql(
                 "UPDATE JobDatas SET ACTIVE='NO', SSTATUS='FATALERROR', SONSTIG='NO PRINTER' "
                 "WHERE SREGNAME='0'");
             TickIn(svcstate::kRunning);
         },
         "NO", "NO", "Job 'Night faxes' was switched off while the question was open: nothing is changed"},
        {"another panel switches the job off",
         [&] {
             harness.Settings().WriteJobValue("0", "ACTIVE", "NO");
             harness.ExecSql("UPDATE JobDatas SET ACTIVE='NO' WHERE SREGNAME='0'");
             TickIn(svcstate::kRunning);
         },
         "NO", "NO", "Job 'Night faxes' was switched off while the question was open: nothing is changed"},
        {"nothing changes", [] {}, "NO", "NO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAgainWith("YES", "YES");
        TickIn(svcstate::kRunning);
        bool once = false;
        harness.fakes.questions.whileMessageOpen = [&](const std::string&) {
            if (std::exchange(once, true)) return;
            c.meanwhile();
        };
        Toggle("0");
        harness.fakes.questions.whileMessageOpen = nullptr;
        EXPECT_EQ(StoreActive("0"), c.storeAfter);
        EXPECT_EQ(RowValue("0", "ACTIVE"), c.rowAfter);
        if (c.statusAfter[0] != '\0') {
            EXPECT_EQ(Status().toStdString(), c.statusAfter);
            EXPECT_EQ(RowValue("0", "STOPNOW"), "") << "no deactivation was written";
        } else {
            EXPECT_EQ(Status(), "Job 'Night faxes' is deactivated");
        }
    }
}

// A pending activation undone while the question to disable it is open:
// "Yes" must not activate the job the undo has just switched off.
TEST_F(JobSwitchTest, AYesAfterThePendingSwitchItAskedAboutWasUndoneChangesNothing) {
    StartAgainWith("0", "NO");
    HeldDatabaseLock lock(harness.databasePath);
    ASSERT_TRUE(lock.Held());
    Toggle("0");
    ASSERT_TRUE(Switches().SwitchPending("0"));
    bool once = false;
    harness.fakes.questions.whileMessageOpen = [&](const std::string&) {
        if (std::exchange(once, true)) return;
        Switches().SetSwitchWait(std::chrono::milliseconds(0));
        Switches().RetryPendingSwitches();  // the 60 s are over: undone, with its box
    };
    Toggle("0");
    harness.fakes.questions.whileMessageOpen = nullptr;
    lock.Release();
    QTest::qWait(3 * JobStatePolling::kRetryIntervalMs);
    EXPECT_EQ(StoreActive("0"), "0");
    EXPECT_EQ(RowValue("0", "ACTIVE"), "NO");
    EXPECT_EQ(Shown("0").Value(jobcol::kActive), jobimage::kInactive);
    EXPECT_EQ(Status(), "Job 'Night faxes' was switched off while the question was open: nothing is changed");
}

// A job stopped by an error looks the same whatever the service does,
// and in a panel opened while the service is stopped, until it is activated.
TEST_F(JobSwitchTest, AFatalRowLooksTheSameAcrossServiceStopsStartsAndNewPanels) {
    AddMoveJob("0", "Broken", "NO");
    harness.ExecSql(
        "INSERT INTO JobDatas VALUES ('0', 'NO', 'Broken', 'FATALERROR', '', 'NO PRINTER', "
        "'20260305 07:00:00', '20260305 07:10:00')");
    const auto expectFatalLook = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Shown("0").Run(), RunState::FatalError);
        EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "ERROR, Stopped");
        EXPECT_EQ(Shown("0").Value(jobcol::kProgress), 100);
        EXPECT_EQ(Shown("0").Value(jobcol::kActive), jobimage::kInactive);
        EXPECT_TRUE(Shown("0").Hint(jobcol::kActive).contains("NO PRINTER"));
    };
    harness.fakes.service.state = svcstate::kStopped;
    Window();
    expectFatalLook("opened while stopped");
    TickIn(svcstate::kRunning);
    expectFatalLook("service started");
    TickIn(svcstate::kStopped);
    expectFatalLook("service stopped");
    harness.CloseWindow();
    Window();
    expectFatalLook("opened again while stopped");

    TickIn(svcstate::kRunning);
    Toggle("0");
    EXPECT_EQ(RowValue("0", "SSTATUS"), "ENDED");
    EXPECT_EQ(Shown("0").Run(), RunState::Idle);
    EXPECT_NE(Shown("0").Text(jobcol::kNextRun), "ERROR, Stopped");
}

// An edit saves ACTIVE "0"; the service must see the job off too, and a
// run that goes on must be asked to stop, whatever switches follow.
TEST_F(JobSwitchTest, AnEditStopsTheRunAndLaterSwitchesNeverLoseTheStopRequest) {
    AddMoveJob("0", "Runner", "YES");
    AddStateRow("0", "YES", "STARTED");
    Window();
    Select("0");
    WhenModalShows<TMoveJobSettingsWnd>([](TMoveJobSettingsWnd& dialog) { dialog.btnSave->click(); });
    Window().JobButtonRow().EditButton()->click();
    EXPECT_EQ(StoreActive("0"), "0");
    EXPECT_EQ(RowValue("0", "ACTIVE"), "NO");
    EXPECT_EQ(RowValue("0", "STOPNOW"), "YES");
    EXPECT_EQ(RowValue("0", "SSTATUS"), "STARTED");

    // Activated before the service served the stop: the run stays 'STARTED'.
    Toggle("0");
    EXPECT_EQ(RowValue("0", "ACTIVE"), "YES");
    EXPECT_EQ(RowValue("0", "SSTATUS"), "STARTED");
    EXPECT_EQ(RowValue("0", "STARTEDAT"), "20260305 07:00:00");
    EXPECT_EQ(RowValue("0", "STARTNEXTAT"), "20260305 07:10:00") << "the run's end writes the next start";

    harness.ExecSql("UPDATE JobDatas SET STOPNOW='NO'");
    Toggle("0");
    EXPECT_EQ(RowValue("0", "ACTIVE"), "NO");
    EXPECT_EQ(RowValue("0", "STOPNOW"), "YES");
    EXPECT_EQ(StoreActive("0"), "NO");
}

TEST_F(JobSwitchTest, DeleteIsOfferedOnlyWithTheServiceStoppedAndARowSelected) {
    AddMoveJob("0", "Mover", "YES");
    TZazeDiriradFrontendWnd& window = Window();
    const auto offered = [&] {
        const bool button = window.JobButtonRow().DeleteButton()->isEnabled();
        EXPECT_EQ(window.Menus().mm_DeleteJob1->isEnabled(), button);
        EXPECT_EQ(window.Menus().mp_DeleteJob1->isEnabled(), button);
        return button;
    };
    EXPECT_FALSE(offered()) << "before the first state is known";
    for (const int code :
         {svcstate::kRunning, svcstate::kPaused, svcstate::kStartPending, svcstate::kUnknown, svcstate::kStopped}) {
        SCOPED_TRACE(code);
        const bool stopped = code == svcstate::kStopped;
        window.JobGrid()->clearSelection();
        TickIn(code);
        EXPECT_FALSE(offered()) << "no row selected";
        Select("0");  // the selection refresh
        EXPECT_EQ(offered(), stopped);
        TickIn(code);  // a tick with the row selected (the poll's refresh while running)
        EXPECT_EQ(offered(), stopped);
        EXPECT_TRUE(window.JobButtonRow().EditButton()->isEnabled());
    }
}

TEST_F(JobSwitchTest, TheInspectorFollowsAFatalSwitchOffAndShowsNothingAfterADeletion) {
    AddMoveJob("0", "Mover", "0");
    AddMoveJob("1", "Next", "NO");
    TZazeDiriradFrontendWnd& window = Window();
    TickIn(svcstate::kRunning);
    Select("0");
    Toggle("0");
    ASSERT_EQ(window.JobInspectorData().Item("nxIsActivated").value, "YES");
    ASSERT_EQ(Status(), "Job 'Mover' is activated to run");

    // The service switches the job off for a fatal error while the overview page shows.
    window.InspectorPages()->setCurrentIndex(0);
    harness.Settings().WriteJobValue("0", "ACTIVE", "NO");
    harness.ExecSql(
        "UPDATE JobDatas SET ACTIVE='NO', SSTATUS='FATALERROR', "
        "SONSTIG='DON''T FOUND SOURCE DIRECTORY' WHERE SREGNAME='0'");
    TickIn(svcstate::kRunning);
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "ERROR, Stopped");
    EXPECT_EQ(window.JobInspectorData().Item("nxIsActivated").value, "NO");
    EXPECT_EQ(Status(), "Job 'Mover' is deactivated because of a FATAL ERROR");
    EXPECT_EQ(window.InspectorPages()->currentIndex(), 0) << "a refresh does not turn the page";
    EXPECT_TRUE(window.Menus().mm_ActivateselectedJob1->isEnabled());

    TickIn(svcstate::kStopped);
    Select("0");
    ASSERT_GT(window.JobInspector()->topLevelItemCount(), 0);
    harness.fakes.questions.messageAnswers = {mb::IDYES};
    window.JobButtonRow().DeleteButton()->click();
    ASSERT_TRUE(AwaitDeletion(window));
    ASSERT_EQ(window.GridModel()->rowCount(), 1);
    EXPECT_EQ(window.SelectedRow(), -1);
    EXPECT_EQ(window.JobInspector()->topLevelItemCount(), 0) << "not the job that moved up";
    EXPECT_FALSE(window.JobButtonRow().DeleteButton()->isEnabled());
}

}  // namespace
