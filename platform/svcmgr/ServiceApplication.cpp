/*
 * Turns the command line into one of three runs: install, uninstall, or running the module as a
 * service. Run parses the switches and creates the module through the factory, then either
 * registers or deletes it with the manager, or hands it to RunService. RunService checks the
 * inherited control socket and the service name from the environment. It then wires a
 * TServiceController, whose service thread runs the handlers, to a TControlListener that receives
 * controls, and runs the main event loop until the controller's finished callback quits it. Every
 * path that created a module ends in DestroyModule, which runs OnDestroy and deletes the module on
 * the main thread.
 */
#include "ServiceApplication.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ControlListener.h"
#include "EventLoop.h"
#include "ServiceController.h"
#include "ServiceManager.h"
#include "ServiceSwitches.h"
#include "Strings.h"
#include "TThread.h"

namespace {

// Must be called from inside a catch handler: the bare throw rethrows the exception being handled
// to recover its what() text, and with no active exception it would end the program through
// std::terminate.
void ReportFailure(const char* what, const std::string& name) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s failed: %s\n", name.c_str(), what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: %s failed\n", name.c_str(), what);
    }
}

// Runs OnDestroy and then deletes the module, reporting a throw from either step without letting
// it escape; once reset has returned the pointer is empty, so a later call returns at once.
void DestroyModule(std::unique_ptr<TService>& module) {
    if (!module) return;
    // Copied first, because the name is still needed for a report after reset has destroyed the
    // module.
    const std::string name = module->Name;
    try {
        module->DoDestroy();
    } catch (...) {
        ReportFailure("OnDestroy", name);
    }
    try {
        module.reset();
    } catch (...) {
        ReportFailure("destruction", name);
    }
}

// Success goes to standard output and failures to standard error, each flushed at once so the line
// is not held in a buffer.
void Say(bool silent, bool failure, const std::string& text) {
    if (silent) return;
    std::FILE* stream = failure ? stderr : stdout;
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

// The control socket the manager handed over, or -1 with a reason.
int TakeControlSocket(const char* fdText, std::string& reason) {
    // The variable must hold exactly the decimal text of kServiceSocketFd; the comparison is on
    // text, so another spelling of the same number, such as one with a leading zero or space, is
    // refused.
    if (std::string(fdText) != std::to_string(kServiceSocketFd)) {
        reason = "unexpected control socket descriptor";
        return -1;
    }
    struct stat info {};
    int listening = 0;
    socklen_t length = sizeof listening;
    // An open descriptor is not enough: it must be a socket on which listen() was called
    // (SO_ACCEPTCONN non-zero), so an inherited file or connected socket at that number is
    // refused.
    if (fstat(kServiceSocketFd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
        getsockopt(kServiceSocketFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) {
        reason = "descriptor 3 is not a listening socket";
        return -1;
    }
    // The program's own children must not keep the service reachable.
    fcntl(kServiceSocketFd, F_SETFD, FD_CLOEXEC);
    return kServiceSocketFd;
}

}  // namespace

std::string OwnProgramPath() {
    char buffer[4096];
    // readlink adds no terminating zero, so the returned length builds the string; failure gives
    // an empty path.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    return std::string(buffer, static_cast<size_t>(n));
}

int TServiceApplication::Run(int argc, char** argv) {
    std::vector<std::string> arguments;
    // argv[0] is skipped; only the arguments after the program name are parsed as switches.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const ServiceSwitches switches = ParseServiceSwitches(arguments);
    if (!factory_) {
        std::fprintf(stderr, "No service module to run\n");
        return 1;
    }
    // Before any thread exists, so that only the control thread takes them.
    BlockServiceSignals();

    std::unique_ptr<TService> module;
    try {
        // The factory may throw; the run then ends with 1 after a report under the generic name
        // 'service', since no module name exists yet.
        module = factory_();
    } catch (...) {
        ReportFailure("creating the service module", "service");
        return 1;
    }
    // A factory that returns null also ends the run with 1, but without a message.
    if (!module) return 1;

    // Install and uninstall never run the service: the module only supplies its name, settings and
    // BeforeUninstall, and it is destroyed before returning.
    if (switches.install || switches.uninstall) {
        const int result = switches.install ? Install(*module, switches.silent) : Uninstall(*module, switches.silent);
        DestroyModule(module);
        return result;
    }
    return RunService(std::move(module), arguments);
}

int TServiceApplication::Install(TService& module, bool silent) {
    auto manager = TServiceManager::Open();
    if (!manager) {
        // With no manager object to ask, the text comes from the per-thread last error, which
        // every manager operation sets.
        Say(silent, true, ScmErrorText(ScmGetLastError()));
        return 1;
    }
    ServiceConfig config;
    config.name = module.Name;
    config.displayName = module.DisplayName;
    // The registration points at this very program as found through /proc.
    config.binaryPath = OwnProgramPath();
    config.account = module.ServiceStartName;
    config.startType = ServiceStartType::Demand;
    config.serviceType = kServiceOwnProcess | (module.Interactive ? kServiceInteractiveProcess : 0);
    if (!manager->CreateService(config)) {
        Say(silent, true, manager->LastErrorText());
        return 1;
    }
    Say(silent, false, "Service installed successfully");
    return 0;
}

int TServiceApplication::Uninstall(TService& module, bool silent) {
    // BeforeUninstall runs before the manager is even opened, so it has run even when the deletion
    // then fails; a throw from it is reported and the uninstall goes on.
    if (module.BeforeUninstall) {
        try {
            module.BeforeUninstall(&module);
        } catch (...) {
            ReportFailure("BeforeUninstall", module.Name);
        }
    }
    auto manager = TServiceManager::Open();
    if (!manager) {
        Say(silent, true, ScmErrorText(ScmGetLastError()));
        return 1;
    }
    if (!manager->DeleteService(module.Name)) {
        Say(silent, true, manager->LastErrorText());
        return 1;
    }
    Say(silent, false, "Service uninstalled successfully");
    return 0;
}

int TServiceApplication::RunService(std::unique_ptr<TService> module, const std::vector<std::string>& /*arguments*/) {
    int listenFd = -1;
    // Whether the socket variable is present decides between running under the manager and running
    // in the foreground.
    if (const char* fdText = std::getenv(kServiceSocketFdEnv)) {
        std::string reason;
        listenFd = TakeControlSocket(fdText, reason);
        const char* startedAs = std::getenv(kServiceNameEnv);
        // The name check ignores case: a program started as 'PrnSrv' with a module named 'prnsrv'
        // is accepted, while a different name closes the socket and the program refuses to run.
        if (listenFd >= 0 && (startedAs == nullptr || LowerCase(startedAs) != LowerCase(module->Name))) {
            reason = "started as service '" + std::string(startedAs ? startedAs : "") + "', but this program is '" +
                     module->Name + "'";
            close(listenFd);
            listenFd = -1;
        }
        if (listenFd < 0) {
            std::fprintf(stderr, "%s: %s\n", module->Name.c_str(), reason.c_str());
            DestroyModule(module);
            return 1;
        }
        // The program's own children are not services.
        unsetenv(kServiceSocketFdEnv);
        unsetenv(kServiceNameEnv);
    } else {
        std::fprintf(stderr, "%s: running in the foreground; Ctrl-C stops it\n", module->Name.c_str());
    }

    TEventLoop& loop = TEventLoop::Main();
    // Tasks given to the main-thread dispatcher are posted into the main event loop and run on the
    // main thread, which owns the module.
    SetMainThreadDispatcher([&loop](std::function<void()> task) { loop.Post(std::move(task)); });
    int exitCode = 1;
    {
        // The finished callback runs on the service thread with 0 or 1 once the service has
        // stopped, and quits the loop with that code.
        TServiceController controller(*module, [&loop](int code) { loop.Quit(code); });
        // In the foreground listenFd is -1, so the listener has no socket to receive controls on.
        TControlListener listener(listenFd, controller);
        // If the listener cannot start, the controller was never started, so no service thread
        // exists and leaving the scope joins nothing.
        if (!listener.Start()) {
            std::fprintf(stderr, "%s: cannot receive controls\n", module->Name.c_str());
            listener.Stop();
            DestroyModule(module);
            return 1;
        }
        // The service thread starts only once the listener is up, so a shutdown sent while OnStart
        // runs is already received.
        controller.Start();
        // Blocks until the finished callback calls Quit; meanwhile the loop runs timers and posted
        // tasks on the main thread.
        exitCode = loop.Run();
        controller.Join(std::chrono::seconds(30));  // it ended before it asked the loop to quit
        // Threads ending from here on post into the ended loop: their
        // handlers are dropped instead of reaching a destroyed module.
        DestroyModule(module);
        // The listener is stopped only after the module is gone; at the closing brace the
        // controller's destructor joins its thread if the Join above ran out of time.
        listener.Stop();
    }
    return exitCode;
}
