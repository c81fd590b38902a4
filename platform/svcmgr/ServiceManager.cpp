/*
 * Implements the service manager over two shared stores: registrations kept through
 * ServiceRegistry in the hive, and per-service files (control socket, its staging name, pid file,
 * start lock, log) in the run folder. Creation and deletion serialize on registrations.lock in the
 * run folder. A start holds the service's own lock from before binding the socket until the pid
 * file is written, which lets Probe tell a start in progress from leftovers. Probe asks the
 * service over its socket, falls back to the pid file, and removes stale files when neither
 * answers. Public calls report their outcome through Succeed or Fail, which set both lastError_
 * and the thread's last error.
 */
#include "ServiceManager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "ControlClient.h"
#include "FileLock.h"
#include "Registry.h"
#include "RunFolder.h"
#include "ServiceLauncher.h"
#include "Strings.h"

namespace {

// Returns at most 512 bytes from a single read, or an empty string when the file cannot be opened,
// is empty or the read fails. O_NOFOLLOW refuses a symlink at the last component, and O_NONBLOCK
// keeps open from waiting on a FIFO.
std::string ReadSmallFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return "";
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// The lock wait and the grace for an ending process are both 10 seconds, so the grace loop in
// StartService runs about 100 probes 100 ms apart.
constexpr auto kLockTimeout = std::chrono::milliseconds(10'000);
constexpr auto kOldProcessGrace = std::chrono::milliseconds(10'000);
constexpr auto kPollStep = std::chrono::milliseconds(100);

// A zombie nobody has reaped yet counts as gone.
bool ProcessAlive(pid_t pid) {
    // Signal 0 only tests whether the process exists. EPERM means it exists but belongs to another
    // user, so it still counts as alive.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // The state letter sits two characters after the last ')', because the command name in
    // parentheses may itself contain ')'. For "123 (svc) Z ..." paren+2 lands on 'Z'. An
    // unreadable or short stat file counts as alive, since kill already found the process.
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

pid_t ReadPidFile(const std::string& path) {
    const int64_t value = StrToInt64Def(Trim(ReadSmallFile(path)), 0);
    // Anything but a positive number below 2^30 reads as 0, and so does an unreadable file;
    // ProcessAlive treats 0 as no process.
    return value > 0 && value < (int64_t{1} << 30) ? static_cast<pid_t>(value) : 0;
}

bool WritePidFile(const std::string& path, pid_t pid) {
    // Mode 0600 and O_NOFOLLOW make the open fail on a symlink at the pid path instead of writing
    // through it. A short write counts as failure.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const std::string text = std::to_string(pid) + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Binds and listens at a staging name, then renames into place, so that a
// prober never finds the socket path bound but not yet listening.
int CreateControlSocket(const ServiceRunFiles& files, uint32_t& error) {
    sockaddr_un address{};
    // sun_path must also hold the terminating NUL, hence >=. A path exactly as long as sun_path is
    // refused.
    if (files.socketStaging.size() >= sizeof address.sun_path || files.socket.size() >= sizeof address.sun_path) {
        error = ScmError::RunFolderUnusable;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, files.socketStaging.c_str(), files.socketStaging.size() + 1);
    // A staging socket left by an earlier failed attempt would otherwise make bind fail with
    // EADDRINUSE.
    unlink(files.socketStaging.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = ScmError::LaunchFailed;
        return -1;
    }
    // Mode 0600 is set while the socket still has its staging name, before rename makes it visible
    // at the real path. Any failing step removes the staging name and reports RunFolderUnusable.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(files.socketStaging.c_str(), 0600) != 0 || listen(fd, 16) != 0 ||
        rename(files.socketStaging.c_str(), files.socket.c_str()) != 0) {
        error = ScmError::RunFolderUnusable;
        unlink(files.socketStaging.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TServiceManager::TServiceManager(std::string hivePath, std::string runFolder)
    : hivePath_(std::move(hivePath)), runFolder_(std::move(runFolder)) {}

// The run folder is checked before an object exists; on failure its detail is passed on with the
// error.
std::unique_ptr<TServiceManager> TServiceManager::Open(const std::string& hivePath, const std::string& runFolder) {
    std::string detail;
    if (uint32_t error = EnsureRunFolder(runFolder, &detail); error != ScmError::Success) {
        ScmSetLastError(error);
        ScmSetLastErrorDetail(detail);
        return nullptr;
    }
    ScmSetLastError(ScmError::Success);
    return std::unique_ptr<TServiceManager>(new TServiceManager(hivePath, runFolder));
}

std::unique_ptr<TServiceManager> TServiceManager::Open() { return Open(RegistryHivePath(), RunFolderPath()); }

// Always returns false, so callers can write return Fail(code).
bool TServiceManager::Fail(uint32_t error) {
    lastError_ = error;
    ScmSetLastError(error);
    return false;
}

// Any exception from the registry layer becomes RegistryUnavailable, with its what() text kept as
// the thread's error detail.
bool TServiceManager::FailRegistry(const std::exception& error) {
    Fail(ScmError::RegistryUnavailable);
    ScmSetLastErrorDetail(error.what());
    return false;
}

bool TServiceManager::Succeed() {
    lastError_ = ScmError::Success;
    ScmSetLastError(ScmError::Success);
    return true;
}

std::optional<std::string> TServiceManager::RegisteredName(const std::string& name) {
    if (!IsValidServiceName(name)) {
        Fail(ScmError::InvalidName);
        return std::nullopt;
    }
    try {
        auto config = ServiceRegistry(hivePath_).Read(name);
        if (!config) {
            Fail(ScmError::ServiceDoesNotExist);
            return std::nullopt;
        }
        // Read replaces the name with the key's stored spelling, so later steps and run files use
        // the created case whatever case the caller passed.
        return config->name;
    } catch (const std::exception& e) {
        FailRegistry(e);
        return std::nullopt;
    }
}

bool TServiceManager::CreateService(const ServiceConfig& requested, const std::string& /*password*/) {
    ServiceConfig config = requested;
    if (!IsValidServiceName(config.name)) return Fail(ScmError::InvalidName);
    if (config.displayName.empty()) config.displayName = config.name;
    // An empty display name has already been replaced by the name here, so only an empty binary
    // path or a display name over 256 bytes is refused.
    if (config.binaryPath.empty() || config.displayName.size() > 256) return Fail(ScmError::InvalidParameter);
    // Concatenating the three fields checks every byte of each once; a tab or newline in any of
    // them is refused.
    for (unsigned char c : config.displayName + config.binaryPath + config.account) {
        if (c < 0x20) return Fail(ScmError::InvalidParameter);
    }
    const uint32_t type = config.serviceType;
    if (type != kServiceOwnProcess && type != (kServiceOwnProcess | kServiceInteractiveProcess)) {
        return Fail(ScmError::InvalidParameter);
    }
    const auto start = static_cast<uint32_t>(config.startType);
    if (start < static_cast<uint32_t>(ServiceStartType::Auto) ||
        start > static_cast<uint32_t>(ServiceStartType::Disabled)) {
        return Fail(ScmError::InvalidParameter);
    }
    // The account must resolve to a local user at creation as well as at each start.
    if (!ResolveServiceAccount(config.account)) return Fail(ScmError::InvalidServiceAccount);

    // Registrations are checked and written under one lock, so two creators
    // cannot both find a name free.
    TFileLock lock;
    // If the lock is not obtained within 10 seconds, ServiceRequestTimeout is reported without
    // touching the registry.
    if (!lock.Acquire(runFolder_ + "/registrations.lock", kLockTimeout)) return Fail(ScmError::ServiceRequestTimeout);
    try {
        ServiceRegistry registry(hivePath_);
        if (registry.Exists(config.name)) return Fail(ScmError::ServiceExists);
        const std::string newDisplay = LowerCase(config.displayName);
        const std::string newName = LowerCase(config.name);
        for (const std::string& other : registry.Names()) {
            auto existing = registry.Read(other);
            const std::string otherDisplay = existing ? LowerCase(existing->displayName) : "";
            // Names and display names share one case-insensitive namespace. With Alpha displayed
            // as "Backup", a new service named "backup" or displayed as "ALPHA" is refused. An
            // unreadable registration has an empty display name, which never matches, since the
            // new display name is never empty.
            if (LowerCase(other) == newDisplay || otherDisplay == newDisplay || otherDisplay == newName) {
                return Fail(ScmError::DuplicateServiceName);
            }
        }
        try {
            registry.Write(config);
        } catch (...) {
            registry.Remove(config.name);  // no half-written registration stays behind
            // The rethrown exception reaches the outer handler and becomes RegistryUnavailable
            // when it derives from std::exception.
            throw;
        }
    } catch (const std::exception& e) {
        return FailRegistry(e);
    }
    return Succeed();
}

// Succeed runs only when the lookup found the registration, so a missing service keeps the failure
// RegisteredName set.
bool TServiceManager::ServiceExists(const std::string& name) { return RegisteredName(name).has_value() && Succeed(); }

std::optional<ServiceConfig> TServiceManager::QueryServiceConfig(const std::string& name) {
    if (!IsValidServiceName(name)) {
        Fail(ScmError::InvalidName);
        return std::nullopt;
    }
    try {
        auto config = ServiceRegistry(hivePath_).Read(name);
        // A missing registration is a failure, yet the empty optional is still returned; callers
        // test it and read the reason from LastError.
        if (!config) Fail(ScmError::ServiceDoesNotExist);
        else Succeed();
        return config;
    } catch (const std::exception& e) {
        FailRegistry(e);
        return std::nullopt;
    }
}

// unlink results are ignored, so missing files are no error and this can run before a start, after
// a failed launch and on deletion.
void TServiceManager::RemoveStaleFiles(const std::string& name) {
    const ServiceRunFiles files = RunFilesOf(runFolder_, name);
    unlink(files.socket.c_str());
    unlink(files.socketStaging.c_str());
    unlink(files.pid.c_str());
}

// Returns the service's own error when it answers. Returns ServiceRequestTimeout when the socket
// is silent but the pid file names a live process. Otherwise returns Success, with the state
// Stopped, StartPending, or as a second query answered.
uint32_t TServiceManager::Probe(const std::string& name, ServiceStatus& status) {
    const ServiceRunFiles files = RunFilesOf(runFolder_, name);
    // Reset first, so a probe that finds nothing reports Stopped with pid 0 instead of values from
    // an earlier call.
    status = ServiceStatus{};
    ControlExchange exchange = SendControlRequest(files.socket, kQueryWord, kControlTimeout);
    if (exchange.outcome == ControlOutcome::Answered) {
        status.currentState = exchange.reply.state;
        status.processId = exchange.reply.pid;
        return exchange.reply.error;
    }
    if (exchange.outcome == ControlOutcome::NoAnswer) {
        const pid_t pid = ReadPidFile(files.pid);
        if (ProcessAlive(pid)) {
            status.processId = pid;
            return ScmError::ServiceRequestTimeout;
        }
    }
    // Nobody serves the socket. Cleaned only when no start is on its way,
    // which holds the start lock from before binding until the pid file.
    TFileLock lock;
    // A zero timeout only tries the lock. A held lock means a start is in progress, reported as
    // StartPending with Success.
    if (!lock.Acquire(files.lock, std::chrono::milliseconds(0))) {
        status.currentState = ServiceState::StartPending;
        return ScmError::Success;
    }
    // This query runs under the lock and catches a service that finished starting, and released
    // the lock, between the first query and the acquire. Files are removed only if it also gets no
    // answer.
    exchange = SendControlRequest(files.socket, kQueryWord, std::chrono::milliseconds(500));
    if (exchange.outcome == ControlOutcome::Answered) {
        status.currentState = exchange.reply.state;
        status.processId = exchange.reply.pid;
        return exchange.reply.error;
    }
    RemoveStaleFiles(name);
    return ScmError::Success;
}

bool TServiceManager::QueryServiceStatus(const std::string& name, ServiceStatus& status) {
    // One read of the registration: it may be deleted between two.
    const std::optional<ServiceConfig> config = QueryServiceConfig(name);
    if (!config) return false;
    uint32_t error = Probe(config->name, status);
    // The type comes from the registration, not from the service's reply. The status is filled
    // even when the probe's error is then reported.
    status.serviceType = config->serviceType;
    return error == ScmError::Success ? Succeed() : Fail(error);
}

bool TServiceManager::StartService(const std::string& name, const std::vector<std::string>& arguments) {
    auto config = QueryServiceConfig(name);
    if (!config) return false;
    if (config->startType == ServiceStartType::Disabled) return Fail(ScmError::ServiceDisabled);
    auto account = ResolveServiceAccount(config->account);
    if (!account) return Fail(ScmError::InvalidServiceAccount);
    // A caller other than root may start only services whose account has the caller's own uid.
    if (geteuid() != 0 && account->uid != geteuid()) return Fail(ScmError::AccessDenied);

    const ServiceRunFiles files = RunFilesOf(runFolder_, config->name);
    ServiceStatus status;
    uint32_t probeError = Probe(config->name, status);
    // A live but silent process counts as running, so no second copy is launched beside it.
    if (probeError == ScmError::ServiceRequestTimeout) return Fail(ScmError::ServiceAlreadyRunning);
    if (probeError != ScmError::Success) return Fail(probeError);
    if (status.currentState != ServiceState::Stopped) return Fail(ScmError::ServiceAlreadyRunning);
    // A process that reported stopped is still ending: give it time to go.
    for (auto waited = std::chrono::milliseconds(0); status.processId != 0; waited += kPollStep) {
        if (waited >= kOldProcessGrace) return Fail(ScmError::ServiceAlreadyRunning);
        std::this_thread::sleep_for(kPollStep);
        // The loop ends once the reported pid becomes 0. A probe error, or any state but Stopped,
        // means the service came back, and the start is refused. After 10 seconds it gives up.
        if (Probe(config->name, status) != ScmError::Success || status.currentState != ServiceState::Stopped) {
            return Fail(ScmError::ServiceAlreadyRunning);
        }
    }

    TFileLock lock;
    if (!lock.Acquire(files.lock, kLockTimeout)) return Fail(ScmError::ServiceRequestTimeout);
    // Another starter may have won the race while we waited for the lock.
    if (SendControlRequest(files.socket, kQueryWord, kControlTimeout).outcome != ControlOutcome::Refused) {
        return Fail(ScmError::ServiceAlreadyRunning);
    }
    // Stale files are removed only after that check and while holding the start lock, so a
    // concurrent Probe sees StartPending instead of cleaning at the same moment.
    RemoveStaleFiles(config->name);

    uint32_t socketError = ScmError::Success;
    int listenFd = CreateControlSocket(files, socketError);
    if (listenFd < 0) return Fail(socketError);

    LaunchRequest request;
    request.program = config->binaryPath;
    request.arguments = arguments;
    request.account = account;
    request.listenFd = listenFd;
    request.logPath = files.log;
    request.environment = {{kServiceNameEnv, config->name},
                           {kServiceSocketFdEnv, std::to_string(kServiceSocketFd)},
                           {"QUORVEX_RUNDIR", runFolder_},
                           {"QUORVEX_REGISTRY", hivePath_}};
    LaunchResult launched = LaunchDetached(request);
    // The manager's descriptor is closed on every path after the launch. The launched program has
    // the socket as descriptor 3, and the socket file stays in place.
    close(listenFd);
    if (launched.error != ScmError::Success) {
        // A failed launch leaves no socket or pid file behind, so a later probe reports Stopped.
        // The launcher's detail names the path it rejected.
        RemoveStaleFiles(config->name);
        Fail(launched.error);
        ScmSetLastErrorDetail(launched.detail);
        return false;
    }
    // The pid file is written while the start lock is still held. Once the lock is free, Probe
    // judges a silent socket by this pid.
    WritePidFile(files.pid, launched.pid);
    return Succeed();
}

bool TServiceManager::ControlService(const std::string& name, ServiceControl control, ServiceStatus& status) {
    auto registered = RegisteredName(name);
    if (!registered) return false;
    // Interrogate is answered from the registration and a probe instead of being sent to the
    // service; Shutdown is refused.
    if (control == ServiceControl::Interrogate) return QueryServiceStatus(*registered, status);
    if (control == ServiceControl::Shutdown) return Fail(ScmError::InvalidServiceControl);

    const ServiceRunFiles files = RunFilesOf(runFolder_, *registered);
    status = ServiceStatus{};
    ControlExchange exchange = SendControlRequest(files.socket, ServiceControlWord(control), kControlTimeout);
    if (exchange.outcome == ControlOutcome::Answered) {
        status.currentState = exchange.reply.state;
        status.processId = exchange.reply.pid;
        return exchange.reply.error == ScmError::Success ? Succeed() : Fail(exchange.reply.error);
    }
    // No answer: tell a hung service from a gone one.
    uint32_t probeError = Probe(*registered, status);
    if (probeError != ScmError::Success) return Fail(probeError);
    // After a successful probe, Stopped means no process serves the socket (ServiceNotActive). A
    // start in progress or an answered state gives ServiceCannotAcceptControl.
    if (status.currentState == ServiceState::Stopped) return Fail(ScmError::ServiceNotActive);
    return Fail(ScmError::ServiceCannotAcceptControl);
}

bool TServiceManager::DeleteService(const std::string& name) {
    auto registered = RegisteredName(name);
    if (!registered) return false;
    TFileLock lock;
    // The registrations lock is held across the running check and the removal, so a create of the
    // same name cannot interleave.
    if (!lock.Acquire(runFolder_ + "/registrations.lock", kLockTimeout)) return Fail(ScmError::ServiceRequestTimeout);
    ServiceStatus status;
    uint32_t probeError = Probe(*registered, status);
    if (probeError == ScmError::ServiceRequestTimeout) return Fail(ScmError::ServiceStillRunning);
    if (probeError != ScmError::Success) return Fail(probeError);
    // A process still ending counts as running even when it reported Stopped.
    if (status.currentState != ServiceState::Stopped || status.processId != 0) {
        return Fail(ScmError::ServiceStillRunning);
    }
    try {
        if (!ServiceRegistry(hivePath_).Remove(*registered)) return Fail(ScmError::ServiceDoesNotExist);
    } catch (const std::exception& e) {
        return FailRegistry(e);
    }
    // Run files are removed only after the registration is gone.
    RemoveStaleFiles(*registered);
    return Succeed();
}

bool TServiceManager::WaitForState(const std::string& name, ServiceState wanted, std::chrono::milliseconds timeout,
                                   ServiceStatus& status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const bool answered = QueryServiceStatus(name, status);
        // A live but silent process (ServiceRequestTimeout) is not final, so polling goes on until
        // the deadline. Any other failure ends the wait at once.
        if (!answered && lastError_ != ScmError::ServiceRequestTimeout) return false;
        if (answered) {
            const bool stoppedForGood = status.currentState == ServiceState::Stopped && status.processId == 0;
            // Stopped counts as reached only when the pid is 0 too, so a process still exiting
            // keeps the wait going. When waiting for Running, a probe showing Stopped with pid 0
            // fails at once with ServiceStoppedWhileWaiting.
            if (status.currentState == wanted && (wanted != ServiceState::Stopped || stoppedForGood)) return true;
            if (stoppedForGood) return Fail(ScmError::ServiceStoppedWhileWaiting);
        }
        // The deadline is checked after the probe, so even a zero timeout polls once.
        if (std::chrono::steady_clock::now() >= deadline) return Fail(ScmError::ServiceRequestTimeout);
        std::this_thread::sleep_for(kPollStep);
    }
}
