#include "cupsd_fixture.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "TestSupport.h"

extern char** environ;

namespace testcupsd {
namespace {

constexpr std::chrono::seconds kScriptTimeout{60};
constexpr std::chrono::seconds kClientTimeout{30};

struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) close(fd);
        }
    }
};

std::mutex sharedMutex;
std::unique_ptr<PrivateCupsd> shared;
bool sharedTried = false;
std::string sharedWhy;

class StopSharedCupsd : public ::testing::Environment {
public:
    void TearDown() override {
        std::lock_guard<std::mutex> lock(sharedMutex);
        shared.reset();
    }
};

[[maybe_unused]] ::testing::Environment* const stopAtEnd =
    ::testing::AddGlobalTestEnvironment(new StopSharedCupsd);

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ProgramResult result;
    Pipe out;
    if (argv.empty() || pipe2(out.fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out.fds[1]);
    out.fds[1] = -1;
    if (spawned != 0) {
        result.output = std::string("cannot start ") + argv[0];
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd waitFor{out.fds[0], POLLIN, 0};
        const int ready = poll(&waitFor, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t got = read(out.fds[0], buffer, sizeof(buffer));
        if (got <= 0) break;  // every writer has closed the pipe
        result.output.append(buffer, static_cast<size_t>(got));
    }
    if (result.timedOut) kill(pid, SIGKILL);
    int status = 0;
    // The pipe closed or the time is up: the program ends now at the latest.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool MustHaveCupsd() { return testsupport::InCi(); }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::unique_ptr<PrivateCupsd> PrivateCupsd::Start(std::string& whyNot) {
    char pattern[] = "/tmp/qvx-cupsd-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        whyNot = "cannot make a folder under /tmp";
        return nullptr;
    }
    const std::string base = pattern;
    // cupsd runs its backends as user lp, who must be able to walk in.
    chmod(base.c_str(), 0755);
    const ProgramResult started = RunProgram(
        {"/bin/bash", QUORVEX_CUPSD_SCRIPT, "start", base, std::to_string(getpid())}, kScriptTimeout);
    if (started.exitCode != 0) {
        whyNot = started.timedOut ? "cupsd.sh start timed out" : "cupsd.sh start failed: " + started.output;
        RunProgram({"/bin/bash", QUORVEX_CUPSD_SCRIPT, "stop", base}, kScriptTimeout);
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
        return nullptr;
    }
    std::unique_ptr<PrivateCupsd> cupsd(new PrivateCupsd(base));
    // The test's own settings must not leak in: a default printer named in
    // the environment or in ~/.cups/lpoptions would change what is tested.
    setenv("CUPS_SERVER", cupsd->Socket().c_str(), 1);
    setenv("CUPS_SERVERROOT", (base + "/etc").c_str(), 1);
    setenv("HOME", (base + "/home").c_str(), 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    cupsSetServer(cupsd->Socket().c_str());
    return cupsd;
}

PrivateCupsd::~PrivateCupsd() {
    RunProgram({"/bin/bash", QUORVEX_CUPSD_SCRIPT, "stop", base_}, kScriptTimeout);
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
}

std::string PrivateCupsd::AddQueue(const std::string& name, const std::string& kind,
                                   const std::vector<std::string>& lpadminOptions) {
    std::vector<std::string> argv = {"/bin/bash", QUORVEX_CUPSD_SCRIPT, "add-queue", base_, name, kind};
    argv.insert(argv.end(), lpadminOptions.begin(), lpadminOptions.end());
    const ProgramResult result = RunProgram(argv, kScriptTimeout);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "add-queue " << name << ": " << result.output;
        return std::string();
    }
    return base_ + "/queues/" + name + "/out";
}

void PrivateCupsd::Control(const std::string& name, const std::vector<std::string>& orders) {
    std::vector<std::string> argv = {"/bin/bash", QUORVEX_CUPSD_SCRIPT, "control", base_, name};
    argv.insert(argv.end(), orders.begin(), orders.end());
    const ProgramResult result = RunProgram(argv, kScriptTimeout);
    if (result.exitCode != 0) ADD_FAILURE() << "control " << name << ": " << result.output;
}

bool PrivateCupsd::Client(const std::vector<std::string>& argv) {
    const ProgramResult result = RunProgram(argv, kClientTimeout);
    if (result.exitCode != 0) {
        ADD_FAILURE() << argv.front() << " failed: " << result.output;
        return false;
    }
    return true;
}

std::vector<std::string> PrivateCupsd::OutputFiles(const std::string& queue) const {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base_ + "/queues/" + queue + "/out", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.') files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

PrivateCupsd* SharedCupsd(std::string& whyNot) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (!sharedTried) {
        sharedTried = true;
        shared = PrivateCupsd::Start(sharedWhy);
    }
    whyNot = sharedWhy;
    return shared.get();
}

}  // namespace testcupsd
