// The service framework and the manager together: the echo service program
// driven through quorvex-sc, with a hive and a run folder of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "Registry.h"
#include "RunFolder.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using testsupport::ProgramResult;
using testsupport::RunProgram;
using testsupport::WaitUntil;

// End-to-end tests of the echo service program, driven through quorvex-sc and run directly. Each
// test has its own TempDir holding the hive and the run folder, which SetUp names through
// environment variables. ServiceRunFiles gives the pid, socket and log paths for kName. The echo
// service writes lines of the form "EVENT <handler> <main|other> ..." to its log or standard
// output. Events and HasEvent read these back to check which handlers ran and on which thread.
// Expectations depend on the tool's exact text, such as the STATE lines built by State and the
// numbered failures.
constexpr const char* kName = "EchoSvc";

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUORVEX_REGISTRY", hive.c_str(), 1);
        setenv("QUORVEX_RUNDIR", run.c_str(), 1);
        setenv("ECHO_SERVICE_NAME", kName, 1);
        // A refusal left set by another test would otherwise make this test's service refuse too.
        unsetenv("ECHO_REFUSE");
        files = RunFilesOf(run, kName);
    }
    void TearDown() override {
        // A service left behind by a failed test must not outlive it.
        const std::string pid = testsupport::ReadFile(files.pid);
        if (const int number = std::atoi(pid.c_str()); number > 0) kill(number, SIGKILL);
        unsetenv("ECHO_REFUSE");
        // The service's standard error ends up in its log, sanitizer reports included.
        const std::string log = testsupport::ReadFile(files.log);
        // Because this runs in every TearDown, a sanitizer report from any run of the service
        // fails the test that caused it.
        EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    }

    ProgramResult Sc(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUORVEX_SC_PATH);
        return RunProgram(arguments);
    }
    ProgramResult CreateEcho(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"create", kName, "binPath=", ECHO_SERVICE_PATH};
        // Extra options follow binPath, for example {"obj=", ".\nobody"}.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Sc(arguments);
    }
    // The echo service's handler lines, from its log in the run folder.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        for (const auto& line : testsupport::ReadLines(files.log)) {
            // rfind(x, 0) == 0 tests for a prefix; substr(6) drops "EVENT ".
            if (line.rfind("EVENT ", 0) == 0) events.push_back(line.substr(6));
        }
        return events;
    }
    // The match is by prefix, so "OnStart" also matches "OnStart other uid=...".
    bool HasEvent(const std::string& prefix) {
        for (const auto& event : Events()) {
            if (event.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    // Returns 0 when the pid file is empty or holds no number.
    pid_t ServicePid() { return static_cast<pid_t>(std::atoi(testsupport::ReadFile(files.pid).c_str())); }
    static std::string State(int number, const char* name) {
        // The spacing must match the tool's output exactly. For example, State(4, "RUNNING") gives
        // "STATE              : 4  RUNNING".
        return "STATE              : " + std::to_string(number) + "  " + name;
    }

    testsupport::TempDir dir{"quorvex-svc"};
    std::string hive = dir / "hive.db";
    std::string run = dir / "run";
    ServiceRunFiles files;
};

TEST_F(LifecycleTest, CreateStartPauseContinueStopDeleteThroughTheTool) {
    ProgramResult r = CreateEcho({"DisplayName=", "Echo for the tests", "start=", "demand"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("[SC] CreateService SUCCESS"), std::string::npos);

    struct Step {
        const char* command;
        std::string state;
    };
    const Step steps[] = {
        {"start", State(4, "RUNNING")}, {"query", State(4, "RUNNING")},    {"pause", State(7, "PAUSED")},
        {"query", State(7, "PAUSED")},  {"continue", State(4, "RUNNING")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        r = Sc({step.command, kName});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(step.state), std::string::npos) << r.out;
    }
    // Waiting for at least one timer event before stopping means the thread check below sees
    // OnTimer lines too.
    ASSERT_TRUE(WaitUntil([&] { return HasEvent("OnTimer"); }));

    r = Sc({"stop", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(State(1, "STOPPED")), std::string::npos) << r.out;
    r = Sc({"query", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(State(1, "STOPPED")), std::string::npos) << r.out;
    // A stopped service is reported with PID 0.
    EXPECT_NE(r.out.find("PID                : 0"), std::string::npos) << r.out;

    // Handlers on the service thread, the timer and the destruction on the main thread.
    std::vector<std::string> lifecycle;
    for (const auto& event : Events()) {
        // The handler name is the first word. A thread is "main" only when " main " appears with
        // spaces on both sides.
        const std::string handler = event.substr(0, event.find(' '));
        const bool onMain = event.find(" main ") != std::string::npos;
        if (handler == "OnTimer") {
            EXPECT_TRUE(onMain) << event;
            continue;
        }
        // Every handler except OnDestroy must run on the other thread; OnDestroy runs on the main
        // thread.
        EXPECT_EQ(onMain, handler == "OnDestroy") << event;
        lifecycle.push_back(handler);
    }
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"OnStart", "OnPause", "OnContinue", "OnStop", "OnDestroy"}));

    r = Sc({"delete", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("[SC] DeleteService SUCCESS"), std::string::npos);
    r = Sc({"query", kName});
    // After delete, a query of the name fails with exit code 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("1060"), std::string::npos) << r.err;
}

TEST_F(LifecycleTest, ControlFilesAreReachableByTheirOwnerOnly) {
    ASSERT_EQ(CreateEcho().exitCode, 0);
    ProgramResult r = Sc({"start", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct Expect {
        std::string path;
        mode_t type;
        mode_t mode;
    };
    for (const Expect& e : {Expect{run, S_IFDIR, 0700}, Expect{files.socket, S_IFSOCK, 0600},
                            Expect{files.pid, S_IFREG, 0600}, Expect{files.log, S_IFREG, 0600}}) {
        SCOPED_TRACE(e.path);
        struct stat info {};
        // lstat does not follow links, so a symlink in place of a control file would fail the type
        // check.
        ASSERT_EQ(lstat(e.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, e.type);
        // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison, so only
        // the exact mode passes.
        EXPECT_EQ(info.st_mode & 07777, e.mode);
        EXPECT_EQ(info.st_uid, geteuid());
    }
    ASSERT_EQ(Sc({"stop", kName}).exitCode, 0);
}

TEST_F(LifecycleTest, WrongControlsFailWithAClearMessage) {
    ASSERT_EQ(CreateEcho().exitCode, 0);
    for (const char* command : {"stop", "pause", "continue"}) {
        SCOPED_TRACE(command);
        ProgramResult r = Sc({command, kName});
        EXPECT_EQ(r.exitCode, 1);
        // stop, pause and continue on a service that never started all fail the same way, with
        // exit code 1.
        EXPECT_NE(r.err.find("FAILED 1062"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("The service has not been started."), std::string::npos) << r.err;
    }
    ASSERT_EQ(Sc({"start", kName}).exitCode, 0);
    ProgramResult again = Sc({"start", kName});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("An instance of the service is already running."), std::string::npos) << again.err;
    // Delete is refused while the service runs; the stop below makes it succeed.
    ProgramResult remove = Sc({"delete", kName});
    EXPECT_EQ(remove.exitCode, 1);
    EXPECT_NE(remove.err.find("stop it before deleting it"), std::string::npos) << remove.err;

    ASSERT_EQ(Sc({"stop", kName}).exitCode, 0);
    EXPECT_EQ(Sc({"delete", kName}).exitCode, 0);
}

TEST_F(LifecycleTest, SigtermShutsTheServiceDownAndTheProcessEnds) {
    ASSERT_EQ(CreateEcho().exitCode, 0);
    ASSERT_EQ(Sc({"start", kName}).exitCode, 0);
    const pid_t pid = ServicePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ProcessEnded(pid); }));

    ProgramResult r = Sc({"query", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(State(1, "STOPPED")), std::string::npos) << r.out;
    // SIGTERM leads to OnShutdown on the service thread, with no OnStop, and OnDestroy on main.
    EXPECT_TRUE(HasEvent("OnShutdown other"));
    EXPECT_TRUE(HasEvent("OnDestroy main"));
    EXPECT_FALSE(HasEvent("OnStop"));
}

TEST_F(LifecycleTest, AKilledServiceReadsStoppedAndStartsAgain) {
    ASSERT_EQ(CreateEcho().exitCode, 0);
    ASSERT_EQ(Sc({"start", kName}).exitCode, 0);
    const pid_t pid = ServicePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ProcessEnded(pid); }));

    ProgramResult r = Sc({"query", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(State(1, "STOPPED")), std::string::npos) << r.out;
    // SIGKILL runs no handler, yet the query reads Stopped and the socket is gone before the
    // restart.
    EXPECT_NE(access(files.socket.c_str(), F_OK), 0) << "the dead service's socket is cleaned";

    r = Sc({"start", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(State(4, "RUNNING")), std::string::npos) << r.out;
    // The restart is a new process.
    EXPECT_NE(ServicePid(), pid);
    ASSERT_EQ(Sc({"stop", kName}).exitCode, 0);
}

TEST_F(LifecycleTest, AStartTheServiceRefusesEndsStopped) {
    ASSERT_EQ(CreateEcho().exitCode, 0);
    // Set in the test process before `start`; SetUp and TearDown both unset it.
    setenv("ECHO_REFUSE", "OnStart", 1);
    ProgramResult r = Sc({"start", kName});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("stopped before it reached"), std::string::npos) << r.err;
    r = Sc({"query", kName});
    EXPECT_NE(r.out.find(State(1, "STOPPED")), std::string::npos) << r.out;
    // OnDestroy still runs on main after a refused start.
    EXPECT_TRUE(HasEvent("OnDestroy main"));
}

TEST_F(LifecycleTest, ProgramSwitchesInstallAndUninstallTheService) {
    // "/INSTALL", "-install", "UNINSTALL" and "/uninstall" are all accepted, so the switches
    // ignore case and take either "/" or "-" or no prefix.
    ProgramResult r = RunProgram({ECHO_SERVICE_PATH, "/INSTALL"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Service installed successfully"), std::string::npos) << r.out;
    {
        TRegistry registry(hive);
        ASSERT_TRUE(registry.OpenKey(std::string("SYSTEM\\CurrentControlSet\\Services\\") + kName, false));
        char resolved[4096];
        ASSERT_NE(realpath(ECHO_SERVICE_PATH, resolved), nullptr);
        // ImagePath is stored as the resolved path of the program, not as it was invoked.
        EXPECT_EQ(registry.ReadString("ImagePath"), resolved);
        EXPECT_EQ(registry.ReadString("DisplayName"), std::string("Echo Test Service ") + kName);
        EXPECT_EQ(registry.ReadString("ObjectName"), "LocalSystem");
        EXPECT_EQ(registry.ReadInteger("Start"), 3u);
    }

    r = RunProgram({ECHO_SERVICE_PATH, "-install"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The specified service already exists"), std::string::npos) << r.err;
    r = RunProgram({ECHO_SERVICE_PATH, "-install", "/silent"});
    EXPECT_EQ(r.exitCode, 1);
    // "/silent" keeps the exit code 1 but writes nothing to standard error.
    EXPECT_EQ(r.err, "");

    // An installed program starts like any other service.
    ASSERT_EQ(Sc({"start", kName}).exitCode, 0);
    ASSERT_EQ(Sc({"stop", kName}).exitCode, 0);

    r = RunProgram({ECHO_SERVICE_PATH, "UNINSTALL", "SILENT"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With SILENT, no success message is printed, but the event lines still reach standard output.
    // OnStart is absent because uninstall does not run the service.
    EXPECT_EQ(r.out.find("uninstalled"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EVENT BeforeUninstall main"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EVENT OnDestroy main"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("OnStart"), std::string::npos) << r.out;
    EXPECT_FALSE(TRegistry(hive).KeyExists(std::string("SYSTEM\\CurrentControlSet\\Services\\") + kName));

    r = RunProgram({ECHO_SERVICE_PATH, "/uninstall"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
}

TEST_F(LifecycleTest, StartedFromAShellTheProgramRunsInTheForegroundUntilCtrlC) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = dir / "foreground.out";
    // Standard output of the foreground run goes to a file, where the event lines are read.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(ECHO_SERVICE_PATH), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ECHO_SERVICE_PATH, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const bool timerTicked =
        WaitUntil([&] { return testsupport::ReadFile(out).find("OnTimer main") != std::string::npos; });
    kill(pid, SIGINT);
    int status = -1;
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    // The child is killed and reaped if SIGINT did not end it, and the ASSERTs come only after
    // this. A failed check therefore never leaves the process running.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(timerTicked);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string events = testsupport::ReadFile(out);
    // Ctrl-C gives OnStop on the service thread, unlike SIGTERM, which gives OnShutdown.
    EXPECT_NE(events.find("EVENT OnStop other"), std::string::npos) << events;
    EXPECT_NE(events.find("EVENT OnDestroy main"), std::string::npos) << events;
}

TEST_F(LifecycleTest, TheServiceRunsUnderTheRegisteredAccount) {
    if (geteuid() != 0) {
        // In CI the test fails rather than skips, so running without root cannot hide this case.
        if (testsupport::InCi()) FAIL() << "switching accounts needs root";
        GTEST_SKIP() << "switching accounts needs root";
    }
    ASSERT_EQ(CreateEcho({"obj=", ".\\nobody"}).exitCode, 0);
    ProgramResult r = Sc({"start", kName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(WaitUntil([&] { return HasEvent("OnStart"); }));
    // The echo service reports the uid it runs under in its OnStart line.
    EXPECT_TRUE(HasEvent("OnStart other uid=65534")) << testsupport::ReadFile(files.log);
    ASSERT_EQ(Sc({"stop", kName}).exitCode, 0);
}

TEST(ScTool, WrongUsageExitsWithTwo) {
    // Each case must exit with 2 and print "Usage:". A rejected create must leave no key named X
    // in the hive.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"query"},
        {"frobnicate", "X"},
        {"create", "X"},
        {"create", "X", "binPath="},
        {"create", "X", "binPath=", "/bin/true", "start=", "boot"},
        {"create", "X", "binPath=", "/bin/true", "color=", "red"},
        {"create", "X", "/bin/true"},
        {"stop", "X", "Y"},
    };
    testsupport::TempDir dir{"quorvex-sc"};
    setenv("QUORVEX_REGISTRY", (dir / "hive.db").c_str(), 1);
    setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
    for (auto arguments : cases) {
        std::string joined;
        for (const auto& a : arguments) joined += a + " ";
        SCOPED_TRACE(joined);
        arguments.insert(arguments.begin(), QUORVEX_SC_PATH);
        ProgramResult r = RunProgram(arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(TRegistry(dir / "hive.db").KeyExists("SYSTEM\\CurrentControlSet\\Services\\X"));
}

TEST(ScTool, AUserWithoutRightsIsToldPermissionDeniedWithThePath) {
    const testsupport::OtherUser user = testsupport::UnprivilegedUser();
    REQUIRE_OTHER_USER(user);
    testsupport::TempDir dir{"quorvex-sc"};
    // 0755 lets the other user reach the hive and run folders inside.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string hive = dir / "hive.db";
    const std::string rootRun = dir / "run";
    const std::string ownRun = dir / "own-run";
    // Creating a key here makes the hive, which is root's and 0600.
    ASSERT_TRUE(TRegistry(hive).OpenKey("SYSTEM\\CurrentControlSet\\Services\\Other", true));  // a 0600 hive
    ASSERT_EQ(::mkdir(ownRun.c_str(), 0700), 0);
    ASSERT_EQ(::chown(ownRun.c_str(), user.uid, user.gid), 0);
    // The user's own run folder gets as far as the hive; root's run folder not even that.
    const struct {
        std::string run;
        std::string path;
    } places[] = {{ownRun, hive}, {rootRun, rootRun}};
    for (const auto& place : places) {
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"query", "Other"},
                                                   {"start", "Other"},
                                                   {"delete", "Other"},
                                                   {"create", "X", "binPath=", "/bin/true"}}) {
            SCOPED_TRACE(args[0] + " with the run folder " + place.run);
            std::vector<std::string> argv{QUORVEX_SC_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            // The hive and run folder are passed to the child explicitly rather than through this
            // process's environment.
            const ProgramResult r = RunProgram(testsupport::AsUser(user, argv),
                                               {{"QUORVEX_REGISTRY", hive}, {"QUORVEX_RUNDIR", place.run}});
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(r.err.find("'" + place.path + "'"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
            // The failure must say permission denied, never that the service does not exist.
            EXPECT_EQ(r.err.find("does not exist"), std::string::npos) << r.err;
        }
    }
    // The denied create must not have written X to the hive.
    EXPECT_FALSE(TRegistry(hive).KeyExists("SYSTEM\\CurrentControlSet\\Services\\X"));
}

}  // namespace
