/*
 * Starts a service program detached from the calling process and reports how the start went.
 * LaunchDetached first checks the program path for the account it will run as and prepares the
 * argv, the environment and the descriptors. It then forks a middle process, which starts a new
 * session, forks the service and reports the service's pid down a pipe before exiting. The
 * grandchild rearranges its descriptors, switches account, resets signals and execs, and if
 * anything fails it writes the failing step and errno to the same pipe. CollectLaunch reads that
 * pipe until every writer has closed it, and then the middle process is reaped.
 */
#include "ServiceLauncher.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "ServiceErrors.h"
#include "ServiceTypes.h"
#include "TrustedPath.h"

extern char** environ;

namespace {

// What the launch pipe carries: the grandchild's pid from the middle
// process, or the step and errno at which the grandchild failed.
struct LaunchMessage {
    char kind;  // 'P' pid, 'E' error
    // The LaunchStep that failed; 0 in a pid message.
    int step;
    // The errno taken at the failing step.
    int error;
    // The grandchild's pid, sent by the middle process.
    pid_t pid;
};

// Numbered from 1, so the 0 in a pid message names no step; ErrorOfStep turns each step into a
// manager error.
enum LaunchStep { StepDescriptors = 1, StepGroups, StepGid, StepUid, StepExec };

// Bounds the whole wait in CollectLaunch, not each read.
constexpr auto kLaunchTimeout = std::chrono::seconds(10);

// The whole struct goes in one write; it is far smaller than PIPE_BUF, so messages from the middle
// process and the grandchild do not interleave in the pipe.
void WriteMessage(int fd, const LaunchMessage& message) {
    ssize_t ignored = write(fd, &message, sizeof message);
    (void)ignored;
}

[[noreturn]] void FailChild(int pipeFd, LaunchStep step) {
    // errno is read here, right after the failing call, before anything else can change it.
    WriteMessage(pipeFd, LaunchMessage{'E', step, errno, 0});
    // _exit rather than exit, so atexit handlers and stdio buffers copied from the parent do not
    // run in the child.
    _exit(127);
}

// Runs in the grandchild of a possibly multithreaded process: only
// async-signal-safe calls from here to exec.
[[noreturn]] void ExecService(const LaunchRequest& request, char* const* argv, char* const* envp,
                              const std::vector<gid_t>& groups, int nullFd, int logFd, int pipeFd) {
    // Lifted above the descriptors being set up, so no dup2 overwrites a source.
    constexpr int kLifted = 10;
    pipeFd = fcntl(pipeFd, F_DUPFD_CLOEXEC, kLifted);
    // If the pipe itself cannot be lifted there is nothing to report through, so the child exits
    // with 127 without a message.
    if (pipeFd < 0) _exit(127);
    nullFd = fcntl(nullFd, F_DUPFD_CLOEXEC, kLifted);
    logFd = fcntl(logFd, F_DUPFD_CLOEXEC, kLifted);
    int listenFd = fcntl(request.listenFd, F_DUPFD_CLOEXEC, kLifted);
    // Standard input reads /dev/null, standard output and error append to the log, and the control
    // socket lands on kServiceSocketFd, where TakeControlSocket looks for it.
    if (nullFd < 0 || logFd < 0 || listenFd < 0 || dup2(nullFd, STDIN_FILENO) < 0 || dup2(logFd, STDOUT_FILENO) < 0 ||
        dup2(logFd, STDERR_FILENO) < 0 || dup2(listenFd, kServiceSocketFd) < 0) {
        FailChild(pipeFd, StepDescriptors);
    }
    // Everything else the starter had open stays behind; the launch pipe
    // closes itself at exec (close-on-exec).
    if (pipeFd > kServiceSocketFd + 1) close_range(kServiceSocketFd + 1, static_cast<unsigned>(pipeFd) - 1, 0);
    // Closes every descriptor above the pipe, the lifted copies included; with the pipe at 10, for
    // instance, the call before closes kServiceSocketFd+1 through 9 and this one closes 11 upward.
    close_range(static_cast<unsigned>(pipeFd) + 1, ~0U, 0);
    // Moves to / so the service does not keep the starter's working directory in use.
    if (chdir("/") != 0) FailChild(pipeFd, StepDescriptors);

    // The account is switched only when it differs from the current effective user; groups go
    // first and uid last, because after setuid away from root the process can no longer change its
    // groups or gid.
    if (request.account && request.account->uid != geteuid()) {
        if (setgroups(groups.size(), groups.data()) != 0) FailChild(pipeFd, StepGroups);
        if (setgid(request.account->gid) != 0) FailChild(pipeFd, StepGid);
        if (setuid(request.account->uid) != 0) FailChild(pipeFd, StepUid);
    }

    sigset_t none;
    sigemptyset(&none);
    // The signal mask and ignored signals are inherited across exec, so both are reset and the
    // service begins with default signal handling.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);

    execve(request.program.c_str(), argv, envp);
    // Reached only when execve has failed; the errno it left tells why.
    FailChild(pipeFd, StepExec);
}

// The child's environment is the caller's variables minus any that the request or the account
// switch sets, followed by those settings. E.g. with HOME=/root inherited and an account other
// than the current user, HOME=/root is dropped and the account's HOME is appended at the end.
std::vector<std::string> BuildEnvironment(const LaunchRequest& request) {
    std::vector<std::pair<std::string, std::string>> settings = request.environment;
    if (request.account && request.account->uid != geteuid()) {
        settings.emplace_back("HOME", request.account->home);
        settings.emplace_back("USER", request.account->user);
        settings.emplace_back("LOGNAME", request.account->user);
    }
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text = *entry;
        // An entry without '=' uses its whole text as the key.
        std::string key = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& setting : settings) replaced = replaced || setting.first == key;
        if (!replaced) result.push_back(text);
    }
    // Settings are appended in their order; a key that is given twice in them appears twice.
    for (const auto& [key, value] : settings) result.push_back(key + "=" + value);
    return result;
}

// The pointers point into texts, which must outlive them and must not be resized; the trailing
// null ends the array, as execve requires.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

uint32_t ErrorOfStep(int step, int error) {
    // E.g. execve failing with ENOENT becomes PathNotFound and with EACCES AccessDenied; a failed
    // setgroups, setgid or setuid becomes InvalidServiceAccount, and anything else, such as a
    // failed dup2, becomes LaunchFailed.
    if (step == StepExec && (error == ENOENT || error == ENOTDIR)) return ScmError::PathNotFound;
    if (step == StepExec && error == EACCES) return ScmError::AccessDenied;
    if (step == StepGroups || step == StepGid || step == StepUid) return ScmError::InvalidServiceAccount;
    return ScmError::LaunchFailed;
}

// Reads the launch pipe until the last writer is gone (exec done or failed).
LaunchResult CollectLaunch(int readFd) {
    LaunchResult result;
    // Starts as LaunchFailed, which stays when the pipe closes without a pid or when a short read
    // arrives.
    result.error = ScmError::LaunchFailed;
    bool gotPid = false;
    const auto deadline = std::chrono::steady_clock::now() + kLaunchTimeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline covers the whole exchange; once it has passed, the launch is reported as
        // timed out.
        if (left.count() <= 0) {
            result.error = ScmError::ServiceRequestTimeout;
            return result;
        }
        pollfd pfd{readFd, POLLIN, 0};
        int rc = poll(&pfd, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        // A zero return is the timeout, caught at the top of the next pass; other poll failures
        // simply retry until the deadline.
        if (rc <= 0) continue;
        LaunchMessage message{};
        ssize_t n = read(readFd, &message, sizeof message);
        if (n < 0 && errno == EINTR) continue;
        // End of file: the middle process has exited, and the grandchild's copy has closed at exec
        // or at its exit.
        if (n == 0) break;
        // A short read is not a message, so the result stays LaunchFailed.
        if (n != static_cast<ssize_t>(sizeof message)) return result;
        if (message.kind == 'P') {
            result.pid = message.pid;
            gotPid = true;
        } else if (message.kind == 'E') {
            result.error = ErrorOfStep(message.step, message.error);
            result.systemError = message.error;
            return result;
        }
    }
    // Success needs both the pid and end of file with no error message.
    if (gotPid) result.error = ScmError::Success;
    return result;
}

}  // namespace

LaunchResult LaunchDetached(const LaunchRequest& request) {
    LaunchResult result;
    // Only absolute paths are started; an empty or relative path is PathNotFound before any file
    // is touched.
    if (request.program.empty() || request.program[0] != '/') {
        result.error = ScmError::PathNotFound;
        return result;
    }
    // The program runs with the account's rights (root's, as a rule): only
    // root and that account may be able to replace it. Once the walk has
    // passed nobody else can change what the path leads to, so the exec
    // below may take the path again.
    const uid_t runsAs = request.account ? request.account->uid : geteuid();
    const TrustedPath program = TrustedPath::Open(request.program, runsAs);
    // The open has three outcomes. If it is valid, the file must be a regular file and
    // TrustedEntryReason judges the final entry. If it is refused, Reason becomes the grounds for
    // AccessDenied. Otherwise the path could not be walked and counts as not found, with Reason as
    // the detail.
    std::string untrusted = program.Reason();
    if (program.Valid()) {
        if (!S_ISREG(program.State().st_mode)) {
            result.error = ScmError::PathNotFound;
            return result;
        }
        untrusted = TrustedEntryReason(program.Walked(), program.State(), runsAs);
    } else if (!program.Refused()) {
        result.error = ScmError::PathNotFound;
        result.detail = program.Reason();
        return result;
    }
    if (!untrusted.empty()) {
        result.error = ScmError::AccessDenied;
        result.detail =
            "The service program '" + request.program +
            "' is not started, since users other than root and the service's user could replace it: " + untrusted;
        return result;
    }
    // At least one execute bit (owner, group or other, mask 0111) must be set; a file with none is
    // refused before any fork.
    if ((program.State().st_mode & 0111) == 0) {
        result.error = ScmError::AccessDenied;
        return result;
    }

    // Everything the child needs is prepared here: after fork only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argvTexts{request.program};
    argvTexts.insert(argvTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> envTexts = BuildEnvironment(request);
    std::vector<char*> argv = PointersTo(argvTexts);
    std::vector<char*> envp = PointersTo(envTexts);
    std::vector<gid_t> groups;
    // Copied out before the fork; with no account the list stays empty, and setgroups is then
    // never called.
    if (request.account) groups.assign(request.account->groups.begin(), request.account->groups.end());

    int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    // O_NOFOLLOW keeps a symbolic link at the log path from being followed; the file is created
    // 0600 when absent, and appending keeps earlier output.
    int logFd = open(request.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    int pipeFds[2] = {-1, -1};
    // Closes whichever of the four descriptors are open; entries still at -1 are skipped, and
    // pipeFds[1] is reset once the parent closes it, so it is not closed twice.
    auto closeAll = [&] {
        for (int fd : {nullFd, logFd, pipeFds[0], pipeFds[1]}) {
            if (fd >= 0) close(fd);
        }
    };
    if (nullFd < 0 || logFd < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.systemError = errno;
        result.error = ScmError::LaunchFailed;
        closeAll();
        return result;
    }

    pid_t middle = fork();
    if (middle < 0) {
        result.systemError = errno;
        result.error = ScmError::LaunchFailed;
        closeAll();
        return result;
    }
    // The middle process starts a new session, forks the service and exits, so the service is not
    // a child of the starter and, not being a session leader, does not take a controlling
    // terminal.
    if (middle == 0) {
        close(pipeFds[0]);
        if (setsid() < 0) FailChild(pipeFds[1], StepDescriptors);
        pid_t service = fork();
        if (service < 0) FailChild(pipeFds[1], StepDescriptors);
        if (service == 0) ExecService(request, argv.data(), envp.data(), groups, nullFd, logFd, pipeFds[1]);
        // Only the middle process knows the service's pid, so it sends it before exiting.
        WriteMessage(pipeFds[1], LaunchMessage{'P', 0, 0, service});
        _exit(0);
    }

    // The parent's write end must be closed, or end of file would never come and CollectLaunch
    // would wait until its deadline.
    close(pipeFds[1]);
    pipeFds[1] = -1;
    result = CollectLaunch(pipeFds[0]);
    // The middle process only forks and reports, so it is gone by now or very soon.
    for (int waited = 0; waited < 1000; ++waited) {
        // Tried up to 1000 times at 10 ms, about 10 seconds, to reap the middle process; waitpid
        // failing with anything but EINTR, such as ECHILD, also ends the wait.
        pid_t rc = waitpid(middle, nullptr, WNOHANG);
        if (rc == middle || (rc < 0 && errno != EINTR)) break;
        usleep(10'000);
    }
    closeAll();
    return result;
}
