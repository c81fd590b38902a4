// The service area of the main window with a scripted service state and
// scripted answers: the status tick, the start button's questions, job
// activation, the state poll and its animation, and the statistics pages,
// over a real hive and a real dest.ABS.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "GridReading.h"
#include "PanelHarness.h"
#include "models/JobGridColumns.h"
#include "models/JobStateDisplay.h"
#include "window/JobManagement.h"
#include "window/ServiceArea.h"
#include "window/StatisticsTabs.h"

namespace {

// Reads the colour the label's text is drawn in, the WindowText role of its palette, so the tick
// table can compare it with the expected red or green.
QColor LabelColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// Each test gets a fresh fixture and so its own harness, hive and database; nothing carries over
// between tests.
class ServicePanelTest : public ::testing::Test {
protected:
    // Both log roots point at files in the harness folder, so a start through this fixture's
    // window skips the missing-log questions that the StartCase table triggers with empty names.
    void SetUp() override {
        // No registration in the harness's hive: every real control is refused.
        harness.fakes.service.installed = true;
        harness.SetRoot("MASTERERRORLOGFILE", harness.folder / "error.log");
        harness.SetRoot("MASTERLOGFILE", harness.folder / "master.log");
    }
    // Builds the window on the first call only, then stops its status timer, so the service state
    // changes only when a test calls TickIn; jobs meant for the grid are added before this first
    // call.
    TZazeDiriradFrontendWnd& Window() {
        if (!harness.window) {
            harness.MakeWindow();
            harness.window->StatusTimer()->stop();
        }
        return *harness.window;
    }
    // Goes through Window(), so it also builds the window if no test step has done so yet.
    ServiceArea& Area() { return *ServiceArea::Of(Window()); }
    // Sets the fake's state and runs one tick; the ASSERT inside this void helper only leaves the
    // helper, so a tick that does not finish is reported but the calling test goes on.
    void TickIn(int code) {
        harness.fakes.service.state = code;
        ASSERT_TRUE(TickAndWait(Window()));
    }
    // `more` is taken by value and std::map::insert never overwrites, so keys the caller passes
    // win over the defaults: passing INTERVALART "1" and INTERVAL "2" keeps those and drops the
    // default "0" and "10".
    void AddMoveJob(const std::string& key, const std::string& name, const std::string& active,
                    std::map<std::string, std::string> more = {}) {
        more.insert({{"NAME", name}, {"TYP", "1"}, {"ACTIVE", active}, {"INTERVALART", "0"}, {"INTERVAL", "10"}});
        harness.AddJob(key, more);
    }
    // What the grid shows of the job `key`'s row.
    ShownJob Shown(const std::string& key) { return ShownJob(*Window().GridModel(), key); }
    // The texts of the message boxes recorded by the fake, in the order they were shown, for
    // direct comparison with an expected list.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const AskedQuestion& q : harness.fakes.questions.Messages()) texts.push_back(q.text);
        return texts;
    }

    PanelHarness harness;
};

// One row of what the window shows after a tick with `code`; a glyph of -1 goes with a hidden
// pause button, whose caption and glyph are not checked.
struct TickCase {
    int code;
    // Whether the start/stop button takes clicks; it stays visible in every row of this table.
    bool startEnabled;
    const char* startCaption;
    int startGlyph;
    bool pauseShown;
    const char* pauseCaption;  // checked when shown
    int pauseGlyph;
    bool deleteEnabled;
    const char* label;
    QColor labelColor;  // invalid: not checked
    // Whether the job-running timer, which animates running rows, is active after the tick.
    bool jobTimer;
};

TEST_F(ServicePanelTest, EachStateCodeSetsTheButtonsLabelAndTimers) {
    // Red marks a service that is not running and dark green a running one; the paused row leaves
    // the colour unchecked.
    const QColor red(0xFF, 0, 0);
    const QColor green(0, 0x80, 0);
    // Only the stopped row enables delete, and only the paused and running rows show the pause
    // button and run the job timer.
    const TickCase cases[] = {
        {svcstate::kStopped, true, "Start service", 0, false, "", -1, true, "Not running", red, false},
        {svcstate::kPaused, true, "Stop service", 3, true, "Continue service", 0, false, "Paused", QColor(), true},
        {svcstate::kRunning, true, "Stop service", 3, true, "Pause service", 4, false, "Running", green, true},
        // From the stopped state: the label stays, the pending caption shows.
        {svcstate::kStartPending, false, "Pending start", 0, false, "", -1, false, "Not running", red, false},
        {svcstate::kStopPending, false, "Pending stop", 0, false, "", -1, false, "Not running", red, false},
        {svcstate::kPausePending, false, "Pending pause", 0, false, "", -1, false, "Not running", red, false},
        {svcstate::kContinuePending, false, "Pending continue", 0, false, "", -1, false, "Not running", red, false},
        {svcstate::kUnknown, false, "Start service", 0, false, "", -1, false, "Not running", red, false},
    };
    // An inactive job gives the grid a row to select, since delete needs a selection as well as a
    // stopped service.
    AddMoveJob("0", "Selected", "NO");
    TZazeDiriradFrontendWnd& window = Window();
    window.JobGrid()->selectRow(0);  // delete also needs a selected row
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case starts from a stopped display, so a pending code is seen arriving from the
        // stopped state and the label stays "Not running".
        TickIn(svcstate::kStopped);
        TickIn(c.code);
        EXPECT_EQ(window.ServiceState(), c.code);
        EXPECT_EQ(window.Strip().StartButton()->isEnabled(), c.startEnabled);
        EXPECT_TRUE(window.Strip().StartButton()->isVisible());
        EXPECT_EQ(window.Strip().StartButton()->text(), c.startCaption);
        EXPECT_EQ(ServiceStrip::GlyphOf(window.Strip().StartButton()), c.startGlyph);
        EXPECT_EQ(window.Strip().PauseButton()->isVisible(), c.pauseShown);
        if (c.pauseShown) {
            EXPECT_EQ(window.Strip().PauseButton()->text(), c.pauseCaption);
            EXPECT_EQ(ServiceStrip::GlyphOf(window.Strip().PauseButton()), c.pauseGlyph);
        }
        // The delete button and both delete menu entries, main and popup, must agree with the
        // table.
        for (bool enabled : {window.JobButtonRow().DeleteButton()->isEnabled(),
                             window.Menus().mm_DeleteJob1->isEnabled(), window.Menus().mp_DeleteJob1->isEnabled()}) {
            EXPECT_EQ(enabled, c.deleteEnabled);
        }
        EXPECT_EQ(window.Strip().StatusLabel()->text(), c.label);
        if (c.labelColor.isValid()) {
            EXPECT_EQ(LabelColor(window.Strip().StatusLabel()), c.labelColor);
        }
        EXPECT_EQ(window.JobRunningTimer()->isActive(), c.jobTimer);
        // Every tick writes the current time as hh:mm:ss; only its format is checked, never its
        // value.
        EXPECT_TRUE(window.StatusClockLabel()->text().contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")));
    }
}

// Seven running ticks: the first shows plain "Running", each later one adds a dot up to five, and
// the seventh wraps back to no dots, so the animation has six steps.
TEST_F(ServicePanelTest, RunningTicksCycleTheDotsAndStoppingResetsTheRunningRows) {
    AddMoveJob("0", "Mover", "YES");
    TZazeDiriradFrontendWnd& window = Window();
    std::vector<QString> labels;
    for (int i = 0; i < 7; ++i) {
        TickIn(svcstate::kRunning);
        labels.push_back(window.Strip().StatusLabel()->text());
    }
    EXPECT_EQ(labels, (std::vector<QString>{"Running", "Running .", "Running ..", "Running ...", "Running ....",
                                            "Running .....", "Running"}));
    // The row is made running, at 57 %, with a next start directly on the model, so the stopped
    // tick has something to reset.
    window.GridModel()->SetRunState("0", RunState::Running);
    window.GridModel()->SetProgress("0", 57);
    window.GridModel()->SetNextRun("0", "01.01.2026 00:00:00");
    // A stop resets every running row: state Idle, progress back to 1, next start blank, and the
    // job timer ends.
    TickIn(svcstate::kStopped);
    EXPECT_EQ(Shown("0").Run(), RunState::Idle);
    EXPECT_EQ(Shown("0").Value(jobcol::kProgress), 1);
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "");
    EXPECT_FALSE(window.JobRunningTimer()->isActive());
}

// A manager that accepts and does not answer: "Remove from services" and
// Delete Job wait for it off the window's thread and follow its answer.
TEST_F(ServicePanelTest, RemoveAndDeleteWaitForAManagerThatDoesNotAnswerWithoutHoldingTheWindow) {
    // The job is inactive, and the running tick below makes both refusals come from the service's
    // state, not from the job.
    AddMoveJob("0", "Mover", "NO");
    TZazeDiriradFrontendWnd& window = Window();
    TickIn(svcstate::kRunning);
    // Marks the fake as registered, so remove and delete go on to ask the manager for its state.
    harness.fakes.service.registered = true;
    window.JobGrid()->selectRow(0);
    // Releases the fake on scope exit, so an ASSERT that ends the test early never leaves a worker
    // waiting on a held service.
    struct ReleaseAtEnd {
        FakeService& service;
        ~ReleaseAtEnd() { service.Release(); }
    } release{harness.fakes.service};
    ServicePanel& panel = Area().panel;
    JobManagement& jobs = *JobManagement::Of(window);
    // Per case: the click to make, a predicate telling whether that action's question to the
    // manager is still out, and the one message expected once it is answered.
    const struct {
        const char* what;
        std::function<void()> click;
        std::function<bool()> asking;
        std::string answer;
    } cases[] = {
        {"remove", [&] { panel.mm_Removefromservices1Click(); }, [&] { return panel.AskingManager(); },
         "Service isn't stopped. Please stop first the service."},
        {"delete", [&] { jobs.btnDeleteJobClick(); }, [&] { return jobs.AskingService(); },
         "You can delete a Job only if the service is completely stopped.\r\nFunction aborted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness.fakes.questions.asked.clear();
        // From here on the fake's answers wait until Release, so the question stays out while the
        // window is checked.
        harness.fakes.service.Hold();
        c.click();
        c.click();  // a second click while the first waits asks nothing more
        // A posted event is handled while the question is out, which shows the wait happens off
        // the window's thread.
        EXPECT_TRUE(PostedEventRunsWhile(window, c.asking));
        EXPECT_TRUE(Messages().empty());
        harness.fakes.service.Release();
        // Eventually polls until the predicate holds; the answer must then arrive on the window's
        // thread and end the question.
        ASSERT_TRUE(Eventually([&] { return !c.asking(); }));
        // Exactly one message even though the action was clicked twice, and it names the running
        // service.
        EXPECT_EQ(Messages(), std::vector<std::string>{c.answer});
        // The delete was refused, so the job's row is still in the grid.
        EXPECT_EQ(window.GridModel()->rowCount(), 1);
    }
}

TEST_F(ServicePanelTest, AManagerThatCannotBeOpenedEndsTheTicksAndSaysWhy) {
    // The window starts with the banner shown; the unavailable tick below has to hide it again.
    harness.fakes.service.installed = false;  // the banner shows at start-up
    TZazeDiriradFrontendWnd& window = Window();
    // Window() stopped the timer, so it is started here to see the unavailable state stop it.
    window.StatusTimer()->start();
    TickIn(svcstate::kManagerUnavailable);
    // The ticks end, both service buttons hide, the banner hides while the strip stays with its
    // message, and both install and remove entries are disabled.
    EXPECT_FALSE(window.StatusTimer()->isActive());
    EXPECT_FALSE(window.Strip().StartButton()->isVisible());
    EXPECT_FALSE(window.Strip().PauseButton()->isVisible());
    EXPECT_FALSE(window.Banner().isVisible());
    EXPECT_TRUE(window.Strip().isVisible());
    EXPECT_FALSE(window.Menus().mm_Installasservice1->isEnabled());
    EXPECT_FALSE(window.Menus().mm_Removefromservices1->isEnabled());
    EXPECT_EQ(window.StatusMessageLabel()->text(), "User can't open Windows Service Manager, check user rights");
}

// The answers are consumed in order, one per message box; `shown` lists every message text
// expected from a click on start.
struct StartCase {
    const char* what;
    const char* errorLog;
    const char* masterLog;
    // Whether the one job is marked ACTIVE; without an active job a warning comes before the start
    // request.
    bool activeJob;
    std::deque<int> answers;
    std::vector<std::string> shown;
};

TEST_F(ServicePanelTest, StartingAsksForMissingLogsWarnsWithoutActiveJobsAndShowsTheRefusal) {
    const std::string errorQuestion =
        "You don't have yet defined a Error logfile\r\nA Error logfile is needed to write all the Error "
        "messages.\r\nDo you want to proceed?";
    const std::string masterQuestion =
        "You don't have yet defined a Error logfile\r\nThe Master logfile is needed to write all the Job "
        "relevantMessages like Job xxx is starting, reports when theJob xxx is done, reports at the End of Day "
        "...\r\nDo you want to proceed?";
    const std::string noJob =
        "No Job is marked to start,\r\nPlease remember that you can activate a Job to run\r\nif you click on the "
        "checkbox in the first column";
    // Nothing is registered in the test's hive, so every start is refused,
    // without a reason of the manager's.
    const std::string refused = "Error trying to start the service.\r\nError message:\r\n";
    // An IDNO on the error-log question stops at once, so the master-log question is never
    // reached; the no-active-job warning needs no answer and the start still goes on to the
    // refusal.
    const StartCase cases[] = {
        {"both logs named", "e.log", "m.log", true, {}, {refused}},
        {"no error log, go on", "", "m.log", true, {mb::IDYES}, {errorQuestion, refused}},
        {"no error log, stop", "", "", true, {mb::IDNO}, {errorQuestion}},
        {"no master log, go on", "e.log", "", true, {mb::IDYES}, {masterQuestion, refused}},
        {"no active job", "e.log", "m.log", false, {}, {noJob, refused}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A local harness per case, so each window reads only this case's roots and job, not the
        // fixture's harness and its named logs.
        PanelHarness local;
        local.fakes.service.installed = true;
        local.fakes.service.state = svcstate::kStopped;
        local.SetRoot("MASTERERRORLOGFILE", c.errorLog);
        local.SetRoot("MASTERLOGFILE", c.masterLog);
        local.AddJob("0", {{"NAME", "J"}, {"TYP", "1"}, {"ACTIVE", c.activeJob ? "YES" : "NO"}});
        local.fakes.questions.messageAnswers = c.answers;
        TZazeDiriradFrontendWnd& window = local.MakeWindow();
        // The status timer is stopped so only the click under test talks to the fake service.
        window.StatusTimer()->stop();
        // Clicks the button and waits until the strip has finished the questions and the request
        // the click started.
        ASSERT_TRUE(ClickAndAwait(window.Strip(), window.Strip().StartButton()));
        std::vector<std::string> shown;
        for (const AskedQuestion& q : local.fakes.questions.Messages()) shown.push_back(q.text);
        EXPECT_EQ(shown, c.shown);
        const auto messages = local.fakes.questions.Messages();
        // The refusal, when it is the last message, must be an error box with only an OK button.
        if (!messages.empty() && messages.back().text == refused) {
            EXPECT_EQ(messages.back().flags, mb::MB_OK | mb::MB_ICONERROR);
        }
    }
}

// The display shows stopped, but the fake now reports a pending or unknown state: the click's
// state query shows that state, disables the button and asks nothing.
TEST_F(ServicePanelTest, StartButtonInAPendingOrUnknownStateOnlyDisablesItself) {
    TZazeDiriradFrontendWnd& window = Window();
    TickIn(svcstate::kStopped);
    // The pause-pending answer takes effect at the click; the caption then shows it, as in the
    // tick table.
    harness.fakes.service.state = svcstate::kPausePending;
    ASSERT_TRUE(ClickAndAwait(window.Strip(), window.Strip().StartButton()));
    EXPECT_FALSE(window.Strip().StartButton()->isEnabled());
    EXPECT_EQ(window.Strip().StartButton()->text(), "Pending pause");
    // Back to stopped, which re-enables the button before the unknown case.
    TickIn(svcstate::kStopped);
    harness.fakes.service.state = svcstate::kUnknown;
    ASSERT_TRUE(ClickAndAwait(window.Strip(), window.Strip().StartButton()));
    EXPECT_FALSE(window.Strip().StartButton()->isEnabled());
    // The unknown state keeps the start caption but leaves the button disabled, as in the tick
    // table.
    EXPECT_EQ(window.Strip().StartButton()->text(), "Start service");
    EXPECT_TRUE(harness.fakes.questions.asked.empty());
}

// ---- the service strip on its own, over a fake service port

struct StripRequestCase {
    const char* what;
    // The strip is shown this state and the fake reports it too, so the click's state query agrees
    // with what is on show.
    int shown;         // the state on show when the button is clicked
    bool pauseButton;  // else the start/stop button
    // The name the fake records for the request the click sends.
    const char* request;
    int wanted;  // the state that releases the buttons
};

TEST(ServiceStripTest, EachButtonAsksThePortAndBothWaitForTheStateAskedFor) {
    // Start/stop sends start from stopped and stop from running or paused; the pause button sends
    // pause from running and continue from paused.
    const StripRequestCase cases[] = {
        {"start", svcstate::kStopped, false, "start", svcstate::kRunning},
        {"stop a running service", svcstate::kRunning, false, "stop", svcstate::kStopped},
        {"stop a paused service", svcstate::kPaused, false, "stop", svcstate::kStopped},
        {"pause", svcstate::kRunning, true, "pause", svcstate::kPaused},
        {"continue", svcstate::kPaused, true, "continue", svcstate::kRunning},
    };
    for (const StripRequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeService service;
        FakeQuestions questions;
        // Lets the fake accept each request, so the buttons stay held rather than being freed by a
        // refusal.
        service.acceptsRequests = true;
        ServiceStrip strip({.service = service, .questions = questions, .serviceName = "QORTPrnSrv"}, nullptr);
        // Records the code of each stateShown signal, to count the states the strip shows.
        QSignalSpy shown(&strip, &ServiceStrip::stateShown);
        strip.ShowState(c.shown);
        service.state = c.shown;
        // One click sends exactly one request and disables both buttons.
        ASSERT_TRUE(ClickAndAwait(strip, c.pauseButton ? strip.PauseButton() : strip.StartButton()));
        EXPECT_EQ(service.requests, std::vector<std::string>{c.request});
        EXPECT_FALSE(strip.StartButton()->isEnabled());
        EXPECT_FALSE(strip.PauseButton()->isEnabled());
        // The old state again (the manager has not moved yet): still held,
        // and a second click asks nothing.
        strip.ShowState(c.shown);
        EXPECT_FALSE(strip.StartButton()->isEnabled());
        // QAbstractButton::click does nothing on a disabled button, so neither click asks the port
        // and the request count stays at one.
        strip.StartButton()->click();
        strip.PauseButton()->click();
        EXPECT_FALSE(strip.Asking());
        EXPECT_EQ(service.requests.size(), 1u);
        // The state asked for releases both buttons.
        strip.ShowState(c.wanted);
        EXPECT_TRUE(strip.StartButton()->isEnabled());
        // Three signals, all from the test's own ShowState calls; the click itself emits none.
        const QList<int> codes = {c.shown, c.shown, c.wanted};
        ASSERT_EQ(shown.count(), codes.size());
        for (qsizetype i = 0; i < codes.size(); ++i) EXPECT_EQ(shown.at(i).at(0).toInt(), codes[i]);
        EXPECT_TRUE(questions.asked.empty());
    }
}

// The start check runs on every start click before any request: false ends the click silently,
// true lets the request go on to the port.
TEST(ServiceStripTest, TheStartCheckCanStopAStartAndARefusalShowsThePortsReason) {
    FakeService service;
    FakeQuestions questions;
    service.state = svcstate::kStopped;
    // The fake refuses with this text, which must appear after the fixed start error text.
    service.refusal = "Access denied";
    int checks = 0;
    bool allow = false;
    ServiceStrip strip({.service = service,
                        .questions = questions,
                        .serviceName = "QORTPrnSrv",
                        .startCheck =
                            [&] {
                                ++checks;
                                return allow;
                            }},
                       nullptr);
    strip.ShowState(svcstate::kStopped);
    ASSERT_TRUE(ClickAndAwait(strip, strip.StartButton()));
    // One check, no request, no message: a refused check changes nothing visible.
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(service.requests.empty());
    EXPECT_TRUE(questions.asked.empty());
    allow = true;
    ASSERT_TRUE(ClickAndAwait(strip, strip.StartButton()));
    EXPECT_EQ(service.requests, std::vector<std::string>{"start"});
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_EQ(questions.Messages()[0].text, "Error trying to start the service.\r\nError message:\r\nAccess denied");
    // A refused request leaves nothing waiting for a state, so the start button is enabled again
    // at once.
    EXPECT_TRUE(strip.StartButton()->isEnabled()) << "a refused request holds nothing";
}

// ---- questions to a manager that does not answer at once

// A service port over a FakeService whose every call waits until the test
// lets it through (or 30 s have passed, so a failing test never hangs).
class GatedService final : public ServicePort {
public:
    // Only the reference to `inner` is held; the FakeService must outlive the gate.
    explicit GatedService(FakeService& inner) : inner_(inner) {}
    // Lets `calls` waiting or later calls through.
    void Let(int calls) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            permits_ += calls;
        }
        wake_.notify_all();
    }
    // How many gated calls are blocked right now, read under the lock so it matches the counts
    // Pass keeps.
    int Waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }
    // How many gated calls have gone through the gate, including any let through by the 30 s
    // limit.
    int Passed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return passed_;
    }
    // State and registration queries are gated, so the startup and click queries can be held out.
    int QueryState(const std::string& name) override {
        return Pass([&] { return inner_.QueryState(name); });
    }
    bool IsInstalled(const std::string& name) override {
        return Pass([&] { return inner_.IsInstalled(name); });
    }
    // Exists and LastError go straight to the fake without waiting.
    bool Exists(const std::string& name) override { return inner_.Exists(name); }
    // clang-format off
    bool Start(const std::string& name) override { return Pass([&] { return inner_.Start(name); }); }
    // The four control requests are gated too, so a click's request can be caught while it is out.
    bool Stop(const std::string& name) override { return Pass([&] { return inner_.Stop(name); }); }
    bool Pause(const std::string& name) override { return Pass([&] { return inner_.Pause(name); }); }
    bool Continue(const std::string& name) override { return Pass([&] { return inner_.Continue(name); }); }
    // clang-format on
    bool Install(const std::string&, const std::string&, const std::string&, const std::string&,
                 const std::string&) override {
        return false;
    }
    bool Remove(const std::string&) override { return false; }
    std::string LastError() const override { return inner_.LastError(); }

private:
    // Counts the call as waiting, waits up to 30 s for a permit (the predicate guards against
    // spurious wakeups), takes a permit only if one is there, then runs the call outside the lock
    // so Waiting and Passed can be read while it runs.
    template <typename Call>
    auto Pass(Call call) -> decltype(call()) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++waiting_;
            wake_.wait_for(lock, std::chrono::seconds(30), [this] { return permits_ > 0; });
            if (permits_ > 0) --permits_;
            --waiting_;
            ++passed_;
        }
        return call();
    }

    FakeService& inner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Permits granted by Let and not yet taken; a call released by the time limit takes none.
    int permits_ = 0;
    int waiting_ = 0;
    int passed_ = 0;
};

// After each click, first the state query and then the request wait at the gate, and the window
// keeps handling events while each one is out.
TEST(ServiceStripTest, EachButtonsQuestionAndRequestLeaveTheWindowAnswering) {
    const StripRequestCase cases[] = {
        {"start", svcstate::kStopped, false, "start", svcstate::kRunning},
        {"stop", svcstate::kRunning, false, "stop", svcstate::kStopped},
        {"pause", svcstate::kRunning, true, "pause", svcstate::kPaused},
        {"continue", svcstate::kPaused, true, "continue", svcstate::kRunning},
    };
    for (const StripRequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeService service;
        GatedService gate(service);
        FakeQuestions questions;
        service.acceptsRequests = true;
        service.state = c.shown;
        ServiceStrip strip({.service = gate, .questions = questions, .serviceName = "QORTPrnSrv"}, nullptr);
        strip.ShowState(c.shown);
        (c.pauseButton ? strip.PauseButton() : strip.StartButton())->click();
        // The state query is out: events run, and neither button takes a click.
        ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1; }));
        EXPECT_TRUE(PostedEventRunsWhile(strip, [&] { return strip.Asking(); }));
        EXPECT_FALSE(strip.StartButton()->isEnabled());
        EXPECT_FALSE(strip.PauseButton()->isEnabled());
        // A tick answering the old state while the question is out must not free the buttons.
        strip.ShowState(c.shown);  // a tick's answer meanwhile changes nothing
        EXPECT_FALSE(strip.StartButton()->isEnabled());
        // Then the request is out.
        gate.Let(1);
        ASSERT_TRUE(Eventually([&] { return gate.Passed() == 1 && gate.Waiting() == 1; }));
        EXPECT_TRUE(PostedEventRunsWhile(strip, [&] { return strip.Asking(); }));
        // The request is still held at the gate, so the fake has recorded nothing.
        EXPECT_TRUE(service.requests.empty());
        // The second permit lets the request through; Asking ends and the request is recorded.
        gate.Let(1);
        ASSERT_TRUE(Eventually([&] { return !strip.Asking(); }));
        EXPECT_EQ(service.requests, std::vector<std::string>{c.request});
        EXPECT_FALSE(strip.StartButton()->isEnabled()) << "held until the state asked for";
        strip.ShowState(c.wanted);
        EXPECT_TRUE(strip.StartButton()->isEnabled());
    }
}

// A refusal that arrives after the request has gone out must still free the buttons and show the
// manager's text.
TEST(ServiceStripTest, ARefusalAfterTheQuestionIsOutShowsTheManagersTextAndFreesTheButtons) {
    FakeService service;
    GatedService gate(service);
    FakeQuestions questions;
    service.state = svcstate::kStopped;
    service.refusal = "The service binary file could not be found: /srv/quorvex/Quorvex";
    ServiceStrip strip({.service = gate, .questions = questions, .serviceName = "QORTPrnSrv"}, nullptr);
    strip.ShowState(svcstate::kStopped);
    strip.StartButton()->click();
    // Two permits at once let both the state query and the start request through without further
    // steps.
    gate.Let(2);
    ASSERT_TRUE(Eventually([&] { return !strip.Asking(); }));
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_EQ(questions.Messages()[0].text,
              "Error trying to start the service.\r\nError message:\r\n" + service.refusal);
    EXPECT_TRUE(strip.StartButton()->isEnabled());
    // The caption goes back to the start text of the stopped state.
    EXPECT_EQ(strip.StartButton()->text(), "Start service");
}

// The start-up's state and registration questions: the window is up and
// answering before they are answered; the answer then shows the strip or
// the banner and the rows as the service's state has them.
TEST_F(ServicePanelTest, TheStartUpsQuestionsLeaveTheWindowAnswering) {
    // Per case: whether the fake is registered, the state it reports, and how the row left
    // 'STARTED' should show once both answers are in.
    struct Case {
        const char* what;
        bool installed;
        int state;
        RunState leftStartedRow;  // a row the service left 'STARTED'
    };
    // A running service keeps the left row as a run; a stopped or unregistered one shows it idle.
    for (const Case& c : {Case{"running", true, svcstate::kRunning, RunState::Running},
                          Case{"stopped", true, svcstate::kStopped, RunState::Idle},
                          Case{"not registered", false, svcstate::kUnknown, RunState::Idle}}) {
        SCOPED_TRACE(c.what);
        PanelHarness local;
        local.AddJob("0", {{"NAME", "Interrupted"}, {"TYP", "1"}, {"ACTIVE", "YES"}});
        // Values follow the table's column order, which the asserts in this file show as SREGNAME,
        // ACTIVE, SNAME, SSTATUS, STOPNOW, SONSTIG, STARTEDAT, STARTNEXTAT.
        local.ExecSql("INSERT INTO JobDatas VALUES ('0', 'YES', 'Interrupted', 'STARTED', '', '', '', '')");
        local.fakes.service.installed = c.installed;
        local.fakes.service.state = c.state;
        GatedService gate(local.fakes.service);
        // The window is built directly with the gate as its service port, so its startup questions
        // wait at the gate.
        TZazeDiriradFrontendWnd window(PanelPorts{local.fakes.questions, local.fakes.programs, gate},
                                       local.folder.Path());
        window.show();
        window.StatusTimer()->stop();
        ServicePanel& panel = ServiceArea::Of(window)->panel;
        // Before any answer the grid is filled, the state is still unknown and the banner is
        // hidden.
        EXPECT_TRUE(PostedEventRunsWhileTheQueryIsOut(window));
        EXPECT_EQ(window.GridModel()->rowCount(), 1);
        EXPECT_EQ(window.ServiceState(), svcstate::kUnknown);
        EXPECT_FALSE(window.Banner().isVisible());
        // Two permits: one for the state query and one for the registration query of the startup.
        gate.Let(2);
        ASSERT_TRUE(Eventually([&] { return !panel.StateQueryRunning(); }));
        EXPECT_EQ(window.ServiceState(), c.state);
        // After the answers, exactly one of the banner and the strip shows; install is offered
        // only when the service is not registered.
        EXPECT_EQ(window.Banner().isVisible(), !c.installed);
        EXPECT_EQ(window.Strip().isVisible(), c.installed);
        EXPECT_EQ(window.Menus().mm_Installasservice1->isEnabled(), !c.installed);
        EXPECT_EQ(ShownJob(*window.GridModel(), "0").Run(), c.leftStartedRow);
        EXPECT_TRUE(local.fakes.questions.asked.empty());
    }
}

// ---- job activation

class JobActivationTest : public ServicePanelTest {
protected:
    // Reads the job's database row through a connection of its own; an empty map means no row or
    // more than one, and NULL reads as "<null>" so it differs from an empty string.
    std::map<std::string, std::string> Row(const std::string& key) {
        TABSDatabase database(harness.databasePath);
        TABSQuery query(database);
        query.SetSQL("SELECT * FROM JobDatas WHERE SREGNAME='" + key + "'");
        query.Open();
        std::map<std::string, std::string> row;
        if (query.RecordCount() != 1) return row;
        // Every column except the key, which the WHERE clause has already fixed.
        for (const char* column : {"ACTIVE", "SNAME", "SSTATUS", "STOPNOW", "SONSTIG", "STARTEDAT", "STARTNEXTAT"}) {
            const TABSField field = query.FieldByName(column);
            row[column] = field.IsNull() ? "<null>" : field.AsString();
        }
        return row;
    }
    // Emits the grid's clicked signal for the job's cell, as a mouse click on that cell would.
    void Click(int column, const std::string& key) {
        const int row = Window().GridModel()->RowOfJob(QString::fromStdString(key));
        Window().JobGrid()->clicked(Window().GridModel()->index(row, column));
    }
};

TEST_F(JobActivationTest, ActivatingWritesRegistryRowAndGridAndAnswerNoChangesNothing) {
    AddMoveJob("4", "Bob's faxes", "NO");
    TZazeDiriradFrontendWnd& window = Window();
    // The clock is fixed at 07:08:09 on 5 March 2026, so the written times can be checked.
    testsupport::FakeClock clock(testsupport::At(2026, 3, 5, 7, 8, 9));

    // A click outside the Active column asks nothing.
    Click(jobcol::kName, "4");  // not the Active column
    EXPECT_TRUE(harness.fakes.questions.asked.empty());
    Click(jobcol::kActive, "4");  // answered No
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Job 'Bob's faxes'\r\nis disabled, do you want to activate the job?"});
    EXPECT_EQ(harness.Settings().ReadJobValue("4", "ACTIVE"), "NO");
    // A No leaves the hive at "NO" and writes no database row.
    EXPECT_TRUE(Row("4").empty());
    EXPECT_EQ(window.InspectorPages()->currentIndex(), 1);  // the inspector shows the job either way

    // Yes writes ACTIVE to the hive and inserts a row; with INTERVALART "0" and INTERVAL "10" from
    // AddMoveJob, the next start is 07:08:09 plus 10 minutes, 07:18:09.
    harness.fakes.questions.messageAnswers = {mb::IDYES};
    Click(jobcol::kActive, "4");
    EXPECT_EQ(harness.Settings().ReadJobValue("4", "ACTIVE"), "YES");
    const std::map<std::string, std::string> inserted = {{"ACTIVE", "YES"},
                                                         {"SNAME", "Bob's faxes"},
                                                         {"SSTATUS", "ENDED"},
                                                         {"STOPNOW", "<null>"},
                                                         {"SONSTIG", ""},
                                                         {"STARTEDAT", "20260305 07:08:09"},
                                                         {"STARTNEXTAT", "20260305 07:18:09"}};
    // STOPNOW stays NULL while SONSTIG is an empty string, a difference Row keeps visible.
    EXPECT_EQ(Row("4"), inserted);
    EXPECT_EQ(Shown("4").Value(jobcol::kActive), jobimage::kActive);
    EXPECT_FALSE(Shown("4").Italic(jobcol::kName));
    EXPECT_EQ(Shown("4").Hint(jobcol::kActive), "Job is activated to run if you start the service");
    // The next start shows in the database's yyyymmdd form; the poll later shows it as dd.mm.yyyy.
    EXPECT_EQ(Shown("4").Text(jobcol::kNextRun), "20260305 07:18:09");  // as returned, until the next poll
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Job 'Bob's faxes' is activated to run");
}

// Activation turns a FATALERROR row back to ENDED, and the next start follows the job's schedule:
// a daily time or an interval.
TEST_F(JobActivationTest, ActivationRearmsAFailedJobAndPicksTheNextStart) {
    AddMoveJob("0", "Daily", "NO", {{"RUNAT", "08:30:00"}});
    AddMoveJob("1", "Hourly", "NO", {{"INTERVALART", "1"}, {"INTERVAL", "2"}});
    // A failed row with STOPNOW "YES", error text "broken" and an old start time.
    harness.ExecSql(
        "INSERT INTO JobDatas VALUES ('0', 'NO', 'Daily', 'FATALERROR', 'YES', 'broken', "
        "'20260301 01:00:00', '')");
    // The window is built before the clock is fixed; only the activations below see the fixed
    // time.
    Window();
    testsupport::FakeClock clock(testsupport::At(2026, 3, 5, 9, 0, 0));
    // One Yes per click, consumed in click order.
    harness.fakes.questions.messageAnswers = {mb::IDYES, mb::IDYES};
    Click(jobcol::kActive, "0");
    Click(jobcol::kActive, "1");
    const auto daily = Row("0");
    EXPECT_EQ(daily.at("SSTATUS"), "ENDED");
    EXPECT_EQ(daily.at("ACTIVE"), "YES");
    EXPECT_EQ(daily.at("STOPNOW"), "YES");  // left as it was
    EXPECT_EQ(daily.at("STARTEDAT"), "20260305 09:00:00");
    // 09:00 is after 08:30, so the daily start moves to 08:30 the next day.
    EXPECT_EQ(daily.at("STARTNEXTAT"), "20260306 08:30:00");  // today's time has passed
    // INTERVALART "1" with INTERVAL "2" counts hours: 09:00 plus 2 hours is 11:00.
    EXPECT_EQ(Row("1").at("STARTNEXTAT"), "20260305 11:00:00");
}

TEST_F(JobActivationTest, AJobWhoseDailyTimeIsNoTimeOfDayStaysInactiveAndTheWindowSaysWhy) {
    struct Case {
        const char* runAt;
        const char* reason;  // what the warning names
    };
    // Hour 25 and minute 61 are both outside a time of day.
    const Case cases[] = {{"25:00:00", "daily start time '25:00:00'"}, {"08:61:00", "daily start time '08:61:00'"}};
    // Keys are handed out as "0", "1" in case order, and the second loop counts them again the
    // same way.
    int key = 0;
    for (const Case& c : cases) {
        AddMoveJob(std::to_string(key++), std::string("Bad ") + c.runAt, "NO", {{"RUNAT", c.runAt}});
    }
    TZazeDiriradFrontendWnd& window = Window();
    key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runAt);
        const std::string k = std::to_string(key++);
        harness.fakes.questions.asked.clear();
        harness.fakes.questions.messageAnswers = {mb::IDYES};
        Click(jobcol::kActive, k);
        // The activation question and then the warning; the warning must name the rejected time.
        ASSERT_EQ(Messages().size(), 2u);
        EXPECT_NE(Messages()[1].find(c.reason), std::string::npos) << Messages()[1];
        // Nothing is written: the hive still says NO, there is no database row, and the grid shows
        // the job inactive in italics.
        EXPECT_EQ(harness.Settings().ReadJobValue(k, "ACTIVE"), "NO");
        EXPECT_TRUE(Row(k).empty());
        EXPECT_EQ(Shown(k).Value(jobcol::kActive), jobimage::kInactive);
        EXPECT_TRUE(Shown(k).Italic(jobcol::kName));
        EXPECT_EQ(window.StatusMessageLabel()->text(), QString("Job 'Bad ") + c.runAt + "' is not activated");
    }
}

// Deactivating asks for a stop (STOPNOW "YES") only when some job's row is STARTED; with every row
// ENDED, STOPNOW stays NULL.
TEST_F(JobActivationTest, DeactivatingAsksTheServiceToStopOnlyWhileAJobRuns) {
    AddMoveJob("0", "First", "YES");
    AddMoveJob("1", "Second", "YES");
    // Both rows are ENDED, so no job runs during the first deactivation.
    harness.ExecSql("INSERT INTO JobDatas (SREGNAME, ACTIVE, SSTATUS) VALUES ('0', 'YES', 'ENDED')");
    harness.ExecSql("INSERT INTO JobDatas (SREGNAME, ACTIVE, SSTATUS) VALUES ('1', 'YES', 'ENDED')");
    TZazeDiriradFrontendWnd& window = Window();
    harness.fakes.questions.messageAnswers = {mb::IDYES};
    Click(jobcol::kActive, "0");
    EXPECT_EQ(Messages().back(), "Job 'First'\r\nis enabled to run, do you want to disable the job?");
    EXPECT_EQ(Row("0").at("ACTIVE"), "NO");
    EXPECT_EQ(Row("0").at("STOPNOW"), "<null>");
    EXPECT_EQ(harness.Settings().ReadJobValue("0", "ACTIVE"), "NO");
    EXPECT_TRUE(Shown("0").Italic(jobcol::kName));
    EXPECT_EQ(Shown("0").Hint(jobcol::kActive), "Job is deactivated, will not run if you start the service");
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Job 'First' is deactivated");

    // Another job runs: the stop request goes on the deactivated job's row,
    // through the menu entry of the selected row.
    harness.ExecSql("UPDATE JobDatas SET ACTIVE='YES', SSTATUS='STARTED' WHERE SREGNAME='0'");
    // As a click on the row selects it.
    window.JobGrid()->selectionModel()->setCurrentIndex(window.GridModel()->index(window.GridModel()->RowOfJob("1"), 3),
                                                        QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    harness.fakes.questions.messageAnswers = {mb::IDYES};
    ASSERT_EQ(window.SelectedRow(), window.GridModel()->RowOfJob("1"));
    ASSERT_TRUE(window.Menus().mm_DeactivateselectedJob1->isEnabled());
    window.Menus().mm_DeactivateselectedJob1->trigger();
    // Job 1's row, the one deactivated, gets the stop request while job 0 is running.
    EXPECT_EQ(Row("1").at("ACTIVE"), "NO");
    EXPECT_EQ(Row("1").at("STOPNOW"), "YES");
}

TEST_F(JobActivationTest, ADatabaseThatCannotBeWrittenUndoesTheSwitchWithAWarning) {
    AddMoveJob("0", "Mover", "NO");
    TZazeDiriradFrontendWnd& window = Window();
    // Without the JobDatas table every database write and poll fails.
    harness.ExecSql("DROP TABLE JobDatas");
    harness.fakes.questions.messageAnswers = {mb::IDYES};
    Click(jobcol::kActive, "0");
    // The question and then the warning that the database cannot be written.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages()[1].find("could not be activated:\r\nthe job database cannot be written"), std::string::npos)
        << Messages()[1];
    // The switch is undone: the hive goes back to NO and the grid shows the job inactive.
    EXPECT_EQ(harness.Settings().ReadJobValue("0", "ACTIVE"), "NO");
    EXPECT_EQ(Shown("0").Value(jobcol::kActive), jobimage::kInactive);
    EXPECT_EQ(window.StatusMessageLabel()->text(), "Job 'Mover' is not activated");
    // The failing poll adds no message and leaves neither query open.
    TickIn(svcstate::kRunning);  // the poll fails quietly
    EXPECT_EQ(Messages().size(), 2u);
    EXPECT_FALSE(window.Database().PollQuery().Active());
    EXPECT_FALSE(window.Database().WriteQuery().Active());
}

// The service holds the file's write lock: the panel's switch waits,
// pending, and lands once the lock is gone; a counter reset is dropped
// without a word. Reads go on meanwhile.
TEST_F(JobActivationTest, WritesWhileTheServiceHoldsTheFileWaitOrAreDroppedQuietly) {
    AddMoveJob("0", "Mover", "NO");
    // Seven counters of 5 for today's date, in the yyyymmdd form the statistics rows use.
    harness.ExecSql("INSERT INTO JobStats VALUES ('0', '" + FormatDateTime("yyyymmdd", Now()) +
                    "', 5, 5, 5, 5, 5, 5, 5)");
    TZazeDiriradFrontendWnd& window = Window();
    sqlite3* holder = nullptr;
    // A second connection of its own takes an exclusive transaction, so the window cannot write
    // the file until it ends.
    ASSERT_EQ(sqlite3_open(harness.databasePath.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    harness.fakes.questions.messageAnswers = {mb::IDYES};
    Click(jobcol::kActive, "0");
    // The hive and the grid switch at once; the grid shows the database write as pending instead
    // of a next start.
    EXPECT_EQ(harness.Settings().ReadJobValue("0", "ACTIVE"), "YES");
    EXPECT_EQ(Shown("0").Value(jobcol::kActive), jobimage::kActive);
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "Activation pending");
    // The counter reset is dropped: today's first counter still reads 5 and no message is added.
    Window().Statistics().btnResetTodayCounter->click();
    EXPECT_EQ(Window().Statistics().ValueLabel(StatisticsTabs::Today, 0)->text(), "5");  // read, not reset
    EXPECT_EQ(Messages().size(), 1u);                                                    // only the question
    // No write query is left open while waiting, and no row has been written yet.
    EXPECT_FALSE(window.Database().WriteQuery().Active());
    EXPECT_TRUE(Row("0").empty());

    // Ending the transaction lets the pending activation land without any further click.
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(Eventually([&] { return !Row("0").empty(); }));
    EXPECT_EQ(Row("0").at("ACTIVE"), "YES");
    // With the lock gone, the next two switches write at once, and the reset now zeroes today's
    // counters.
    harness.fakes.questions.messageAnswers = {mb::IDYES, mb::IDYES};
    Click(jobcol::kActive, "0");
    EXPECT_EQ(Row("0").at("ACTIVE"), "NO");
    Click(jobcol::kActive, "0");
    EXPECT_EQ(Row("0").at("ACTIVE"), "YES");
    Window().Statistics().btnResetTodayCounter->click();
    EXPECT_EQ(Window().Statistics().ValueLabel(StatisticsTabs::Today, 0)->text(), "0");
}

// ---- state poll and animation

TEST_F(JobActivationTest, ThePollShowsEachRowsStateAndOnlyRunningRowsMove) {
    // Job 4 gets no JobDatas row, so it shows Idle but keeps its active image from the hive.
    AddMoveJob("0", "Waiting", "YES");
    AddMoveJob("1", "Busy", "YES");
    AddMoveJob("2", "Broken", "YES");
    AddMoveJob("3", "Killed", "YES");
    AddMoveJob("4", "No row", "YES");
    harness.ExecSql(
        "INSERT INTO JobDatas VALUES ('0', 'YES', 'Waiting', 'ENDED', '', '', '20260305 07:00:00', "
        "'20260305 07:10:00')");
    harness.ExecSql("INSERT INTO JobDatas VALUES ('1', 'YES', 'Busy', 'STARTED', '', '', '', '20260305 07:10:00')");
    // Row 2 differs from row 3 in ACTIVE "NO" and in its error text; the doubled quote writes one
    // quote into SQL.
    harness.ExecSql(
        "INSERT INTO JobDatas VALUES ('2', 'NO', 'Broken', 'FATALERROR', '', 'CAN''T LOAD TIFF FILE', "
        "'20260305 06:00:00', '')");
    harness.ExecSql(
        "INSERT INTO JobDatas VALUES ('3', 'YES', 'Killed', 'FATALERROR', '', '', '20260305 05:00:00', '')");
    TZazeDiriradFrontendWnd& window = Window();

    // The start-up poll runs before the service is seen running: no next start.
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "");
    TickIn(svcstate::kRunning);
    // A running tick polls again and shows the next start reformatted as dd.mm.yyyy hh:mm:ss.
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "05.03.2026 07:10:00");
    EXPECT_EQ(Shown("1").Run(), RunState::Running);
    // Row 2 shows a fatal error at 100 %, inactive, with the stop text and its error message in
    // the name's hint.
    EXPECT_EQ(Shown("2").Run(), RunState::FatalError);
    EXPECT_EQ(Shown("2").Value(jobcol::kProgress), 100);
    EXPECT_EQ(Shown("2").Value(jobcol::kActive), jobimage::kInactive);
    EXPECT_EQ(Shown("2").Text(jobcol::kNextRun), "ERROR, Stopped");
    EXPECT_TRUE(Shown("2").Hint(jobcol::kName).endsWith("Error message is:\r\nCAN'T LOAD TIFF FILE"));
    // Row 3 shows a warning at 0 %, with the time of the failed run in its hint.
    EXPECT_EQ(Shown("3").Run(), RunState::Warning);
    EXPECT_EQ(Shown("3").Value(jobcol::kProgress), 0);
    EXPECT_EQ(Shown("3").Hint(jobcol::kProgress), "Warning!\r\nFound a Error on last run at:\r\n05.03.2026 05:00:00");
    EXPECT_EQ(Shown("4").Run(), RunState::Idle);
    EXPECT_EQ(Shown("4").Value(jobcol::kActive), jobimage::kActive);

    // Two timer steps move only the running row, by NextProgress applied twice; the ENDED row
    // stays at 1 and the warning row at 0.
    const int busyBefore = Shown("1").Value(jobcol::kProgress);
    ServiceArea::Of(window)->jobs.TimerJobRunningTimer();
    ServiceArea::Of(window)->jobs.TimerJobRunningTimer();
    EXPECT_EQ(Shown("1").Value(jobcol::kProgress), jobstate::NextProgress(jobstate::NextProgress(busyBefore)));
    EXPECT_EQ(Shown("0").Value(jobcol::kProgress), 1);
    EXPECT_EQ(Shown("3").Value(jobcol::kProgress), 0);

    // A service that is not running leaves the next start empty.
    ServiceArea::Of(window)->jobs.PollJobStates(svcstate::kStopped);
    EXPECT_EQ(Shown("0").Text(jobcol::kNextRun), "");
}

// The service ended during a run (killed, crashed): its rows stay 'STARTED'.
TEST_F(JobActivationTest, RowsLeftStartedShowNoRunWhileTheServiceIsStoppedAndThePollUpdatesTheMenus) {
    AddMoveJob("0", "Interrupted", "YES");
    AddMoveJob("1", "Failed", "YES");
    harness.ExecSql("INSERT INTO JobDatas VALUES ('0', 'YES', 'Interrupted', 'STARTED', '', '', '', '')");
    harness.ExecSql("INSERT INTO JobDatas VALUES ('1', 'YES', 'Failed', 'ENDED', '', '', '', '')");
    // The fake reports stopped from the start, so the window's first poll already shows the row
    // idle.
    harness.fakes.service.state = svcstate::kStopped;
    TZazeDiriradFrontendWnd& window = Window();
    EXPECT_EQ(Shown("0").Run(), RunState::Idle);
    EXPECT_EQ(Shown("0").Value(jobcol::kProgress), 1);
    TickIn(svcstate::kStopped);
    Area().jobs.TimerJobRunningTimer();
    EXPECT_EQ(Shown("0").Value(jobcol::kProgress), 1);
    EXPECT_FALSE(window.JobRunningTimer()->isActive());
    // While the service runs, the same row is a run.
    TickIn(svcstate::kRunning);
    EXPECT_EQ(Shown("0").Run(), RunState::Running);

    // The selected row fails while selected: the next poll greys it and the
    // menus offer activation.
    window.JobGrid()->selectionModel()->setCurrentIndex(window.GridModel()->index(window.GridModel()->RowOfJob("1"), 3),
                                                        QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    ASSERT_TRUE(window.Menus().mm_DeactivateselectedJob1->isEnabled());
    // Row 1 becomes a fatal error while selected; the next poll must update both the grid and the
    // menus.
    harness.ExecSql("UPDATE JobDatas SET SSTATUS='FATALERROR', SONSTIG='broken' WHERE SREGNAME='1'");
    TickIn(svcstate::kRunning);
    EXPECT_EQ(Shown("1").Value(jobcol::kActive), jobimage::kInactive);
    // Deactivate is disabled in the main and popup menus, and activate is enabled in both.
    for (QAction* entry : {window.Menus().mm_DeactivateselectedJob1, window.Menus().mp_DeactivateselectedJob1})
        EXPECT_FALSE(entry->isEnabled());
    for (QAction* entry : {window.Menus().mm_ActivateselectedJob1, window.Menus().mp_ActivateselectedJob1})
        EXPECT_TRUE(entry->isEnabled());
}

// ---- statistics pages

class StatisticsPagesTest : public ServicePanelTest {
protected:
    // Inserts a statistics row for `key` on `day` with seven counters base, base+1, up to base+6.
    void Stats(const char* key, const char* day, int base) {
        std::string values;
        for (int i = 0; i < 7; ++i) values += ", " + std::to_string(base + i);
        harness.ExecSql(std::string("INSERT INTO JobStats VALUES ('") + key + "', '" + day + "'" + values + ")");
    }
    // The seven value labels of `page`, read as they are shown, without refreshing them.
    std::vector<QString> Page(StatisticsTabs::Page page) {
        std::vector<QString> texts;
        for (size_t i = 0; i < 7; ++i) texts.push_back(Window().Statistics().ValueLabel(page, i)->text());
        return texts;
    }
    // Turns expected counts into the label texts to compare with Page().
    static std::vector<QString> Texts(std::initializer_list<int> values) {
        std::vector<QString> texts;
        for (int value : values) texts.push_back(QString::number(value));
        return texts;
    }
    // The clock is fixed at 10:00 on 1 March 2026 before any test body runs, so "today" is
    // 20260301 and "yesterday" 20260228, which also lies in the last month.
    testsupport::FakeClock clock{testsupport::At(2026, 3, 1, 10, 0, 0)};
};

// Today's page sums keys 0 and 1: 10+100=110, 11+101=112, up to 16+106=122.
TEST_F(StatisticsPagesTest, EachPageSumsItsDaysAndTheResetsTouchOnlyTheirDay) {
    Stats("0", "20260301", 10);  // today
    Stats("1", "20260301", 100);
    Stats("0", "20260228", 1000);  // yesterday, last month
    Stats("0", "20260131", 5000);  // earlier
    TZazeDiriradFrontendWnd& window = Window();
    EXPECT_EQ(Page(StatisticsTabs::Today), Texts({110, 112, 114, 116, 118, 120, 122}));
    // Yesterday's page reads zeros until it is made the current tab.
    EXPECT_EQ(Page(StatisticsTabs::Yesterday), Texts({0, 0, 0, 0, 0, 0, 0}));  // not read until shown
    window.Statistics().setCurrentIndex(StatisticsTabs::Yesterday);
    EXPECT_EQ(Page(StatisticsTabs::Yesterday), Texts({1000, 1001, 1002, 1003, 1004, 1005, 1006}));
    window.Statistics().setCurrentIndex(StatisticsTabs::CurrentMonth);
    // The current month holds only the 20260301 rows, so it matches today's page; the January row
    // belongs to neither page.
    EXPECT_EQ(Page(StatisticsTabs::CurrentMonth), Texts({110, 112, 114, 116, 118, 120, 122}));
    EXPECT_FALSE(Window().Statistics().btnResetLastMonthCounter->isEnabled());

    // Today's page is re-read by the running timer only while it shows.
    Stats("2", "20260301", 1);
    Area().jobs.TimerJobRunningTimer();
    EXPECT_EQ(Page(StatisticsTabs::Today)[0], "110");
    window.Statistics().setCurrentIndex(StatisticsTabs::Today);
    Area().jobs.TimerJobRunningTimer();
    EXPECT_EQ(Page(StatisticsTabs::Today)[0], "111");

    // Each reset clears the page of its own day.
    Window().Statistics().btnResetTodayCounter->click();
    EXPECT_EQ(Page(StatisticsTabs::Today), Texts({0, 0, 0, 0, 0, 0, 0}));
    window.Statistics().setCurrentIndex(StatisticsTabs::Yesterday);
    Window().Statistics().btnResetYesterdayCounters->click();
    EXPECT_EQ(Page(StatisticsTabs::Yesterday), Texts({0, 0, 0, 0, 0, 0, 0}));

    TABSDatabase database(harness.databasePath);
    TABSQuery query(database);
    query.SetSQL("SELECT SREGNAME, SDATE, ITOTALFILES, IOTHERMOVED FROM JobStats ORDER BY SDATE, SREGNAME");
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back(query.FieldByName("SREGNAME").AsString() + " " + query.FieldByName("SDATE").AsString() + " " +
                       query.FieldByName("ITOTALFILES").AsString() + " " + query.FieldByName("IOTHERMOVED").AsString());
    }
    // Today's rows stay with zero counters, yesterday's row is gone, and the January row keeps
    // 5000 to 5006, its seventh counter being IOTHERMOVED.
    EXPECT_EQ(rows,
              (std::vector<std::string>{"0 20260131 5000 5006", "0 20260301 0 0", "1 20260301 0 0", "2 20260301 0 0"}));
}

// A statistics read that finds its query already open shows zeros and reports the closed database
// instead of reading.
TEST_F(StatisticsPagesTest, AReadWhileTheQueryIsOpenShowsZerosAndSaysSo) {
    Stats("0", "20260301", 10);
    TZazeDiriradFrontendWnd& window = Window();
    window.Database().StatisticsQuery().SetSQL("SELECT * FROM JobStats");
    window.Database().StatisticsQuery().Open();
    Window().Statistics().ShowTodayCounters();
    EXPECT_EQ(window.StatusMessageLabel()->text(), "DB was closed!");
    EXPECT_EQ(Page(StatisticsTabs::Today), Texts({0, 0, 0, 0, 0, 0, 0}));
    // Closes the query opened by the test so it is not left open.
    window.Database().StatisticsQuery().Close();
}

}  // namespace
