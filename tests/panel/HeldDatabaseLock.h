/*
 * Runs the sqlite3 shell as a child process, with one pipe feeding its standard input and another
 * carrying its standard output back. The constructor sends the transaction and a marker query,
 * then reads output until the marker line arrives; Held() reports whether it did. Release() sends
 * a rollback and quit, reaps the child and closes both pipe ends, and it is safe to call more than
 * once.
 */
#pragma once
// Another program holding dest.ABS write-locked: the sqlite3 shell with
// "BEGIN IMMEDIATE;" left open, as an administrator's session would, until
// Release() or the end of the object. Started from an argument vector.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

class HeldDatabaseLock {
public:
    explicit HeldDatabaseLock(const std::string& database) {
        int input[2];
        int output[2];
        // O_CLOEXEC keeps these ends out of other children; the dup2 onto 0 and 1 gives the shell
        // copies without that flag.
        if (pipe2(input, O_CLOEXEC) != 0) return;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // -bail: a BEGIN that fails ends the shell before it says "locked".
        std::vector<std::string> args{"sqlite3", "-batch", "-bail", database};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // On a failed spawn the pipes stay open, so Release() still closes them.
        if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Dropping the parent's copies of the child's ends lets a read see end-of-file once the
        // shell exits.
        close(input[0]);
        close(output[1]);
        toShell_ = input[1];
        fromShell_ = output[0];
        if (pid_ < 0) return;
        Send("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
        // Stays false on time-out, an early exit or a refused BEGIN.
        held_ = AwaitLine("locked", std::chrono::seconds(10));
    }
    ~HeldDatabaseLock() { Release(); }
    HeldDatabaseLock(const HeldDatabaseLock&) = delete;
    HeldDatabaseLock& operator=(const HeldDatabaseLock&) = delete;

    bool Held() const { return held_; }

    // Ends the transaction without a change and the shell with it.
    void Release() {
        if (toShell_ >= 0) {
            Send("ROLLBACK;\n.quit\n");
            close(toShell_);
            toShell_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            // Blocks until the shell has exited, so the lock is gone when Release() returns.
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (fromShell_ >= 0) {
            close(fromShell_);
            fromShell_ = -1;
        }
        held_ = false;
    }

private:
    void Send(const std::string& text) {
        if (toShell_ >= 0 && write(toShell_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            close(toShell_);
            toShell_ = -1;
        }
    }
    bool AwaitLine(const std::string& line, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string seen;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fromShell_, POLLIN, 0};
            // The 100 ms poll lets the loop recheck the deadline.
            if (poll(&ready, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t got = read(fromShell_, buffer, sizeof buffer);
            if (got <= 0) return false;
            seen.append(buffer, static_cast<size_t>(got));
            // The whole text read so far is searched, since the marker can arrive split across
            // reads.
            if (seen.find(line + "\n") != std::string::npos) return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int toShell_ = -1;
    int fromShell_ = -1;
    bool held_ = false;
};
