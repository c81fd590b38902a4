#pragma once
// The vocabulary shared by a service and its manager: states, controls and
// start types, numbered as the service control manager numbers them so the
// callers can keep their tables.

#include <cstdint>
#include <optional>
#include <string>

enum class ServiceState : uint32_t {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

enum class ServiceControl : uint32_t {
    Stop = 1,
    Pause = 2,
    Continue = 3,
    Interrogate = 4,
    Shutdown = 5,
};

enum class ServiceStartType : uint32_t {
    Auto = 2,
    Demand = 3,
    Disabled = 4,
};

// SERVICE_WIN32_OWN_PROCESS, optionally with SERVICE_INTERACTIVE_PROCESS.
constexpr uint32_t kServiceOwnProcess = 0x10;
constexpr uint32_t kServiceInteractiveProcess = 0x100;

// "STOPPED", "START_PENDING", ... as the service tool prints them.
std::string ServiceStateName(ServiceState state);
std::optional<ServiceState> ServiceStateFromNumber(uint32_t number);

// The words of the control protocol: "STOP", "PAUSE", "CONTINUE", ...
std::string ServiceControlWord(ServiceControl control);
std::optional<ServiceControl> ServiceControlFromWord(const std::string& word);

// How the manager tells a program that it was started as a service: the
// service name and the inherited, already listening control socket.
constexpr const char* kServiceNameEnv = "QUORVEX_SERVICE_NAME";
constexpr const char* kServiceSocketFdEnv = "QUORVEX_SERVICE_FD";
constexpr int kServiceSocketFd = 3;
