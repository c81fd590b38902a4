/*
 * Converts service states and controls to and from their printed words and numbers; names come
 * from switches, and the reverse lookups check range or search the words.
 */
#include "ServiceTypes.h"

std::string ServiceStateName(ServiceState state) {
    switch (state) {
        case ServiceState::Stopped: return "STOPPED";
        case ServiceState::StartPending: return "START_PENDING";
        case ServiceState::StopPending: return "STOP_PENDING";
        case ServiceState::Running: return "RUNNING";
        case ServiceState::ContinuePending: return "CONTINUE_PENDING";
        case ServiceState::PausePending: return "PAUSE_PENDING";
        case ServiceState::Paused: return "PAUSED";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an unchecked
    // number.
    return "UNKNOWN";
}

std::optional<ServiceState> ServiceStateFromNumber(uint32_t number) {
    // The states run from 1 to 7 without gaps, so this check alone keeps the cast valid; 0 or 8
    // give nullopt.
    if (number < 1 || number > 7) return std::nullopt;
    return static_cast<ServiceState>(number);
}

std::string ServiceControlWord(ServiceControl control) {
    switch (control) {
        case ServiceControl::Stop: return "STOP";
        case ServiceControl::Pause: return "PAUSE";
        case ServiceControl::Continue: return "CONTINUE";
        case ServiceControl::Interrogate: return "INTERROGATE";
        case ServiceControl::Shutdown: return "SHUTDOWN";
    }
    return "";
}

std::optional<ServiceControl> ServiceControlFromWord(const std::string& word) {
    for (auto control : {ServiceControl::Stop, ServiceControl::Pause, ServiceControl::Continue,
                         ServiceControl::Interrogate, ServiceControl::Shutdown}) {
        // Matching is exact and case-sensitive: "stop" gives nullopt.
        if (ServiceControlWord(control) == word) return control;
    }
    return std::nullopt;
}
