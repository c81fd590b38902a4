#pragma once
// Runs a program's service module, in the manner of the class library's
// TServiceApplication:
//
//   int main(int argc, char** argv) {
//       TServiceApplication application;
//       application.CreateService([] { return std::make_unique<TQORTPrnSrv>(); });
//       return application.Run(argc, argv);
//   }
//
// Run creates the module on the main thread and then
// - with INSTALL registers the program (its own path from /proc/self/exe,
//   the module's Name and DisplayName, account root, demand start) and
//   prints "Service installed successfully" or the error, unless SILENT;
// - with UNINSTALL calls BeforeUninstall, deletes the registration and
//   prints "Service uninstalled successfully" or the error, unless SILENT;
// - started by the manager (QUORVEX_SERVICE_FD names the inherited control
//   socket) runs as the service: a service thread runs the module's
//   handlers, the main thread runs the event loop (timers, termination
//   handlers of threads); SIGTERM is a shutdown, SIGINT a stop;
// - started any other way (from a shell) runs the same in the foreground
//   for debugging, without a control socket: Ctrl-C stops it.
// After the service has stopped the loop ends, the module is destroyed
// (OnDestroy first) and Run returns 0 (1 when OnStart refused the start).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service.h"

class TServiceApplication {
public:
    using ModuleFactory = std::function<std::unique_ptr<TService>()>;

    void CreateService(ModuleFactory factory) { factory_ = std::move(factory); }
    int Run(int argc, char** argv);

private:
    int Install(TService& module, bool silent);
    int Uninstall(TService& module, bool silent);
    int RunService(std::unique_ptr<TService> module, const std::vector<std::string>& arguments);

    ModuleFactory factory_;
};

// The path of the running program, from /proc/self/exe.
std::string OwnProgramPath();
