#pragma once
// An unprivileged local user for tests that play someone with write access
// to the shared folders of a print room: steps run in a child process that
// has given up root for that user, or a program started as that user.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"

namespace testsupport {

struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string problem;  // why there is none; "" when there is
    bool Usable() const { return problem.empty(); }
};

// The tests' own unprivileged user, added on first use, so that the one
// playing the intruder owns nothing else on the machine (a shared account
// such as "nobody" may own files of other programs). Switching to it needs
// root.
inline constexpr const char* kTestUserName = "quorvex-intruder";

inline OtherUser UnprivilegedUser() {
    OtherUser user;
    if (::geteuid() != 0) {
        user.problem = "the test must run as root to act as another user";
        return user;
    }
    const passwd* entry = ::getpwnam(kTestUserName);
    std::string why;
    // Test programs run side by side: another may be adding the user right
    // now, and useradd refuses while the user files are locked.
    for (int attempt = 0; entry == nullptr && attempt < 50; ++attempt) {
        const ProgramResult added = RunProgram({ProgramExists("/usr/sbin/useradd") ? "/usr/sbin/useradd" : "useradd",
                                                "--system", "--user-group", "--no-create-home", "--home-dir",
                                                "/nonexistent", "--shell", "/usr/sbin/nologin", kTestUserName});
        why = added.err;
        entry = ::getpwnam(kTestUserName);
        if (entry == nullptr) ::usleep(100 * 1000);
    }
    if (entry == nullptr || entry->pw_uid == 0) {
        user.problem = std::string("cannot add the user '") + kTestUserName + "': " + why;
        return user;
    }
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    return user;
}

// Skips a test that needs another user, or fails it on CI.
#define REQUIRE_OTHER_USER(user)                               \
    do {                                                       \
        if (!(user).Usable()) {                                \
            if (testsupport::InCi()) FAIL() << (user).problem; \
            GTEST_SKIP() << (user).problem;                    \
        }                                                      \
    } while (false)

namespace detail {

// Gives up root for good; a child that cannot ends with 125.
inline void SwitchUser(const OtherUser& user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0 || ::setuid(0) == 0) {
        ::_exit(125);
    }
}

}  // namespace detail

// Runs `steps` as the user in a child process; its result is the child's
// exit code (125: the switch failed).
inline int RunAsUser(const OtherUser& user, const std::function<int()>& steps) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::alarm(300);  // never outlives a test that lost track of it
        detail::SwitchUser(user);
        ::_exit(steps());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Repeats `round` as the user in a child process until this object is
// stopped or goes; Stop() gives the number of rounds run.
class RepeatAsUser {
public:
    RepeatAsUser(const OtherUser& user, std::function<void()> round) {
        int stop[2], count[2];
        if (::pipe(stop) != 0 || ::pipe(count) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::alarm(300);
            ::close(stop[1]);
            ::close(count[0]);
            detail::SwitchUser(user);
            long rounds = 0;
            struct pollfd wait {
                stop[0], POLLIN, 0
            };
            while (::poll(&wait, 1, 0) == 0) {
                round();
                ++rounds;
            }
            const std::string text = std::to_string(rounds);
            if (::write(count[1], text.data(), text.size()) < 0) ::_exit(2);
            ::_exit(0);
        }
        ::close(stop[0]);
        ::close(count[1]);
        stopFd_ = stop[1];
        countFd_ = count[0];
    }
    ~RepeatAsUser() { Stop(); }
    RepeatAsUser(const RepeatAsUser&) = delete;
    RepeatAsUser& operator=(const RepeatAsUser&) = delete;

    long Stop() {
        if (pid_ <= 0) return rounds_;
        ::close(stopFd_);
        std::string text;
        char buffer[32];
        ssize_t got = 0;
        while ((got = ::read(countFd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        ::close(countFd_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        rounds_ = text.empty() ? 0 : std::stol(text);
        return rounds_;
    }

private:
    pid_t pid_ = -1;
    int stopFd_ = -1;
    int countFd_ = -1;
    long rounds_ = 0;
};

// The argument vector that starts `argv` as the user (util-linux setpriv).
inline std::vector<std::string> AsUser(const OtherUser& user, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                               "--clear-groups", "--"});
    return argv;
}

}  // namespace testsupport
