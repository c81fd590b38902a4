// The main window against a real hive and a real dest.ABS in a temporary
// start folder: start-up, placement, right panel, tear-down and failures.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest/QTest>
#include <fstream>
#include <map>
#include <optional>

#include "PanelHarness.h"
#include "RunProgram.h"
#include "Strings.h"

namespace {

// The login name of the effective user. It is "" when there is no passwd entry for it, which the
// domain test refuses with an assertion.
std::string LoginName() {
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

// Sets or unsets an environment variable while it lives.
class ScopedEnv {
public:
    // The old value is saved before the change. A nullopt value unsets the variable, and a
    // non-null one overwrites it.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back the saved value, or unsets the variable if there was none before.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, not a copy of the name, so the name must outlive the object. Here
    // it is always a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(MainWindowTest, StartUpWritesPathVersionAndTheEmptyDefaultMasks) {
    PanelHarness harness;
    // ABORT_PR_STATUS and STOP_JOB_STATUS are set beforehand. The check below expects them left as
    // they are, while empty masks get their defaults.
    harness.SetRoot("ABORT_PR_STATUS", "abc");  // not a number, but not empty: kept
    harness.SetRoot("STOP_JOB_STATUS", "7");
    harness.fakes.service.installed = true;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();

    EXPECT_EQ(harness.Root("FRONTEND_PATH"), harness.folder.Path());
    EXPECT_EQ(harness.Root("QORTF_VERS"), "1.0.3.2");
    const std::pair<const char*, const char*> masks[] = {
        {"ABORT_PR_ATTR", "0"},   {"ABORT_PR_STATUS", "abc"},    {"ABORT_JOB_STATUS", "1090"},
        {"STOP_PR_ATTR", "1024"}, {"STOP_PR_STATUS", "5509202"}, {"STOP_JOB_STATUS", "7"},
    };
    for (const auto& [name, value] : masks) EXPECT_EQ(harness.Root(name), value) << name;
    // A normal start-up asks the user nothing.
    EXPECT_TRUE(harness.fakes.questions.asked.empty());

    EXPECT_EQ(window.ServiceProgramPath(), harness.folder / "Quorvex");
    EXPECT_EQ(window.Database().Path(), harness.folder / "dest.ABS");
    EXPECT_TRUE(window.StatusTimer()->isActive());
    EXPECT_FALSE(window.JobRunningTimer()->isActive());
    // The status timer polls every 500 ms. The job-running timer stays off at start.
    EXPECT_EQ(window.StatusTimer()->interval(), 500);
    // Installed: the status strip, not the banner.
    EXPECT_FALSE(window.Banner().isVisible());
    EXPECT_TRUE(window.Strip().isVisible());
    EXPECT_FALSE(window.Menus().mm_Installasservice1->isEnabled());
    EXPECT_TRUE(window.Menus().mm_Removefromservices1->isEnabled());
}

TEST(MainWindowTest, NotInstalledShowsTheInstallBanner) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    EXPECT_TRUE(window.Banner().isVisible());
    EXPECT_FALSE(window.Strip().isVisible());
    EXPECT_TRUE(window.Menus().mm_Installasservice1->isEnabled());
    EXPECT_FALSE(window.Menus().mm_Removefromservices1->isEnabled());
}

TEST(MainWindowTest, UserAccountIsTheDomainAndTheEffectiveLoginName) {
    const std::string user = LoginName();
    ASSERT_FALSE(user.empty());
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::string("CORP"), "CORP\\" + user},
        {std::string(""), user},
        {std::nullopt, user},
    };
    for (const auto& [domain, shown] : cases) {
        // The variable is set before the harness and window are made, so the window reads it at
        // start-up. It is restored at the end of each pass.
        ScopedEnv env("USERDOMAIN", domain);
        PanelHarness harness;
        EXPECT_EQ(harness.MakeWindow().Strip().UserAccountLabel()->text().toStdString(), shown);
    }
}

TEST(MainWindowTest, TearDownWritesThePlacementAndASecondStartRestoresIt) {
    PanelHarness harness;
    QPoint client;
    {
        TZazeDiriradFrontendWnd& window = harness.MakeWindow();
        window.move(40, 30);
        window.resize(800, 500);
        window.Menus().mm_ViewOverviewwindow1->trigger();  // hides the right panel
        // geometry() gives the client area, below the frame's title bar. WndLeft and WndTop are
        // expected to hold these client coordinates.
        client = window.geometry().topLeft();              // below the frame's title bar
        harness.CloseWindow();
    }
    EXPECT_EQ(harness.Root("WndLeft"), std::to_string(client.x()));
    EXPECT_EQ(harness.Root("WndTop"), std::to_string(client.y()));
    EXPECT_EQ(harness.Root("WndHeight"), "500");
    EXPECT_EQ(harness.Root("WndWidth"), "800");
    EXPECT_EQ(harness.Root("PanRightVisible"), "NO");
    // StrToIntDef falls back to -1, so a missing or non-numeric width fails this check the same
    // way a zero width would.
    EXPECT_GT(StrToIntDef(harness.Root("PanRightWidth"), -1), 0);

    // A known width is stored so the restore can be checked exactly. It must be above the panel's
    // minimum width, or the panel would not take it.
    harness.SetRoot("PanRightWidth", "300");  // above the panel's minimum width
    TZazeDiriradFrontendWnd& again = harness.MakeWindow();
    EXPECT_EQ(again.pos(), QPoint(40, 30));
    EXPECT_EQ(again.size(), QSize(800, 500));
    EXPECT_FALSE(again.RightPanelVisible());
    // ImageIndexOf is -1 while the panel is hidden and 5 once it is shown.
    EXPECT_EQ(TZazeDiriradFrontendWnd::ImageIndexOf(again.Menus().mm_ViewOverviewwindow1), -1);
    again.Menus().mm_ViewOverviewwindow1->trigger();
    EXPECT_TRUE(again.RightPanelVisible());
    EXPECT_EQ(TZazeDiriradFrontendWnd::ImageIndexOf(again.Menus().mm_ViewOverviewwindow1), 5);
    // The panel width settles after layout, so it is polled rather than read once.
    ASSERT_TRUE(Eventually([&] { return again.RightPanel()->width() == 300; })) << again.RightPanel()->width();
}

TEST(MainWindowTest, EachStoredPlacementValueIsAppliedOnItsOwn) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        bool leftKept, topKept, heightKept, widthKept, panelShown;
    };
    // Each axis applies on its own. A stored top moves the window even without a height. A left of
    // -1, and values that are not numbers, are ignored, while a width given with it still applies.
    // Only "NO" in upper case hides the panel.
    const Case cases[] = {
        {"first start", {}, true, true, true, true, true},
        {"top without height", {{"WndTop", "70"}}, true, false, true, true, true},
        {"left of -1", {{"WndLeft", "-1"}, {"WndWidth", "700"}}, true, true, true, false, true},
        {"not numbers", {{"WndLeft", "x"}, {"WndHeight", "4OO"}}, true, true, true, true, true},
        {"panel no in lower case", {{"PanRightVisible", "no"}}, true, true, true, true, true},
        {"panel YES", {{"PanRightVisible", "YES"}}, true, true, true, true, true},
        {"panel NO", {{"PanRightVisible", "NO"}}, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        PanelHarness harness;
        for (const auto& [name, value] : c.stored) harness.SetRoot(name, value);
        // The window is made without being shown, so its design placement can be read before show
        // applies the stored values.
        TZazeDiriradFrontendWnd& design = harness.MakeWindow(false);
        const QPoint designPos = design.pos();
        const QSize designSize = design.size();
        design.show();
        QApplication::processEvents();  // a single stored axis is applied once the window is placed
        EXPECT_EQ(design.pos().x() == designPos.x(), c.leftKept) << c.name;
        EXPECT_EQ(design.pos().y() == designPos.y(), c.topKept) << c.name;
        EXPECT_EQ(design.size().height() == designSize.height(), c.heightKept) << c.name;
        EXPECT_EQ(design.size().width() == designSize.width(), c.widthKept) << c.name;
        EXPECT_EQ(design.RightPanelVisible(), c.panelShown) << c.name;
    }
}

TEST(MainWindowTest, ClosingARightPageHidesThePanelAndKeepsThePage) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    ASSERT_TRUE(window.RightPanelVisible());
    // Closing page 1 of the right panel hides the panel, but both pages stay in the tab widget, so
    // the menu can bring it back.
    emit window.InspectorPages()->tabCloseRequested(1);
    EXPECT_FALSE(window.RightPanelVisible());
    EXPECT_EQ(window.InspectorPages()->count(), 2);
    EXPECT_EQ(TZazeDiriradFrontendWnd::ImageIndexOf(window.Menus().mm_ViewOverviewwindow1), -1);
    window.Menus().mm_ViewOverviewwindow1->trigger();
    EXPECT_TRUE(window.RightPanelVisible());
}

TEST(MainWindowTest, MasterLogSettingsFillTheOverviewPage) {
    PanelHarness harness;
    harness.SetRoot("MASTERERRORLOGENABLED", "YES");
    harness.SetRoot("MASTERERRORLOGFILE", "/var/log/quorvex/errors.log");
    harness.SetRoot("MASTERLOGENABLED", "yes");  // only "YES" switches on
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const InspectorData& page = window.OverviewData();
    EXPECT_EQ(page.Item("nxCbErrorLog").value, "YES");
    // An enabled log shows green in both value and caption; a disabled one shows red.
    EXPECT_EQ(page.Item("nxCbErrorLog").valueColor, QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(page.Item("nxCbErrorLog").captionColor, QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(page.Item("nxErrorLog").value, "/var/log/quorvex/errors.log");
    EXPECT_TRUE(page.Item("nxOpenErrorLog").visible);
    EXPECT_EQ(page.Item("nxCbMasterLog").value, "NO");
    EXPECT_EQ(page.Item("nxCbMasterLog").valueColor, QColor(0xFF, 0x00, 0x00));
    // The open item is hidden while its log is switched off.
    EXPECT_FALSE(page.Item("nxOpenMasterLog").visible);
}

// The service reads the master log settings when it starts: while it runs
// the page says a change waits for its next start.
TEST(MainWindowTest, TheMasterLogPageSaysWhenTheRunningServiceTakesAChange) {
    PanelHarness harness;
    harness.fakes.service.installed = true;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    // With the timer stopped, only TickAndWait updates the window, so each state is read exactly
    // once.
    window.StatusTimer()->stop();
    const InspectorData& page = window.OverviewData();
    const InspectorSection& note = page.Section("nxServiceRunsNote");
    EXPECT_EQ(note.caption, "Changes apply at next start");
    EXPECT_NE(note.hint.indexOf("takes effect at its next start"), -1);
    // The note shows while the service is running, paused, stop-pending or start-pending. It hides
    // for stopped and unknown. Stopped comes twice, to check that the note hides again after being
    // shown.
    const std::pair<int, bool> states[] = {{svcstate::kStopped, false}, {svcstate::kRunning, true},
                                           {svcstate::kPaused, true},   {svcstate::kStopPending, true},
                                           {svcstate::kStopped, false}, {svcstate::kStartPending, true},
                                           {svcstate::kUnknown, false}};
    for (const auto& [code, shown] : states) {
        SCOPED_TRACE(code);
        harness.fakes.service.state = code;
        ASSERT_TRUE(TickAndWait(window));
        EXPECT_EQ(note.visible, shown);
    }
}

// The panel started in the wrong folder opens where the administrator left
// it, and its close writes back the same placement, not its design one.
TEST(MainWindowTest, APanelStartedWithoutTheJobDatabaseKeepsTheStoredPlacement) {
    // Without a database the panel still starts and reads its placement from the hive.
    PanelHarness harness(/*withDatabase=*/false);
    const std::map<std::string, std::string> stored = {{"WndLeft", "60"},
                                                       {"WndTop", "50"},
                                                       {"WndHeight", "520"},
                                                       {"WndWidth", "780"},
                                                       {"PanRightVisible", "NO"}};
    for (const auto& [name, value] : stored) harness.SetRoot(name, value);
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    ASSERT_EQ(harness.fakes.questions.Messages().size(), 1u) << "the missing database is said";
    // The stored left and top are client coordinates, so geometry(), not pos(), must equal them.
    EXPECT_EQ(window.geometry(), QRect(60, 50, 780, 520));
    EXPECT_FALSE(window.RightPanelVisible());
    harness.CloseWindow();
    // The close writes back exactly the stored values, not the design placement.
    for (const auto& [name, value] : stored) EXPECT_EQ(harness.Root(name), value) << name;
}

TEST(MainWindowTest, AMissingJobDatabaseIsSaidClearlyAndTheWindowLives) {
    PanelHarness harness(/*withDatabase=*/false);
    harness.AddJob("0", {{"NAME", "Faxes"}, {"ACTIVE", "YES"}});
    // A FRONTEND_PATH set beforehand shows whether start-up rewrote it.
    harness.SetRoot("FRONTEND_PATH", "/srv/quorvex");  // where the running service finds its database
    harness.fakes.service.installed = true;
    harness.fakes.service.state = svcstate::kRunning;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const auto messages = harness.fakes.questions.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The one error message names the full dest.ABS path and says it cannot be opened. The icon
    // bits are masked out of the flags and compared on their own.
    EXPECT_NE(messages[0].text.find(harness.folder / "dest.ABS"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find("cannot be opened"), std::string::npos) << messages[0].text;
    EXPECT_EQ(messages[0].flags & mb::kIconMask, mb::MB_ICONERROR);
    // The jobs are listed; the service is not re-pointed; the rest of the
    // start-up is not done, but the service strip shows the service as it is.
    EXPECT_EQ(window.GridModel()->rowCount(), 1);
    EXPECT_EQ(harness.Root("FRONTEND_PATH"), "/srv/quorvex");
    // An empty version shows that the start-up steps after the database check were skipped.
    EXPECT_EQ(harness.Root("QORTF_VERS"), "");
    EXPECT_TRUE(window.StatusTimer()->isActive());
    EXPECT_TRUE(window.Strip().isVisible());
    EXPECT_FALSE(window.Banner().isVisible());
    EXPECT_EQ(window.ServiceState(), svcstate::kRunning);
    harness.CloseWindow();
    // The close still writes the placement even though start-up stopped early.
    EXPECT_EQ(harness.Root("PanRightVisible"), "YES");
}

TEST(MainWindowTest, AnUnreadableHiveIsSaidOnceNotOncePerValue) {
    PanelHarness harness;
    {
        // 4096 copies of one byte replace the hive, so every read of it fails.
        std::ofstream garbage(harness.hive, std::ios::binary | std::ios::trunc);
        garbage << std::string(4096, '\x5a');
    }
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const auto messages = harness.fakes.questions.Messages();
    ASSERT_FALSE(messages.empty());
    // Many values are read at start-up, but their failures give only one message.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags & mb::kIconMask, mb::MB_ICONERROR);
    EXPECT_NE(messages[0].text.find(harness.hive), std::string::npos) << messages[0].text;
    // No jobs can be read, so the grid is empty.
    EXPECT_EQ(window.GridModel()->rowCount(), 0);
    harness.CloseWindow();
    // The tear-down's six writes fail alike, and say so once.
    EXPECT_EQ(harness.fakes.questions.Messages().size(), 2u);
}

TEST(MainWindowTest, SomethingOddThrownAtStartUpIsShownAndLaterRegistryFailuresStillAre) {
    PanelHarness harness;
    // The fake service throws something with no text. The window still shows an error message,
    // with empty text.
    harness.fakes.service.throwsOddly = true;
    harness.MakeWindow();
    auto messages = harness.fakes.questions.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "");
    EXPECT_EQ(messages[0].flags & mb::kIconMask, mb::MB_ICONERROR);
    // The fake stops throwing, so the next failure comes only from the hive spoiled below.
    harness.fakes.service.throwsOddly = false;
    {
        std::ofstream garbage(harness.hive, std::ios::binary | std::ios::trunc);
        garbage << std::string(4096, '\x5a');
    }
    harness.CloseWindow();
    messages = harness.fakes.questions.Messages();
    ASSERT_EQ(messages.size(), 2u) << "the tear-down's registry failure was not shown";
    // The tear-down's message names WndLeft, which shows it came from the placement writes.
    EXPECT_NE(messages[1].text.find("WndLeft"), std::string::npos) << messages[1].text;
}

// The panel started in a folder that was removed: it cannot tell where it
// is, says so and ends, without writing FRONTEND_PATH.
TEST(MainWindowTest, AStartFolderRemovedBeforeTheStartIsSaidAndTheProgramEnds) {
    PanelHarness harness;
    harness.SetRoot("FRONTEND_PATH", "/srv/quorvex");
    const std::string gone = harness.folder / "gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    // A descriptor to the current folder allows a return after the folder the process sits in is
    // removed.
    const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    // The process now sits in a folder that no longer exists, and the child program inherits it.
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    // The panel runs as its own program on the offscreen platform, with the test hive, and is
    // stopped after 30 seconds.
    const testsupport::ProgramResult result = testsupport::RunProgram(
        {QUORVEX_PANEL_PROGRAM}, {{"QT_QPA_PLATFORM", "offscreen"}, {"QUORVEX_REGISTRY", harness.hive}},
        std::chrono::seconds(30));
    // Returning through the saved descriptor restores the current folder for the tests that
    // follow, whatever happens in the checks below.
    EXPECT_EQ(fchdir(home), 0);
    close(home);
    EXPECT_FALSE(result.timedOut) << "the panel came up in a folder that is gone";
    // Exit code 2 and the message on stderr show the start ended on purpose rather than by a crash
    // or a timeout.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("cannot tell its current folder"), std::string::npos) << result.err;
    // FRONTEND_PATH is still the value set before, so nothing was written.
    EXPECT_EQ(harness.Root("FRONTEND_PATH"), "/srv/quorvex");
}

}  // namespace
