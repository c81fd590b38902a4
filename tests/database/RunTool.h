/*
 * Starts the tool with posix_spawn and no shell, pointing descriptors 1 and 2 at files in a fresh
 * temporary folder. It then polls the child with WNOHANG every 5 ms until the child ends. If the
 * child runs past the deadline, it is killed with SIGKILL, reaped and reported by an exception.
 * The captured files are read only after the child has ended, so the output is complete.
 */
#pragma once
// Runs the quorvex-db program with an argument vector (no shell) and
// collects its exit code and output; a run longer than 30 s is killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

// exitCode stays -1 only when a ToolRun is built but never filled; RunTool sets every field before
// returning.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& args) {
    testsupport::TempDir capture("quorvex-db-run");
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{QUORVEX_DB_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv holds pointers into the strings of all, so all must outlive posix_spawn; data() is used
    // without const because argv needs char*.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // environ hands the test process's own environment to the child unchanged.
    const int rc = posix_spawn(&pid, QUORVEX_DB_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " QUORVEX_DB_TOOL);

    ToolRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaping after the kill keeps the finished child from lingering before the exception
            // leaves.
            waitpid(pid, &status, 0);
            throw std::runtime_error("quorvex-db did not end within 30 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A normal exit gives its status; a death by signal gives 128 plus the signal number, so
    // SIGKILL (9) reads as 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = testsupport::ReadFile(outPath);
    run.err = testsupport::ReadFile(errPath);
    return run;
}
