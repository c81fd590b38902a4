/*
 * Implements the quorvex-sc command line: it checks the command and its words, opens a
 * TServiceManager, and runs create, delete, start, stop, pause, continue or query on one service.
 * Commands that change a state send the request, then wait up to the options' timeout for the
 * wanted state before printing the status block. The exit code is 0 on success, 1 when the manager
 * reports a failure and 2 for a usage error. Every error text goes to err.
 */
#include "ScTool.h"

#include <cstdio>
#include <map>
#include <optional>

#include "ServiceManager.h"
#include "Strings.h"

namespace {

// Exit codes returned by RunScTool and so by the program.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// An empty problem prints only the syntax, as for a call with no arguments.
int Usage(std::ostream& err, const std::string& problem) {
    if (!problem.empty()) err << "quorvex-sc: " << problem << "\n\n";
    err << "Usage:\n"
           "  quorvex-sc create NAME binPath= PATH [DisplayName= TEXT] [obj= ACCOUNT]\n"
           "             [password= TEXT] [start= demand|auto|disabled] [type= own|interact]\n"
           "  quorvex-sc delete NAME\n"
           "  quorvex-sc start NAME [ARGUMENT...]\n"
           "  quorvex-sc stop|pause|continue|query NAME\n";
    return kUsage;
}

int Failed(std::ostream& err, const std::string& operation, uint32_t code) {
    // Prints the ScmError number and its text, then any detail text the last failing call left.
    err << "[SC] " << operation << " FAILED " << code << ":\n\n" << ScmErrorText(code) << "\n";
    const std::string detail = ScmGetLastErrorDetail();
    if (!detail.empty()) err << detail << "\n";
    return kFailed;
}

std::string Hex(uint32_t value) {
    char buffer[16];
    // Lower case without a prefix, so 0x110 prints as "110".
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

void PrintStatus(std::ostream& out, const std::string& name, const ServiceStatus& status) {
    std::string type = "WIN32_OWN_PROCESS";
    // The label is the same for every service; only the interactive flag adds to it.
    if (status.serviceType & kServiceInteractiveProcess) type += " (interactive)";
    out << "\nSERVICE_NAME: " << name << "\n"
        << "        TYPE               : " << Hex(status.serviceType) << "  " << type << "\n"
        << "        STATE              : " << static_cast<uint32_t>(status.currentState) << "  "
        << ServiceStateName(status.currentState) << "\n"
        << "        PID                : " << status.processId << "\n";
}

// "key= value" as two words, or "key=value" as one.
std::optional<std::map<std::string, std::string>> ParseCreateOptions(const std::vector<std::string>& words,
                                                                     std::string& problem) {
    std::map<std::string, std::string> options;
    for (size_t i = 0; i < words.size(); ++i) {
        const size_t equals = words[i].find('=');
        // A word without '=' or starting with it, such as "PATH" alone or "=x", is an error.
        if (equals == std::string::npos || equals == 0) {
            problem = "expected an option like binPath= PATH, got '" + words[i] + "'";
            return std::nullopt;
        }
        // Keys are matched without regard to case, so "binPath=" and "BINPATH=" are the same; the
        // value keeps its case.
        const std::string key = LowerCase(words[i].substr(0, equals));
        // Split at the first '=', so "obj=a=b" gives obj the value "a=b".
        std::string value = words[i].substr(equals + 1);
        if (value.empty()) {
            if (i + 1 >= words.size()) {
                problem = "option '" + key + "=' has no value";
                return std::nullopt;
            }
            // The next word is taken whatever it is: "DisplayName= start= auto" makes the display
            // name "start=" and then fails on "auto".
            value = words[++i];
        }
        if (key != "binpath" && key != "displayname" && key != "obj" && key != "password" && key != "start" &&
            key != "type") {
            problem = "unknown option '" + key + "='";
            return std::nullopt;
        }
        // A repeated key keeps its last value.
        options[key] = value;
    }
    return options;
}

int Create(TServiceManager& manager, const std::string& name, const std::vector<std::string>& words, std::ostream& out,
           std::ostream& err) {
    std::string problem;
    auto options = ParseCreateOptions(words, problem);
    if (!options) return Usage(err, problem);
    // binPath= is the only option create requires.
    if (!options->count("binpath")) return Usage(err, "create needs binPath= PATH");

    ServiceConfig config;
    config.name = name;
    config.binaryPath = (*options)["binpath"];
    // Unset options default to the service name as display name, an empty account, demand start
    // and an own-process type.
    config.displayName = options->count("displayname") ? (*options)["displayname"] : name;
    config.account = options->count("obj") ? (*options)["obj"] : "";
    // The start= and type= values are matched without regard to case.
    const std::string start = options->count("start") ? LowerCase((*options)["start"]) : "demand";
    if (start == "demand") config.startType = ServiceStartType::Demand;
    else if (start == "auto") config.startType = ServiceStartType::Auto;
    else if (start == "disabled") config.startType = ServiceStartType::Disabled;
    else return Usage(err, "start= takes demand, auto or disabled");
    const std::string type = options->count("type") ? LowerCase((*options)["type"]) : "own";
    if (type == "own") config.serviceType = kServiceOwnProcess;
    else if (type == "interact") config.serviceType = kServiceOwnProcess | kServiceInteractiveProcess;
    else return Usage(err, "type= takes own or interact");

    // The password goes to CreateService separately, not in the config.
    if (!manager.CreateService(config, options->count("password") ? (*options)["password"] : "")) {
        return Failed(err, "CreateService", manager.LastError());
    }
    out << "[SC] CreateService SUCCESS\n";
    return kDone;
}

int Control(TServiceManager& manager, const std::string& name, ServiceControl control, ServiceState wanted,
            const std::string& operation, const ScOptions& options, std::ostream& out, std::ostream& err) {
    ServiceStatus status;
    // Both the control request and the wait report failures under the same operation name.
    if (!manager.ControlService(name, control, status)) return Failed(err, operation, manager.LastError());
    if (!manager.WaitForState(name, wanted, options.waitTimeout, status)) {
        return Failed(err, operation, manager.LastError());
    }
    PrintStatus(out, name, status);
    return kDone;
}

}  // namespace

int RunScTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
              const ScOptions& options) {
    // One word alone is a missing name; no words at all print the syntax only.
    if (arguments.size() < 2) return Usage(err, arguments.empty() ? "" : "a service name is missing");
    // The command is matched without regard to case; the name is passed on as typed.
    const std::string command = LowerCase(arguments[0]);
    const std::string& name = arguments[1];
    const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    const bool known = command == "create" || command == "delete" || command == "start" || command == "stop" ||
                       command == "pause" || command == "continue" || command == "query";
    // All usage errors are found before the manager is opened.
    if (!known) return Usage(err, "unknown command '" + arguments[0] + "'");
    // Only create takes options and only start takes arguments; any other command with extra words
    // is a usage error.
    if (command != "create" && command != "start" && !rest.empty()) {
        return Usage(err, command + " takes only the service name");
    }

    auto manager = TServiceManager::Open();
    // With no manager object, the error comes from ScmGetLastError.
    if (!manager) return Failed(err, "OpenSCManager", ScmGetLastError());

    if (command == "create") return Create(*manager, name, rest, out, err);
    if (command == "delete") {
        if (!manager->DeleteService(name)) return Failed(err, "DeleteService", manager->LastError());
        out << "[SC] DeleteService SUCCESS\n";
        return kDone;
    }
    if (command == "query") {
        ServiceStatus status;
        if (!manager->QueryServiceStatus(name, status)) return Failed(err, "QueryServiceStatus", manager->LastError());
        PrintStatus(out, name, status);
        return kDone;
    }
    if (command == "start") {
        ServiceStatus status;
        // Any words after the name are passed to the service as its start arguments.
        if (!manager->StartService(name, rest)) return Failed(err, "StartService", manager->LastError());
        if (!manager->WaitForState(name, ServiceState::Running, options.waitTimeout, status)) {
            return Failed(err, "StartService", manager->LastError());
        }
        PrintStatus(out, name, status);
        return kDone;
    }
    if (command == "stop") {
        return Control(*manager, name, ServiceControl::Stop, ServiceState::Stopped, "ControlService", options, out,
                       err);
    }
    if (command == "pause") {
        return Control(*manager, name, ServiceControl::Pause, ServiceState::Paused, "ControlService", options, out,
                       err);
    }
    // Only continue reaches here, since every other known command returned above; it waits for
    // Running.
    return Control(*manager, name, ServiceControl::Continue, ServiceState::Running, "ControlService", options, out,
                   err);
}
