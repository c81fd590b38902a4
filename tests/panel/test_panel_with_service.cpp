// The panel driving the real service program through the real service
// manager: installation through the install form, start, pause, continue,
// stop and removal with the status ticks after each, move jobs that the
// service runs while the grid follows them, and the statistics the runs
// leave.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <QLayout>
#include <QMouseEvent>

#include "GridReading.h"
#include "ProcessFiles.h"
#include "ServiceHarness.h"
#include "models/JobGridColumns.h"
#include "models/JobStatistics.h"
#include "ports/QtModalQuestions.h"

namespace {

using testsupport::WaitUntil;

class PanelWithServiceTest : public ::testing::Test {
protected:
    TZazeDiriradFrontendWnd& Window() { return service.Window(); }
    std::vector<AskedQuestion> Messages() { return service.panel.fakes.questions.Messages(); }
    std::string LastMessage() {
        const auto messages = Messages();
        return messages.empty() ? "" : messages.back().text;
    }
    void AddMoveJob(const std::string& key, const std::string& name) {
        std::filesystem::create_directories(Source());
        std::filesystem::create_directories(Destination());
        service.panel.AddJob(key, {{"NAME", name},
                                   {"TYP", "1"},
                                   {"ACTIVE", "YES"},
                                   {"INTERVALART", "0"},
                                   {"INTERVAL", "0"},
                                   {"IMGDIR", Source()},
                                   {"PRINTEDDIR", Destination()},
                                   {"FILEFILTER", "ALL Files (*.*)"},
                                   {"LOGFILEACTIVE", "YES"},
                                   {"LOGFILE", JobLog()}});
    }
    std::string Source() const { return service.panel.folder / "in"; }
    std::string Destination() const { return service.panel.folder / "out"; }
    std::string JobLog() const { return service.panel.folder / "job.log"; }
    int Runs() const {
        int starts = 0;
        for (const std::string& line : testsupport::ReadLines(JobLog())) {
            starts += line.find("START MOVE JOB") != std::string::npos ? 1 : 0;
        }
        return starts;
    }
    // What the grid shows of the job `key`'s row.
    ShownJob Shown(const std::string& key) { return ShownJob(*Window().GridModel(), key); }
    void StartFromTheWindow() {
        ASSERT_TRUE(service.TickUntil(svcstate::kStopped)) << Diagnosis();
        service.ClickWhenEnabled(Window().Strip().StartButton());
        ASSERT_TRUE(service.TickUntil(svcstate::kRunning)) << LastMessage() << Diagnosis();
    }
    // What a failed wait for the service leaves to look at: the strip, the
    // manager's own view and the service's master logs.
    std::string Diagnosis() {
        std::string text = "\nstrip: '" + Window().Strip().StartButton()->text().toStdString() + "' " +
                           (Window().Strip().StartButton()->isEnabled() ? "enabled" : "disabled") + ", shown state " +
                           std::to_string(Window().ServiceState());
        if (auto manager = TServiceManager::Open()) {
            ServiceStatus status;
            if (manager->QueryServiceStatus(ServiceHarness::kServiceName, status)) {
                text += "; manager: state " + std::to_string(static_cast<int>(status.currentState)) + ", pid " +
                        std::to_string(status.processId);
            }
        }
        for (const char* log : {"error.log", "master.log"}) {
            text += "\n--- " + std::string(log) + ":\n" + testsupport::ReadFile(service.panel.folder / log);
        }
        // The service manager's run folder: the process's own output and its files.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(service.runFolder, error)) {
            text += "\n--- run/" + entry.path().filename().string() + ":\n";
            if (entry.is_regular_file()) text += testsupport::ReadFile(entry.path());
        }
        return text;
    }
    // A column of the job's JobDatas row as the service reads it.
    std::string RowValue(const std::string& key, const std::string& column) {
        TABSDatabase database(service.panel.databasePath);
        TABSQuery query(database);
        query.SetSQL("SELECT * FROM JobDatas WHERE SREGNAME='" + key + "'");
        query.Open();
        return query.RecordCount() == 1 ? query.FieldByName(column).AsString() : "<no row>";
    }
    static size_t FilesIn(const std::string& folder) {
        size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }

    ServiceHarness service;
};

TEST_F(PanelWithServiceTest, InstallStartPauseContinueStopAndRemoveFromTheWindow) {
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    EXPECT_TRUE(window.Banner().isVisible());
    service.Tick();
    EXPECT_EQ(window.ServiceState(), svcstate::kUnknown);
    EXPECT_FALSE(window.Strip().StartButton()->isEnabled());

    // An unknown account: the reason is shown and the form stays open until Escape.
    bool stayedOpen = false;
    service.Install([&](TUserInfoWnd& dialog) {
        QTest::keyClicks(dialog.edUser, "no-such-user-here");
        QTest::keyClicks(dialog.edPass, "pw");
        EXPECT_EQ(dialog.edPass->echoMode(), QLineEdit::Password);
        QTest::keyClick(dialog.edPass, Qt::Key_Return);
        // The manager is asked off the window's thread.
        EXPECT_TRUE(Eventually([&] { return !dialog.Installing(); }, std::chrono::seconds(30)));
        stayedOpen = dialog.isVisible();
        QTest::keyClick(dialog.edUser, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(LastMessage(), "Error installing service:\nInvalid service account");
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Error try to install as service");
    EXPECT_TRUE(window.Banner().isVisible());
    EXPECT_FALSE(service.Registration());

    // An existing account; then removed again.
    service.Install([](TUserInfoWnd& dialog) {
        QTest::keyClicks(dialog.edUser, ".\\nobody");
        QTest::keyClick(dialog.edUser, Qt::Key_Return);
    });
    ASSERT_TRUE(service.Registration());
    EXPECT_EQ(service.Registration()->account, ".\\nobody");
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Installed in Windows service manager successfully");
    EXPECT_FALSE(window.Banner().isVisible());
    EXPECT_TRUE(window.Strip().isVisible());
    EXPECT_FALSE(window.Menus().mm_Installasservice1->isEnabled());
    EXPECT_TRUE(window.Menus().mm_Removefromservices1->isEnabled());
    window.Menus().mm_Removefromservices1->trigger();
    ASSERT_TRUE(service.AwaitManager());
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Removed from Windows service manager");
    EXPECT_FALSE(service.Registration());
    EXPECT_TRUE(window.Banner().isVisible());

    // No account: root; the banner's button shows the same form.
    bool shown = false;
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (auto* dialog = qobject_cast<TUserInfoWnd*>(QApplication::activeModalWidget()); dialog && !shown) {
            shown = true;
            QTest::keyClick(dialog->edUser, Qt::Key_Return);
        }
    });
    poll->start(10);
    window.Banner().InstallButton()->click();
    ASSERT_TRUE(service.AwaitManager([&] { return shown; }));
    delete poll;
    ASSERT_TRUE(service.Registration());
    EXPECT_EQ(service.Registration()->account, "LocalSystem");
    EXPECT_EQ(service.Registration()->binaryPath, service.program);

    service.Tick();
    EXPECT_EQ(window.Strip().StartButton()->text(), "Start service");
    EXPECT_EQ(window.Strip().StatusLabel()->text(), "Not running");
    StartFromTheWindow();
    // No job is active: the warning came before the start.
    EXPECT_EQ(LastMessage().rfind("No Job is marked to start,", 0), 0u);
    EXPECT_EQ(window.Strip().StartButton()->text(), "Stop service");
    EXPECT_TRUE(window.Strip().PauseButton()->isVisible());
    EXPECT_EQ(window.Strip().PauseButton()->text(), "Pause service");
    EXPECT_FALSE(window.JobButtonRow().DeleteButton()->isEnabled());
    const QString first = window.Strip().StatusLabel()->text();
    service.Tick();
    EXPECT_EQ(window.Strip().StatusLabel()->text(), ServiceStrip::NextRunningText(first));

    const size_t before = Messages().size();
    window.Menus().mm_Removefromservices1->trigger();
    ASSERT_TRUE(service.AwaitManager());
    EXPECT_EQ(Messages().size(), before + 1);
    EXPECT_EQ(LastMessage(), "Service isn't stopped. Please stop first the service.");
    EXPECT_EQ(Messages().back().caption, "Error!");
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Service isn't stopped. Please stop first the service.");
    EXPECT_TRUE(service.Registration());

    service.ClickWhenEnabled(window.Strip().PauseButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kPaused));
    EXPECT_EQ(window.Strip().StatusLabel()->text(), "Paused");
    EXPECT_EQ(window.Strip().PauseButton()->text(), "Continue service");
    EXPECT_EQ(window.Strip().StartButton()->text(), "Stop service");
    window.Menus().mm_Removefromservices1->trigger();  // paused: nothing happens, nothing is shown
    ASSERT_TRUE(service.AwaitManager());
    EXPECT_EQ(Messages().size(), before + 1);
    EXPECT_TRUE(service.Registration());

    service.ClickWhenEnabled(window.Strip().PauseButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kRunning));
    service.ClickWhenEnabled(window.Strip().StartButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    EXPECT_EQ(window.Strip().StartButton()->text(), "Start service");
    EXPECT_FALSE(window.Strip().PauseButton()->isVisible());
    EXPECT_EQ(window.Strip().StatusLabel()->text(), "Not running");
    EXPECT_FALSE(window.JobButtonRow().DeleteButton()->isEnabled()) << "stopped, but no row is selected";

    ASSERT_TRUE(WaitUntil([&] {
        window.Menus().mm_Removefromservices1->trigger();
        return service.AwaitManager() && !service.Registration();
    }));
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Removed from Windows service manager");
    service.Tick();
    EXPECT_EQ(window.ServiceState(), svcstate::kUnknown);
    EXPECT_FALSE(window.Strip().StartButton()->isEnabled());
    EXPECT_EQ(Messages().size(), before + 1);
}

TEST_F(PanelWithServiceTest, AStartTheManagerRefusesShowsItsReason) {
    service.MakeWindow();
    service.InstallAsRoot();
    std::filesystem::remove(service.program);
    service.Tick();
    ASSERT_TRUE(ClickAndAwait(Window().Strip(), Window().Strip().StartButton()));
    EXPECT_EQ(LastMessage(),
              "Error trying to start the service.\r\nError message:\r\nThe service binary file could not be found.");
    EXPECT_EQ(Messages().back().flags, mb::MB_OK | mb::MB_ICONERROR);
    service.Tick();
    EXPECT_EQ(Window().ServiceState(), svcstate::kStopped);
}

// Without the rights to the run folder the panel says so and goes on.
TEST_F(PanelWithServiceTest, ARunFolderThatCannotBeUsedShowsTheRightsMessage) {
    const std::string blocked = service.panel.folder / "blocked";
    testsupport::WriteFile(blocked, "");
    setenv("QUORVEX_RUNDIR", blocked.c_str(), 1);
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.Tick();
    EXPECT_EQ(window.ServiceState(), svcstate::kManagerUnavailable);
    EXPECT_EQ(window.StatusMessageLabel()->text(), "User can't open Windows Service Manager, check user rights");
    EXPECT_FALSE(window.Strip().StartButton()->isVisible());
    window.Menus().mm_Installasservice1->trigger();  // the entry is off; the handler alone does nothing either
    ASSERT_TRUE(service.AwaitManager());
    EXPECT_TRUE(Messages().empty());
    setenv("QUORVEX_RUNDIR", service.runFolder.c_str(), 1);
}

TEST_F(PanelWithServiceTest, TheGridFollowsTheServiceAndTheServiceObeysTheGrid) {
    AddMoveJob("0", "Mover");
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.InstallAsRoot();
    StartFromTheWindow();

    // Runs come one after the other: the row goes to running and back, and
    // between runs it shows the next start in the display form.
    bool sawRunning = false;
    bool sawNext = false;
    ASSERT_TRUE(WaitUntil([&] {
        service.Tick();
        sawRunning = sawRunning || Shown("0").Run() == RunState::Running;
        const QString next = Shown("0").Text(jobcol::kNextRun);
        sawNext = sawNext || (Shown("0").Run() == RunState::Idle &&
                              next.contains(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")));
        return sawRunning && sawNext;
    }));

    // Deactivated from the grid: no more runs, new files stay where they are.
    service.panel.fakes.questions.messageAnswers = {mb::IDYES};
    window.JobGrid()->clicked(window.GridModel()->index(window.GridModel()->RowOfJob("0"), jobcol::kActive));
    EXPECT_EQ(service.panel.Settings().ReadJobValue("0", "ACTIVE"), "NO");
    EXPECT_EQ(RowValue("0", "ACTIVE"), "NO");
    ASSERT_TRUE(WaitUntil([&] {
        service.Tick();
        return Shown("0").Run() == RunState::Idle;
    }));
    const int runsWhenOff = Runs();
    testsupport::WriteFile(Source() + "/waiting.pdf", "a document");
    QTest::qWait(3000);
    EXPECT_EQ(Runs(), runsWhenOff);
    EXPECT_TRUE(std::filesystem::exists(Source() + "/waiting.pdf"));

    // Activated again: it runs and takes the file.
    service.panel.fakes.questions.messageAnswers = {mb::IDYES};
    window.JobGrid()->clicked(window.GridModel()->index(window.GridModel()->RowOfJob("0"), jobcol::kActive));
    EXPECT_EQ(service.panel.Settings().ReadJobValue("0", "ACTIVE"), "YES");
    EXPECT_EQ(RowValue("0", "ACTIVE"), "YES");
    ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(Source() + "/waiting.pdf"); }));
    EXPECT_GT(Runs(), runsWhenOff);
    EXPECT_EQ(FilesIn(Destination()), 1u);

    // A file the service cannot remove from the source folder (immutable)
    // stops the job with an error. (One still being written only waits.)
    testsupport::WriteFile(Source() + "/arriving.pdf", "half");
    const auto setImmutable = [&](bool on) {
        const int fd = open((Source() + "/arriving.pdf").c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        const bool done =
            fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
            (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) close(fd);
        return done;
    };
    ASSERT_TRUE(setImmutable(true));
    ASSERT_TRUE(WaitUntil([&] {
        service.Tick();
        return Shown("0").Run() == RunState::FatalError;
    }));
    ASSERT_TRUE(setImmutable(false));
    EXPECT_EQ(Shown("0").Value(jobcol::kProgress), 100);
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "ERROR, Stopped");
    EXPECT_EQ(Shown("0").Value(jobcol::kActive), jobimage::kInactive);
    EXPECT_TRUE(Shown("0").Hint(jobcol::kActive).endsWith("FILE CAN NOT BE DELETED FROM SOURCE DIRECTORY"));
    // The same row without its error text: the warning drawing.
    service.panel.ExecSql("UPDATE JobDatas SET SONSTIG='' WHERE SREGNAME='0'");
    service.Tick();
    EXPECT_EQ(Shown("0").Run(), RunState::Warning);
    EXPECT_EQ(Shown("0").Value(jobcol::kProgress), 0);
    EXPECT_TRUE(Shown("0").Hint(jobcol::kProgress).startsWith("Warning!\r\nFound a Error on last run at:\r\n"));

    // Activation re-arms the failed job: it runs again and moves the file.
    service.panel.fakes.questions.messageAnswers = {mb::IDYES};
    window.JobGrid()->clicked(window.GridModel()->index(window.GridModel()->RowOfJob("0"), jobcol::kActive));
    EXPECT_NE(RowValue("0", "SSTATUS"), "FATALERROR");  // ENDED, or already STARTED again
    EXPECT_EQ(service.panel.Settings().ReadJobValue("0", "ACTIVE"), "YES");
    ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(Source() + "/arriving.pdf"); }));
    ASSERT_TRUE(WaitUntil([&] {
        service.Tick();
        return Shown("0").Run() != RunState::FatalError && Shown("0").Run() != RunState::Warning;
    }));
}

TEST_F(PanelWithServiceTest, StatisticsShowTheServicesRunsAndTheResetsKeepLaterRuns) {
    AddMoveJob("0", "Mover");
    const TDateTime now = Now();
    const std::string today = FormatDateTime("yyyymmdd", now);
    const std::string yesterday = FormatDateTime("yyyymmdd", now - 1);
    const std::string firstOfMonth = FormatDateTime("yyyymm", now) + "01";
    const std::string lastMonth =
        FormatDateTime("yyyymmdd", EncodeDate(DecodeDate(now).year, DecodeDate(now).month, 1) - 1);
    const auto insert = [&](const std::string& key, const std::string& day, int value) {
        std::string values;
        for (int i = 0; i < 7; ++i) values += ", " + std::to_string(value);
        service.panel.ExecSql("INSERT INTO JobStats VALUES ('" + key + "', '" + day + "'" + values + ")");
    };
    insert("7", today, 3);  // a job the service does not know
    insert("0", yesterday, 20);
    if (firstOfMonth != today && firstOfMonth != yesterday) insert("0", firstOfMonth, 400);
    if (lastMonth != yesterday) insert("0", lastMonth, 5000);
    for (int i = 0; i < 4; ++i) testsupport::WriteFile(Source() + "/doc" + std::to_string(i) + ".pdf", "d");

    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.InstallAsRoot();
    StartFromTheWindow();
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(Destination()) == 4; }));
    StatisticsTabs& statistics = service.Window().Statistics();
    const auto shown = [&](StatisticsTabs::Page page, size_t counter) {
        return statistics.ValueLabel(page, counter)->text().toInt();
    };
    const size_t otherMoved = 6;
    // The runs' counters reach today's row when each run ends; the page follows.
    ASSERT_TRUE(WaitUntil([&] {
        QTest::qWait(50);  // the running timer re-reads today's page
        return shown(StatisticsTabs::Today, otherMoved) == 3 + 4;
    }));
    EXPECT_EQ(shown(StatisticsTabs::Today, 0), 3);  // move jobs count no TIFF files

    window.Statistics().setCurrentIndex(StatisticsTabs::Yesterday);
    EXPECT_EQ(shown(StatisticsTabs::Yesterday, otherMoved), 20);
    window.Statistics().setCurrentIndex(StatisticsTabs::CurrentMonth);
    int month = 3 + 4;
    if (yesterday.substr(0, 6) == today.substr(0, 6)) month += 20;
    if (firstOfMonth != today && firstOfMonth != yesterday) month += 400;
    EXPECT_EQ(shown(StatisticsTabs::CurrentMonth, otherMoved), month);

    window.Statistics().setCurrentIndex(StatisticsTabs::Today);
    statistics.btnResetTodayCounter->click();
    EXPECT_EQ(shown(StatisticsTabs::Today, otherMoved), 0);
    window.Statistics().setCurrentIndex(StatisticsTabs::Yesterday);
    statistics.btnResetYesterdayCounters->click();
    EXPECT_EQ(shown(StatisticsTabs::Yesterday, otherMoved), 0);

    // A run after the reset adds to the zeroed row.
    window.Statistics().setCurrentIndex(StatisticsTabs::Today);
    testsupport::WriteFile(Source() + "/late.pdf", "d");
    ASSERT_TRUE(WaitUntil([&] {
        QTest::qWait(50);
        return shown(StatisticsTabs::Today, otherMoved) == 1;
    }));

    service.ClickWhenEnabled(window.Strip().StartButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    TABSDatabase database(service.panel.databasePath);
    TABSQuery query(database);
    query.SetSQL("SELECT * FROM JobStats ORDER BY SDATE, SREGNAME");
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back(query.FieldByName("SREGNAME").AsString() + " " + query.FieldByName("SDATE").AsString() + " " +
                       query.FieldByName("IOTHERMOVED").AsString());
    }
    std::vector<std::string> expected;
    if (lastMonth != yesterday) expected.push_back("0 " + lastMonth + " 5000");
    if (firstOfMonth != today && firstOfMonth != yesterday) expected.push_back("0 " + firstOfMonth + " 400");
    expected.push_back("0 " + today + " 1");
    expected.push_back("7 " + today + " 0");
    EXPECT_EQ(rows, expected);
}

// A double click: the second click lands where the start button was, on
// whatever the first click's tick put there.
TEST_F(PanelWithServiceTest, ADoubleClickOnStartStartsTheServiceAndNothingMore) {
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.InstallAsRoot();
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    window.Strip().layout()->activate();
    const QPoint cursor = window.Strip().StartButton()->geometry().center();
    QTest::mouseClick(window.Strip().StartButton(), Qt::LeftButton);
    // Whether the tick comes before the second press or after it:
    for (bool tickFirst : {false, true}) {
        if (tickFirst) {
            ASSERT_TRUE(service.TickUntil(svcstate::kRunning)) << LastMessage();
        }
        window.Strip().layout()->activate();
        QWidget* underCursor = window.Strip().childAt(cursor);
        ASSERT_NE(underCursor, nullptr);
        const QPoint at = underCursor->mapFrom(&window.Strip(), cursor);
        if (!tickFirst) {
            QTest::mouseClick(underCursor, Qt::LeftButton, {}, at);  // a second, separate click
            service.Tick();
            continue;
        }
        // The second half of a double click, as the window system sends it.
        QMouseEvent press(QEvent::MouseButtonDblClick, at, underCursor->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(underCursor, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, underCursor->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(underCursor, &release);
    }
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(100);
        service.Tick();
        EXPECT_EQ(window.ServiceState(), svcstate::kRunning);
    }
    // Once running, the buttons take clicks again.
    EXPECT_TRUE(window.Strip().StartButton()->isEnabled());
    EXPECT_TRUE(window.Strip().PauseButton()->isEnabled());
    EXPECT_EQ(window.Strip().StartButton()->text(), "Stop service");
}

// A second panel started from a folder without dest.ABS while the service
// runs from the first one.
TEST_F(PanelWithServiceTest, AWrongStartFolderLeavesTheHiveAndTheRunningServiceAlone) {
    service.MakeWindow();
    service.InstallAsRoot();
    StartFromTheWindow();
    ASSERT_EQ(service.panel.Root("FRONTEND_PATH"), service.panel.folder.Path());

    testsupport::TempDir elsewhere{"quorvex-elsewhere"};
    FakeQuestions questions;
    TZazeDiriradFrontendWnd wrong(PanelPorts{questions, service.panel.fakes.programs, service.servicePort},
                                  elsewhere.Path());
    wrong.show();
    wrong.StatusTimer()->stop();
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_NE(questions.Messages()[0].text.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(service.panel.Root("FRONTEND_PATH"), service.panel.folder.Path());
    ASSERT_TRUE(TickAndWait(wrong));
    EXPECT_EQ(wrong.ServiceState(), svcstate::kRunning);
    EXPECT_TRUE(wrong.Strip().isVisible());
    EXPECT_EQ(wrong.Strip().StartButton()->text(), "Stop service");
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "dest.ABS"));

    // A click meant for the caption the tick replaced does nothing.
    wrong.Strip().StartButton()->setText("Start service");
    ASSERT_TRUE(ClickAndAwait(wrong.Strip(), wrong.Strip().StartButton()));
    EXPECT_EQ(wrong.Strip().StartButton()->text(), "Stop service");
    QTest::qWait(500);
    service.Tick();
    EXPECT_EQ(Window().ServiceState(), svcstate::kRunning);
    EXPECT_EQ(questions.Messages().size(), 1u);
}

TEST_F(PanelWithServiceTest, ARegistrationDeletedBetweenTicksReadsAsNotRegistered) {
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.InstallAsRoot();
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    auto manager = TServiceManager::Open();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->DeleteService(ServiceHarness::kServiceName));
    service.Tick();
    EXPECT_EQ(window.ServiceState(), svcstate::kUnknown);
    EXPECT_FALSE(window.Strip().StartButton()->isEnabled());
}

// A service process that does not answer (stopped with SIGSTOP) keeps the
// state query waiting for its time-out; the window answers meanwhile and
// shows the last state it knows.
// The state letter in /proc/<pid>/stat is "T" once a stop signal took hold.
bool ProcessIsStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

// The running service's process, stopped with SIGSTOP (Stop) and continued
// (Continue, and at the latest when the test ends).
class HaltedService {
public:
    // True once the service's process is known.
    bool Find() {
        auto manager = TServiceManager::Open();
        ServiceStatus status;
        if (!manager || !manager->QueryServiceStatus(ServiceHarness::kServiceName, status)) return false;
        pid_ = status.processId;
        return pid_ > 0;
    }
    // True once the stop took hold: until then the service still answers.
    bool Stop() {
        return kill(pid_, SIGSTOP) == 0 && Eventually([&] { return ProcessIsStopped(pid_); }, std::chrono::seconds(10));
    }
    void Continue() { kill(pid_, SIGCONT); }
    ~HaltedService() {
        if (pid_ > 0) Continue();
    }

private:
    pid_t pid_ = -1;
};

TEST_F(PanelWithServiceTest, AServiceThatDoesNotAnswerLeavesTheWindowAnswering) {
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.InstallAsRoot();
    StartFromTheWindow();
    HaltedService halted;
    ASSERT_TRUE(halted.Find());
    ASSERT_TRUE(halted.Stop());

    ServicePanel& panel = service.Area().panel;
    panel.TimerServiceStatusTimer();
    ASSERT_TRUE(panel.StateQueryRunning());
    EXPECT_TRUE(PostedEventRunsWhileTheQueryIsOut(window)) << "the posted event waited for the service";
    // Ticks meanwhile ask nothing new and keep the last state on show.
    panel.TimerServiceStatusTimer();
    EXPECT_EQ(window.ServiceState(), svcstate::kRunning);
    EXPECT_EQ(window.Strip().StartButton()->text(), "Stop service");
    ASSERT_TRUE(Eventually([&] { return !panel.StateQueryRunning(); }, std::chrono::seconds(30)));
    EXPECT_EQ(window.ServiceState(), svcstate::kUnknown);  // its state could not be read

    halted.Continue();
    ASSERT_TRUE(service.TickUntil(svcstate::kRunning));
}

// The same service: a click on each service button, and a second panel's
// start-up, ask it off the window's thread; the window answers meanwhile.
TEST_F(PanelWithServiceTest, TheButtonsAndAStartUpLeaveTheWindowAnsweringAServiceThatDoesNotAnswer) {
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.InstallAsRoot();
    StartFromTheWindow();
    HaltedService halted;
    ASSERT_TRUE(halted.Find());

    ServiceStrip& strip = window.Strip();
    for (QPushButton* button : {strip.StartButton(), strip.PauseButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(button->isEnabled());
        ASSERT_TRUE(halted.Stop());
        button->click();
        ASSERT_TRUE(strip.Asking());
        EXPECT_TRUE(PostedEventRunsWhile(window, [&] { return strip.Asking(); }))
            << "the posted event waited for the service";
        ASSERT_TRUE(Eventually([&] { return !strip.Asking(); }, std::chrono::seconds(30)));
        halted.Continue();
        ASSERT_TRUE(service.TickUntil(svcstate::kRunning));
    }
    EXPECT_EQ(service.servicePort.QueryState(ServiceHarness::kServiceName), svcstate::kRunning)
        << "a click whose question timed out asked for nothing";

    ASSERT_TRUE(halted.Stop());
    FakeQuestions questions;
    testsupport::TempDir elsewhere{"quorvex-elsewhere"};
    TZazeDiriradFrontendWnd second(PanelPorts{questions, service.panel.fakes.programs, service.servicePort},
                                   elsewhere.Path());
    second.show();
    second.StatusTimer()->stop();
    EXPECT_TRUE(PostedEventRunsWhileTheQueryIsOut(second)) << "the posted event waited for the service";
    halted.Continue();
    ASSERT_TRUE(
        Eventually([&] { return !ServiceArea::Of(second)->panel.StateQueryRunning(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(second.Strip().isVisible());
    EXPECT_FALSE(second.Banner().isVisible());
}

// The file chooser on the start folder while the service writes dest.ABS;
// then sqlite3 and the service open and close the file. Had the chooser
// opened the database's files, their close would have dropped the panel's
// locks, the next closer would have deleted -wal and -shm under the panel,
// and the panel would have gone on in files nobody else sees.
TEST_F(PanelWithServiceTest, AFileChooserOnTheStartFolderLeavesThePanelOnTheServicesDatabase) {
    AddMoveJob("0", "Mover");
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    service.InstallAsRoot();
    StartFromTheWindow();
    const auto moved = [&](size_t count) {
        return WaitUntil([&] {
            QTest::qWait(20);
            return FilesIn(Destination()) == count;
        });
    };
    testsupport::WriteFile(Source() + "/first.pdf", "d");
    ASSERT_TRUE(moved(1));
    const std::vector<std::string> locks = RecordLocksHeld();
    ASSERT_FALSE(locks.empty());

    for (int i = 0; i < 3; ++i) testsupport::WriteFile(Source() + "/during" + std::to_string(i) + ".pdf", "d");
    QtModalQuestions questions(&window);
    WhenModal<QFileDialog>([&](QFileDialog& dialog) { return ChooserListed(dialog, service.panel.folder.Path()); },
                           [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(questions.ChooseSaveFile("Error log", service.panel.folder / "error.log", "Log file (*.log)"));
    EXPECT_EQ(RecordLocksHeld(), locks);
    ASSERT_TRUE(moved(4));

    const std::string database = service.panel.databasePath;
    const auto sqlite = testsupport::RunProgram({"sqlite3", database, "SELECT count(*) FROM JobDatas;"});
    EXPECT_EQ(sqlite.exitCode, 0) << sqlite.err;
    service.ClickWhenEnabled(window.Strip().StartButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    StartFromTheWindow();
    EXPECT_EQ(DeletedFilesOpen("dest.ABS"), 0);
    EXPECT_EQ(RecordLocksHeld(), locks);

    // The panel reads what the service wrote since, and writes where the
    // service reads.
    for (int i = 0; i < 2; ++i) testsupport::WriteFile(Source() + "/later" + std::to_string(i) + ".pdf", "d");
    ASSERT_TRUE(moved(6));
    StatisticsTabs& statistics = service.Window().Statistics();
    constexpr size_t kOtherMoved = 6;
    EXPECT_TRUE(WaitUntil([&] {
        QTest::qWait(50);
        return statistics.ValueLabel(StatisticsTabs::Today, kOtherMoved)->text() == "6";
    })) << statistics.ValueLabel(StatisticsTabs::Today, kOtherMoved)->text().toStdString();
    service.panel.fakes.questions.messageAnswers = {mb::IDYES};
    window.JobGrid()->clicked(window.GridModel()->index(window.GridModel()->RowOfJob("0"), jobcol::kActive));
    EXPECT_EQ(RowValue("0", "ACTIVE"), "NO");

    // Closing the panel leaves the service's rows as they are.
    service.ClickWhenEnabled(window.Strip().StartButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    const auto rows = [&] {
        TABSDatabase fresh(database);
        TABSQuery query(fresh);
        query.SetSQL(
            "SELECT quote(SREGNAME)||quote(ACTIVE)||quote(SSTATUS)||quote(STOPNOW)||quote(STARTEDAT)||"
            "quote(STARTNEXTAT) AS R FROM JobDatas UNION ALL SELECT quote(SREGNAME)||quote(SDATE)||"
            "quote(ITOTALFILES)||quote(IOTHERTOTAL)||quote(IOTHERMOVED) AS R FROM JobStats ORDER BY R");
        query.Open();
        std::vector<std::string> all;
        for (query.First(); !query.Eof(); query.Next()) all.push_back(query.FieldByName("R").AsString());
        return all;
    };
    const std::vector<std::string> before = rows();
    ASSERT_FALSE(before.empty());
    service.panel.CloseWindow();
    EXPECT_EQ(rows(), before);
}

}  // namespace
