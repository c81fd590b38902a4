#pragma once
// Starts a service program detached from its starter: a new session, no
// controlling terminal, reaped by init, started from an argument vector
// (never a shell), the listening control socket as descriptor 3, standard
// input /dev/null and standard output and error appended to a log file.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ServiceRegistration.h"

struct LaunchRequest {
    std::string program;                    // absolute path
    std::vector<std::string> arguments;     // after argv[0]
    std::optional<ServiceAccount> account;  // switched to when it is not the caller
    int listenFd = -1;
    std::string logPath;
    std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
};

struct LaunchResult {
    uint32_t error = 0;   // ScmError code
    int systemError = 0;  // errno of the failed step, if any
    pid_t pid = 0;
    std::string detail;  // what was wrong with the program's path, naming it ("" if nothing)
};

// The program is started only when it and every folder above it belong to
// root or the account it runs as and nobody else may write them (a sticky
// folder may, when the entry in it is root's or the account's); otherwise
// AccessDenied with a detail naming the path.
LaunchResult LaunchDetached(const LaunchRequest& request);
