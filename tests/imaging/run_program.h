/*
 * Starts an external program by PATH lookup without a shell, sends its stdout to a named file and
 * its stderr to /dev/null, and polls until it exits or a time limit passes. It then reads the file
 * back into a ProgramResult. ProgramExists searches the same PATH beforehand, so a missing tool
 * can be reported by name.
 */
#pragma once
// Runs a program from an argument vector (no shell) with a time limit and
// its output captured, for the checks that need poppler or libtiff's tools.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace imagingtest {

struct ProgramResult {
    bool started = false;
    bool timedOut = false;
    // Stays -1 unless the child exited normally, so a spawn failure, a timeout or death by a
    // signal all leave it.
    int exitCode = -1;
    std::string output;  // stdout
};

// Searches PATH like the shell would; used to fail loudly when a tool is missing.
inline bool ProgramExists(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon yield one last empty entry, and empty entries are skipped
    // rather than taken as the current directory.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

inline ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& outputFile,
                                std::chrono::seconds limit = std::chrono::seconds(60)) {
    ProgramResult result;
    std::vector<char*> argv;
    // posix_spawnp wants non-const pointers but does not modify the strings, and args must outlive
    // the call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // On timeout the child is killed and reaped so no zombie remains, and the output file is
        // left unread.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream in(outputFile, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

}  // namespace imagingtest
