/*
 * Runs a private cupsd for the tests in a fresh folder under /tmp and points this process's CUPS
 * clients at it. Starting, stopping, adding queues and controlling them all go through the
 * cupsd.sh script, and client programs run with a deadline. A queue's printed output is read back
 * from its out folder. Failures of these steps become gtest failures through ADD_FAILURE rather
 * than exceptions. One instance can be shared: SharedCupsd starts it on first use under a mutex,
 * and a global test environment stops it when the test program ends.
 */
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

// Script steps get 60 s and client programs 30 s. RunProgram kills a program at its deadline and
// leaves exitCode at -1, which every caller here treats as a failure.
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
// Records that a start was attempted, so a failed start is never retried; sharedWhy keeps the
// reason for every later caller.
bool sharedTried = false;
std::string sharedWhy;

class StopSharedCupsd : public ::testing::Environment {
public:
    // Runs once after all tests. The reset runs ~PrivateCupsd, which stops the daemon and removes
    // its folder.
    void TearDown() override {
        std::lock_guard<std::mutex> lock(sharedMutex);
        shared.reset();
    }
};

// Registering during static initialization hands the environment to gtest, which owns it and runs
// its TearDown without any test naming it.
[[maybe_unused]] ::testing::Environment* const stopAtEnd = ::testing::AddGlobalTestEnvironment(new StopSharedCupsd);

}  // namespace

// True only when CI is "true" in the environment.
bool MustHaveCupsd() { return testsupport::InCi(); }

std::unique_ptr<PrivateCupsd> PrivateCupsd::Start(std::string& whyNot) {
    char pattern[] = "/tmp/qvx-cupsd-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        whyNot = "cannot make a folder under /tmp";
        return nullptr;
    }
    const std::string base = pattern;
    // cupsd runs its backends as user lp, who must be able to walk in.
    chmod(base.c_str(), 0755);
    const testsupport::ProgramResult started = testsupport::RunProgram(
        {"/bin/bash", QUORVEX_CUPSD_SCRIPT, "start", base, std::to_string(getpid())}, {}, kScriptTimeout);
    // Even after a failed start, the stop step and the folder's removal still run, so nothing
    // half-started stays behind. timedOut tells a hang apart from a failure that carries the
    // script's output.
    if (started.exitCode != 0) {
        whyNot = started.timedOut ? "cupsd.sh start timed out" : "cupsd.sh start failed: " + started.out + started.err;
        testsupport::RunProgram({"/bin/bash", QUORVEX_CUPSD_SCRIPT, "stop", base}, {}, kScriptTimeout);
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
    testsupport::RunProgram({"/bin/bash", QUORVEX_CUPSD_SCRIPT, "stop", base_}, {}, kScriptTimeout);
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
}

std::string PrivateCupsd::AddQueue(const std::string& name, const std::string& kind,
                                   const std::vector<std::string>& lpadminOptions) {
    std::vector<std::string> argv = {"/bin/bash", QUORVEX_CUPSD_SCRIPT, "add-queue", base_, name, kind};
    argv.insert(argv.end(), lpadminOptions.begin(), lpadminOptions.end());
    const testsupport::ProgramResult result = testsupport::RunProgram(argv, {}, kScriptTimeout);
    // On failure the result is "" after a test failure, so callers must check it; otherwise, e.g.,
    // queue "q1" gives "<base>/queues/q1/out".
    if (result.exitCode != 0) {
        ADD_FAILURE() << "add-queue " << name << ": " << result.out + result.err;
        return std::string();
    }
    return base_ + "/queues/" + name + "/out";
}

void PrivateCupsd::Control(const std::string& name, const std::vector<std::string>& orders) {
    std::vector<std::string> argv = {"/bin/bash", QUORVEX_CUPSD_SCRIPT, "control", base_, name};
    argv.insert(argv.end(), orders.begin(), orders.end());
    const testsupport::ProgramResult result = testsupport::RunProgram(argv, {}, kScriptTimeout);
    if (result.exitCode != 0) ADD_FAILURE() << "control " << name << ": " << result.out + result.err;
}

bool PrivateCupsd::Client(const std::vector<std::string>& argv) {
    const testsupport::ProgramResult result = testsupport::RunProgram(argv, {}, kClientTimeout);
    if (result.exitCode != 0) {
        ADD_FAILURE() << argv.front() << " failed: " << result.out + result.err;
        return false;
    }
    return true;
}

std::vector<std::string> PrivateCupsd::OutputFiles(const std::string& queue) const {
    std::vector<std::string> files;
    std::error_code error;
    // The error-code form turns a missing out folder into an empty list instead of an exception.
    // Dot-named entries are skipped, and the full paths are sorted.
    for (const auto& entry : std::filesystem::directory_iterator(base_ + "/queues/" + queue + "/out", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.') files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

PrivateCupsd* SharedCupsd(std::string& whyNot) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    // A concurrent caller waits on the lock until the first start ends. Every call then gets the
    // same pointer, or null with the same reason.
    if (!sharedTried) {
        sharedTried = true;
        shared = PrivateCupsd::Start(sharedWhy);
    }
    whyNot = sharedWhy;
    return shared.get();
}

}  // namespace testcupsd
