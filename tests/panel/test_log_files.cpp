// Log files: the master log switches and file choices, the open commands,
// the viewer setting, and a real viewer started with the log's path as its
// one argument.

#include <sys/stat.h>

#include <QComboBox>
#include <QTreeWidgetItemIterator>
#include <filesystem>

#include "DialogFixture.h"
#include "PanelHarness.h"
#include "RunProgram.h"
#include "dialogs/ExternalViewerWnd.h"
#include "dialogs/LogFiles.h"
#include "models/JobInspector.h"
#include "models/JobSettingsText.h"
#include "ports/DetachedProgramStarter.h"

using logfiles::Log;
using logfiles::LogFileCommands;

namespace {

// A program that writes how many arguments it got and each of them, NUL
// separated, into the file `record` beside it.
std::string MakeRecordingViewer(const std::string& folder) {
    // The viewer lives in the test folder and writes its record beside itself, so each test reads
    // its own record and never another test's.
    const std::string path = folder + "/viewer";
    // The script counts its arguments on the first line, then writes each one followed by a NUL
    // byte. It writes to record.tmp and renames it at the end, so a reader that sees record sees
    // the whole file. For one argument p the file holds "1\n" + p + "\0", which is what the
    // real-starter test compares against.
    testsupport::WriteFile(path,
                           "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/record\"\n"
                           "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.tmp\"; done\n"
                           "mv \"$out.tmp\" \"$out\"\n");
    // Mode 0755 makes the script executable, so the real starter can run it directly as a program.
    chmod(path.c_str(), 0755);
    return path;
}

// Settings, questions and folder come from DialogTest. Every command here works on those shared
// fakes, which the cases clear or overwrite as they go.
class LogFiles : public DialogTest {
protected:
    void SetUp() override {
        // The same recording script serves as the desktop's opener in most cases, so a case can
        // tell from programs.started whether the opener or a configured viewer was picked.
        opener = MakeRecordingViewer(folder.Path());
        overview = jobinspector::MakeOverviewInspector();
    }
    // Each call builds new commands over the shared fakes. Only the desktop opener changes from
    // case to case, so a case can give a name that does not exist.
    LogFileCommands Commands(const std::string& desktopOpener) {
        return LogFileCommands(settings, questions, programs, desktopOpener);
    }
    std::string opener;
    // Records each start request and returns programs.result. The failure case sets that result to
    // make a start fail.
    FakePrograms programs;
    InspectorData overview;
};

TEST_F(LogFiles, AChosenMasterLogFileIsStoredWithItsExtensionAndSwitchesTheLogOn) {
    auto logs = Commands(opener);
    settings.WriteBaseValue("MASTERLOGENABLED", "NO");
    settings.WriteBaseValue("MASTERERRORLOGENABLED", "NO");
    // chosen is what the file prompt answers and stored is what the setting must hold. A master
    // log chosen without an extension gets ".log" added, while an error log chosen as ".txt" keeps
    // that name.
    struct Case {
        Log log;
        std::string chosen, stored;
        const char *fileValue, *enabledValue, *switchId;
    };
    for (const Case& c : {Case{Log::Master, "/var/log/quorvex/master", "/var/log/quorvex/master.log", "MASTERLOGFILE",
                               "MASTERLOGENABLED", "nxCbMasterLog"},
                          Case{Log::Error, "/var/log/q.d/errors.txt", "/var/log/q.d/errors.txt", "MASTERERRORLOGFILE",
                               "MASTERERRORLOGENABLED", "nxCbErrorLog"}}) {
        SCOPED_TRACE(c.chosen);
        // The queued answer is taken by the next text prompt. When the queue is empty the prompt
        // counts as cancelled.
        questions.textAnswers = {c.chosen};
        logs.ChooseMasterLogFile(overview, c.log);
        EXPECT_EQ(settings.ReadBaseValue(c.fileValue), c.stored);
        EXPECT_EQ(settings.ReadBaseValue(c.enabledValue), "YES");
        // The switch item in the overview follows the stored switch, in both its value and its
        // colours.
        EXPECT_EQ(overview.Item(c.switchId).value, "YES");
        EXPECT_EQ(overview.Item(c.switchId).valueColor, jobinspector::kYesColor);
        EXPECT_EQ(overview.Item(c.switchId).captionColor, jobinspector::kYesColor);
    }
    EXPECT_EQ(overview.Item("nxMasterLog").value, "/var/log/quorvex/master.log");
    // The items keep their descriptions; the path is their value.
    EXPECT_EQ(overview.Item("nxMasterLog").hint, "All datas will be written to this log file");
    EXPECT_EQ(overview.Item("nxErrorLog").hint, "All Fatal Errors will be written to this Log file");
    EXPECT_TRUE(overview.Item("nxOpenMasterLog").visible);
    EXPECT_TRUE(overview.Item("nxOpenErrorLog").visible);
    // Nothing was stored before the first choice, so the prompt starts empty. Its text is the
    // log-file filter.
    EXPECT_EQ(questions.asked[0].startValue, "");
    EXPECT_EQ(questions.asked[0].text, jobtext::kLogFileFilter);

    // Cancelled: nothing changes; the start file is the current one.
    logs.ChooseMasterLogFile(overview, Log::Master);
    // No answer is queued here, so this second call is a cancelled prompt. It must have started at
    // the file chosen above and left that setting as it was.
    EXPECT_EQ(questions.asked.back().startValue, "/var/log/quorvex/master.log");
    EXPECT_EQ(settings.ReadBaseValue("MASTERLOGFILE"), "/var/log/quorvex/master.log");

    // A click on a switch stores nothing; the entry chosen in it is stored and coloured.
    EXPECT_FALSE(logs.OverviewItemClicked(overview, "nxCbMasterLog"));
    EXPECT_EQ(settings.ReadBaseValue("MASTERLOGENABLED"), "YES");
    // An entry other than YES or NO is refused and changes nothing.
    EXPECT_FALSE(logs.OverviewChoiceMade(overview, "nxCbMasterLog", "maybe"));
    EXPECT_TRUE(logs.OverviewChoiceMade(overview, "nxCbMasterLog", "NO"));
    EXPECT_EQ(settings.ReadBaseValue("MASTERLOGENABLED"), "NO");
    EXPECT_EQ(overview.Item("nxCbMasterLog").valueColor, jobinspector::kNoColor);
    EXPECT_EQ(settings.ReadBaseValue("MASTERLOGFILE"), "/var/log/quorvex/master.log") << "only the switch changes";
    // An id the commands do not know returns false.
    EXPECT_FALSE(logs.OverviewItemClicked(overview, "nxSomethingElse"));
}

TEST_F(LogFiles, OpenCommandsOpenExistingLogsAndNameWhatIsMissing) {
    // The existing log holds one line. The missing path is never created.
    const std::string existing = folder / "there.log";
    testsupport::WriteFile(existing, "a line\n");
    const std::string missing = folder / "gone.log";
    struct Case {
        const char* name;
        Log log;
        std::string path;
        std::string message;  // "" when the log opens
    };
    // Only an undefined error log has its own message. An undefined or missing master or job log,
    // and a folder in place of a file, all get the general "not exists" message.
    const std::vector<Case> cases = {
        {"error log undefined", Log::Error, "", "No Error Logfile is defined yet"},
        {"error log missing", Log::Error, missing, "Logfile not exists in filesystem"},
        {"master log undefined", Log::Master, "", "Logfile not exists in filesystem"},
        {"master log missing", Log::Master, missing, "Logfile not exists in filesystem"},
        {"job log undefined", Log::Job, "", "Logfile not exists in filesystem"},
        {"job log missing", Log::Job, missing, "Logfile not exists in filesystem"},
        {"a folder is no log", Log::Job, folder.Path(), "Logfile not exists in filesystem"},
        {"error log", Log::Error, existing, ""},
        {"master log", Log::Master, existing, ""},
        {"job log", Log::Job, existing, ""},
    };
    auto logs = Commands(opener);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fakes are cleared for every case, so the counts below see only this case's prompts
        // and starts.
        questions.asked.clear();
        programs.started.clear();
        logs.OpenLog(c.log, c.path);
        if (c.message.empty()) {
            EXPECT_TRUE(questions.Messages().empty());
            // An existing log starts exactly one program, the opener, and its only argument is the
            // log path.
            ASSERT_EQ(programs.started.size(), 1u);
            EXPECT_EQ(programs.started[0].program, opener);
            EXPECT_EQ(programs.started[0].arguments, std::vector<std::string>{c.path});
        } else {
            EXPECT_TRUE(programs.started.empty());
            ASSERT_EQ(questions.Messages().size(), 1u);
            EXPECT_EQ(questions.Messages()[0].text, c.message);
            // Each refusal is one OK-only warning, and nothing is started.
            EXPECT_EQ(questions.Messages()[0].flags, mb::MB_OK | mb::MB_ICONWARNING);
        }
    }
    // The overview's open items take the path their file item shows.
    overview.Item("nxErrorLog").value = QString::fromStdString(existing);
    programs.started.clear();
    EXPECT_TRUE(logs.OverviewItemClicked(overview, "nxOpenErrorLog"));
    ASSERT_EQ(programs.started.size(), 1u);
    EXPECT_EQ(programs.started[0].arguments, std::vector<std::string>{existing});
}

TEST_F(LogFiles, TheViewerIsTheConfiguredProgramOrTheDesktopsOpener) {
    const std::string log = folder / "job.log";
    testsupport::WriteFile(log, "x\n");
    const std::string viewer = folder / "myviewer";
    testsupport::WriteFile(viewer, "#!/bin/sh\n");
    chmod(viewer.c_str(), 0755);
    struct Case {
        const char* name;
        std::string stored;
        std::string desktopOpener;
        std::string program;  // "" when nothing starts
    };
    // A configured viewer that exists is used even when no desktop opener is installed. A
    // configured viewer that is gone, or none at all, falls back to the opener. With neither, one
    // message names the opener that is missing and nothing starts.
    const std::vector<Case> cases = {
        {"configured viewer", viewer, opener, viewer},
        {"configured viewer, no opener installed", viewer, "quorvex-no-such-opener", viewer},
        {"none configured", "", opener, opener},
        {"configured one is gone", folder / "removed-viewer", opener, opener},
        {"nothing to open with", "", "quorvex-no-such-opener", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXTERNALEDITOR holds the configured viewer; "" means none is configured.
        settings.WriteBaseValue("EXTERNALEDITOR", c.stored);
        questions.asked.clear();
        programs.started.clear();
        Commands(c.desktopOpener).OpenLog(Log::Job, log);
        if (c.program.empty()) {
            EXPECT_TRUE(programs.started.empty());
            ASSERT_EQ(questions.Messages().size(), 1u);
            EXPECT_NE(questions.Messages()[0].text.find("quorvex-no-such-opener was not found"), std::string::npos)
                << questions.Messages()[0].text;
            continue;
        }
        ASSERT_EQ(programs.started.size(), 1u);
        EXPECT_EQ(programs.started[0].program, c.program);
        EXPECT_TRUE(questions.Messages().empty());
    }
    // A viewer that cannot be started is said so, with the reason.
    settings.WriteBaseValue("EXTERNALEDITOR", "");
    // The fake starter now reports a failure with a reason. The message joins its lead-in and the
    // reason with "\r\n".
    programs.result = {false, "permission denied"};
    questions.asked.clear();
    Commands(opener).OpenLog(Log::Job, log);
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_EQ(questions.Messages()[0].text, "The viewer '" + opener + "' cannot be started:\r\npermission denied");
}

TEST_F(LogFiles, TheViewerSettingIsKeptReplacedClearedOrRefused) {
    const std::string first = folder / "first-viewer";
    const std::string second = folder / "second-viewer";
    testsupport::WriteFile(first, "");
    testsupport::WriteFile(second, "");
    struct Case {
        const char* name;
        std::string before;
        // shown records what the path edit held when the dialog opened, before act touches it.
        std::string shown;  // what the edit shows at first
        std::function<void(TExternalViewerWnd&)> act;
        std::string after;
    };
    // Abort keeps the old setting. Install stores the path only if it names an existing file
    // exactly: leading or trailing blanks, or blanks alone, are refused. An empty edit stores "",
    // which sends later opens back to the desktop's opener. A stored viewer that no longer exists
    // is shown as empty, so Install then stores "".
    const std::vector<Case> cases = {
        {"abort keeps", first, first,
         [&](auto& d) {
             d.edEditor->setText(QString::fromStdString(second));
             d.btnAbort->click();
         },
         first},
        {"an existing file replaces", first, first,
         [&](auto& d) {
             // The browse button takes the queued answer and puts it in the edit.
             questions.textAnswers = {second};
             d.edEditorButton->click();
             d.btnInstall->click();
         },
         second},
        {"a path that does not exist is refused", first, first,
         [&](auto& d) {
             d.edEditor->setText(QString::fromStdString(folder / "no-such-viewer"));
             d.btnInstall->click();
         },
         first},
        {"blanks before an existing path name no file: refused", first, first,
         [&](auto& d) {
             d.edEditor->setText(QString::fromStdString("  " + second));
             d.btnInstall->click();
         },
         first},
        {"blanks after it too", first, first,
         [&](auto& d) {
             d.edEditor->setText(QString::fromStdString(second + " "));
             d.btnInstall->click();
         },
         first},
        {"blanks alone are no path either", first, first,
         [](auto& d) {
             d.edEditor->setText("   ");
             d.btnInstall->click();
         },
         first},
        {"empty goes back to the opener", first, first,
         [](auto& d) {
             d.edEditor->clear();
             d.btnInstall->click();
         },
         ""},
        {"a stored viewer that is gone shows empty", folder / "vanished", "", [](auto& d) { d.btnInstall->click(); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.WriteBaseValue("EXTERNALEDITOR", c.before);
        std::string shown;
        // The callback runs once the dialog is up and modal. It reads the edit first, then acts;
        // each act closes the dialog, which lets ConfigureViewer return.
        WhenModalShows<TExternalViewerWnd>([&](TExternalViewerWnd& dialog) {
            shown = dialog.edEditor->text().toStdString();
            c.act(dialog);
        });
        // ConfigureViewer returns once the dialog has been closed by the case's action.
        Commands(opener).ConfigureViewer(nullptr);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(settings.ReadBaseValue("EXTERNALEDITOR"), c.after);
    }
}

// The real starter: the viewer gets the path as its one argument, whatever
// the path holds, and nothing else runs.
TEST_F(LogFiles, ARealViewerGetsTheExactPathAsItsOneArgument) {
    // The folder name holds an apostrophe, double quotes, a semicolon and a $( ) command
    // substitution.
    const std::string logFolder = folder / "it's a \"log\"; folder $(touch pwned)";
    std::filesystem::create_directories(logFolder);
    // The file name adds a space, a semicolon, backticks and single quotes. A shell that read this
    // path would run parts of it.
    const std::string log = logFolder + "/job 1; touch pwned2 `touch pwned3` 'q'.log";
    testsupport::WriteFile(log, "x\n");
    // This is the real starter, not the fake one, so the viewer really runs, detached from the
    // test.
    DetachedProgramStarter starter;
    // The second round makes the recording script the configured viewer and names a desktop opener
    // that does not exist. A record in that round can only come from the configured viewer.
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "as EXTERNALEDITOR" : "as the desktop's opener");
        // The old record is removed so the wait below sees only this round's run.
        std::filesystem::remove(folder / "record");
        settings.WriteBaseValue("EXTERNALEDITOR", configured ? opener : "");
        LogFileCommands logs(settings, questions, starter, configured ? "quorvex-no-such-opener" : opener);
        logs.OpenLog(Log::Job, log);
        // A message here would mean the start was refused. The stream prints it when the assertion
        // fails.
        ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;
        // The viewer runs detached, so the test polls for its record. The rename in the script
        // makes the record whole once it appears.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(folder / "record"); }));
        const std::string record = testsupport::ReadFile(folder / "record");
        // Exactly one argument, equal to the path byte for byte: no splitting at spaces and no
        // quoting left in.
        EXPECT_EQ(record, "1\n" + log + std::string(1, '\0'));
    }
    // Each marker file would appear only if some part of the path had been run as a command. The
    // test looks in the test folder, the log folder and the root.
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
        EXPECT_FALSE(std::filesystem::exists(logFolder + "/" + name)) << name;
        EXPECT_FALSE(std::filesystem::exists(std::string("/") + name)) << name;
    }
}

// Clicks the inspector row of the item `id` where the user would.
void ClickItem(InspectorView& view, const QString& id) {
    // Each inspector row keeps its id in column 0 under Qt::UserRole + 1. The loop stops at that
    // row, or at the end of the tree.
    QTreeWidgetItemIterator it(&view);
    for (; *it != nullptr; ++it) {
        if ((*it)->data(0, Qt::UserRole + 1).toString() == id) break;
    }
    // In a void function ASSERT_NE only returns, so a missing id fails the test without clicking
    // anything.
    ASSERT_NE(*it, nullptr) << id.toStdString();
    // Scrolling first puts the row on screen, so its visual rect is a point that can really be
    // clicked.
    view.scrollToItem(*it);
    const QRect cell = view.visualItemRect(*it);
    // The click lands 40 pixels in from the row's left edge, halfway down the row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 40, cell.center().y()));
}

// The main window's items and commands reach these commands.
TEST(LogFilesInTheWindow, TheWindowsItemsRunTheCommands) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    // The links "here" choose the files.
    harness.fakes.questions.textAnswers = {harness.folder / "master", harness.folder / "errors"};
    ClickItem(*window.OverviewInspector(), "nxMasterLogLink");
    // The answer has no extension, so ".log" is added to it, as in the commands test.
    EXPECT_EQ(harness.Root("MASTERLOGFILE"), harness.folder / "master.log");
    EXPECT_EQ(window.OverviewData().Item("nxMasterLog").value.toStdString(), harness.folder / "master.log");
    EXPECT_EQ(harness.Root("MASTERLOGENABLED"), "YES");
    ClickItem(*window.OverviewInspector(), "nxErrorLogLink");
    EXPECT_EQ(harness.Root("MASTERERRORLOGFILE"), harness.folder / "errors.log");

    // A stray click on a switch changes nothing; it is a drop-down list,
    // and only the entry picked there is stored.
    ClickItem(*window.OverviewInspector(), "nxCbMasterLog");
    // The switch is still YES after the stray click.
    EXPECT_EQ(harness.Root("MASTERLOGENABLED"), "YES");
    auto* masterSwitch = window.OverviewInspector()->findChild<QComboBox*>("nxCbMasterLog");
    ASSERT_NE(masterSwitch, nullptr);
    EXPECT_EQ(masterSwitch->currentText(), "YES");
    // This emits the list's activated signal for index 1, as if a user had picked it. From YES,
    // the only other entry checked, NO, is expected.
    emit masterSwitch->activated(1);
    // QTRY_* report to QTest, not to GoogleTest: wait with qWaitFor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.Root("MASTERLOGENABLED") == "NO"; }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The list is looked up again on each poll, so the check sees whatever list the view shows
        // after the change.
        auto* shown = window.OverviewInspector()->findChild<QComboBox*>("nxCbMasterLog");
        return shown != nullptr && shown->currentText() == "NO";
    }));

    harness.fakes.questions.asked.clear();
    // The job inspector's open item, with no job log in place, gets the general "not exists"
    // message.
    emit window.JobInspector()->itemClickedById("nxOpenLogfile");
    ASSERT_EQ(harness.fakes.questions.Messages().size(), 1u);
    EXPECT_EQ(harness.fakes.questions.Messages()[0].text, "Logfile not exists in filesystem");

    bool viewerShown = false;
    // The dialog is closed with Abort as soon as it shows, so the menu action returns and the flag
    // proves that it opened.
    WhenModalShows<TExternalViewerWnd>([&](TExternalViewerWnd& dialog) {
        viewerShown = true;
        dialog.btnAbort->click();
    });
    window.Menus().mm_Configureexternalviewerforlogfiles1->trigger();
    EXPECT_TRUE(viewerShown);
}

}  // namespace
