#pragma once
// Starts a program from an argument vector (never through a shell), feeds it
// nothing, collects what it prints and how it ended, and kills it at a deadline.
// Both outputs are read while the program runs, so one that prints more than
// a pipe holds cannot block on a full pipe.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace testsupport {

struct ProgramResult {
    int exitCode = -1;  // -1: killed at the deadline, ended by a signal, or not started
    std::string out;
    std::string err;  // when the program could not be started: why
    bool timedOut = false;
};

namespace detail {

// The caller's environment with `changes` added or replacing same-named entries.
inline std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (changes.count(text.substr(0, text.find('='))) == 0) merged.push_back(text);
    }
    for (const auto& [name, value] : changes) merged.push_back(name + "=" + value);
    return merged;
}

inline std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads what is ready on each still-open descriptor; closes one at end of file.
// With a zero wait it only takes what is already there.
inline bool ReadReady(pollfd (&fds)[2], std::string* (&sinks)[2], int waitMilliseconds) {
    int open = 0;
    for (const pollfd& fd : fds) open += fd.fd >= 0 ? 1 : 0;
    if (open == 0) {
        if (waitMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMilliseconds));
        return false;
    }
    const int ready = poll(fds, 2, waitMilliseconds);
    if (ready <= 0) return false;  // nothing ready, or interrupted: the caller loops
    bool gotData = false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[16384];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(got));
            gotData = true;
        } else if (got == 0 || errno != EINTR) {
            close(fds[i].fd);
            fds[i].fd = -1;
        }
    }
    return gotData;
}

}  // namespace detail

// argv[0] is the program: a path, or a name searched on PATH.
inline ProgramResult RunProgram(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& environment = {},
                                std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    ProgramResult result;
    if (argv.empty() || argv[0].empty()) {
        result.err = "no program to start";
        return result;
    }
    std::vector<std::string> envText = detail::MergedEnvironment(environment);
    std::vector<char*> envp = detail::NullTerminated(envText);
    std::vector<std::string> argText = argv;
    std::vector<char*> args = detail::NullTerminated(argText);

    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }

    // The program's end, not the end of its pipes, finishes the run: a service
    // it starts may keep the pipes open long after it has gone.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    constexpr int kExitCheckMilliseconds = 5;
    int status = 0;
    bool ended = false;
    while (!ended) {
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) {
            ended = reaped == pid;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.timedOut = true;
            break;
        }
        detail::ReadReady(fds, sinks, static_cast<int>(std::min<long long>(left.count(), kExitCheckMilliseconds)));
    }
    // Everything the program wrote is in the pipes by now; take it, but let no
    // descendant that goes on writing hold the run past its deadline.
    while (detail::ReadReady(fds, sinks, 0) && std::chrono::steady_clock::now() < deadline) {
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    if (ended && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

// Whether `name` would start: a path to an executable file, or a name found on PATH.
inline bool ProgramExists(const std::string& name) {
    auto executableFile = [](const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return executableFile(name);
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";  // an empty PATH entry means the current folder
        if (executableFile(dir + "/" + name)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Polls a condition until it holds or the deadline passes.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Gone, or a zombie its new parent has not reaped yet.
inline bool ProcessEnded(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

}  // namespace testsupport
