/*
 * Reads a service's state and registration from the service manager, opening a new manager handle
 * on each call and turning its ServiceState into a svcstate code.
 */
#include "ServiceManagerStatePort.h"

#include "ServiceManager.h"

namespace {

// A value outside the listed states falls out of the switch to kUnknown.
int CodeOf(ServiceState state) {
    switch (state) {
        case ServiceState::Stopped: return svcstate::kStopped;
        case ServiceState::Paused: return svcstate::kPaused;
        case ServiceState::Running: return svcstate::kRunning;
        case ServiceState::StartPending: return svcstate::kStartPending;
        case ServiceState::StopPending: return svcstate::kStopPending;
        case ServiceState::PausePending: return svcstate::kPausePending;
        case ServiceState::ContinuePending: return svcstate::kContinuePending;
    }
    return svcstate::kUnknown;
}

}  // namespace

int ServiceManagerStatePort::QueryState(const std::string& serviceName) {
    const auto manager = TServiceManager::Open();
    // A manager that cannot be opened is kept apart from a failed status query, which gives
    // kUnknown.
    if (!manager) return svcstate::kManagerUnavailable;
    ServiceStatus status;
    if (!manager->QueryServiceStatus(serviceName, status)) return svcstate::kUnknown;
    return CodeOf(status.currentState);
}

bool ServiceManagerStatePort::IsInstalled(const std::string& serviceName) {
    const auto manager = TServiceManager::Open();
    return manager && manager->ServiceExists(serviceName);
}
