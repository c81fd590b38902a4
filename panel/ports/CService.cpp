/*
 * Wraps TServiceManager for the panel: each operation opens a fresh manager through OpenManager,
 * makes its checks and calls, and on failure leaves a text in FLastError. SetErrorFromSystem maps
 * the manager's last error number through kErrorTexts. Register backs both install methods.
 * ReadState turns a status query into a StateReading, which GetStateText and GetState render as a
 * text or a svcstate code. Control runs Start, Stop and Pause, each only from the states it
 * accepts.
 */
#include "ports/CService.h"

#include <utility>

#include "Registry.h"
#include "ServiceManager.h"
#include "ports/ServicePort.h"

namespace {

// One row of kErrorTexts: a manager error number and the panel's text for it.
struct ErrorText {
    uint32_t number;
    const char* text;
};

// The texts the panel shows for the manager's error numbers. Numbers not
// listed keep the previous text.
constexpr ErrorText kErrorTexts[] = {
    {3, "The service binary file could not be found."},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {52, "Duplicate name"},
    {87, "Invalid parameter"},
    {123, "The specified service name is invalid."},
    {1053,
     "The process for the service was started, but it did not call StartServiceCtrlDispatcher, or the thread that "
     "called StartServiceCtrlDispatcher may be blocked in a control handler function."},
    {1054, "A thread could not be created for the service."},
    {1055, "The database is locked."},
    {1056, "An instance of the service is already running."},
    {1057, "Invalid service account"},
    {1058, "The service has been disabled."},
    {1059, "A circular service dependency was specified."},
    {1068, "The service depends on another service that has failed to start."},
    {1069,
     "The service did not start due to a logon failure. This error occurs if the service is configured to run under "
     "an account that does not have the \"Log on as a service\" right."},
    {1072, "The service has been marked for deletion."},
    {1073, "The specified service already exists"},
    {1075, "The service depends on a service that does not exist or has been marked for deletion."},
    {1078, "The display name already exists in the service control manager"},
};

}  // namespace

bool CService::IsWindowsNT() { return true; }

std::unique_ptr<TServiceManager> CService::OpenManager() {
    // The manager reads a hive it cannot use as one without registrations;
    // here that counts as a manager that cannot be opened.
    TRegistry hive(RegistryHivePath());
    // The result is ignored: only whether the probe left an error on the hive decides, and a
    // failure returns null without touching FLastError.
    hive.KeyExists(kServicesKey);
    if (!hive.LastError().empty()) return nullptr;
    return TServiceManager::Open();
}

const char* CService::ErrorTextOf(uint32_t error) {
    // A linear scan: for example, 1056 gives the already-running text, and a number not listed
    // gives nullptr.
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.number == error) return entry.text;
    }
    return nullptr;
}

void CService::SetErrorFromSystem() {
    const uint32_t error = ScmGetLastError();
    // When the number has no text, FLastError keeps its previous text, and the detail below is
    // then appended to that.
    if (const char* text = ErrorTextOf(error)) FLastError = text;
    // A refused program: the manager's detail names the path and why, which
    // the administrator needs to mend it.
    const std::string detail = ScmGetLastErrorDetail();
    // The detail follows a CRLF and is added only for access denied with a non-empty detail.
    if (error == ScmError::AccessDenied && !detail.empty()) FLastError += "\r\n" + detail;
}

bool CService::Register(const std::string& displayName, const std::string& serviceName, const std::string& programPath,
                        const std::string& account, uint32_t serviceType, const std::string& password) {
    if (!IsWindowsNT()) return true;
    const auto manager = OpenManager();
    if (!manager) return false;
    ServiceConfig config;
    config.name = serviceName;
    config.displayName = displayName;
    config.binaryPath = programPath;
    config.account = account;
    // Every registration starts on demand; only serviceType, account and password differ between
    // the two install methods.
    config.startType = ServiceStartType::Demand;
    config.serviceType = serviceType;
    // Only a failed CreateService sets FLastError; a null manager returns false and leaves it
    // unchanged.
    if (manager->CreateService(config, password)) return true;
    SetErrorFromSystem();
    return false;
}

bool CService::Install(const std::string& displayName, const std::string& serviceName, const std::string& programPath) {
    // Empty account and password, plus the interactive flag, which InstallWithAccount leaves out.
    return Register(displayName, serviceName, programPath, "", kServiceOwnProcess | kServiceInteractiveProcess, "");
}

bool CService::InstallWithAccount(const std::string& displayName, const std::string& serviceName,
                                  const std::string& programPath, const std::string& account,
                                  const std::string& password) {
    return Register(displayName, serviceName, programPath, account, kServiceOwnProcess, password);
}

bool CService::ServiceExists(const std::string& serviceName) {
    if (!IsWindowsNT()) return true;
    const auto manager = OpenManager();
    // A manager that cannot be opened reads as no service.
    return manager && manager->ServiceExists(serviceName);
}

bool CService::RemoveService(const std::string& serviceName) {
    if (!IsWindowsNT()) return true;
    const auto manager = OpenManager();
    if (!manager) return false;
    // Both failures here get fixed texts, not texts from the manager's error number.
    if (!manager->ServiceExists(serviceName)) {
        FLastError = "Service couldn't removed, not installed?";
        return false;
    }
    if (!manager->DeleteService(serviceName)) {
        FLastError = "Removing Service failed";
        return false;
    }
    return true;
}

CService::StateReading CService::ReadState(const std::string& serviceName) {
    using Kind = StateReading::Kind;
    const auto manager = OpenManager();
    if (!manager) return {Kind::ManagerUnavailable};
    ServiceStatus status;
    if (manager->QueryServiceStatus(serviceName, status)) {
        // The state number is the one StateText turns into text.
        return {Kind::State, static_cast<uint32_t>(status.currentState)};
    }
    switch (manager->LastError()) {
        case ScmError::ServiceDoesNotExist:
        // A missing service and an invalid name both read as not registered, so GetStateText gives
        // "" for either.
        case ScmError::InvalidName: return {Kind::NotRegistered};
        case ScmError::RegistryUnavailable: return {Kind::ManagerUnavailable};
        default: return {Kind::Unreadable};
    }
}

std::string CService::GetStateText(const std::string& serviceName) {
    const StateReading reading = ReadState(serviceName);
    switch (reading.kind) {
        case StateReading::Kind::State: return StateText(reading.state);
        case StateReading::Kind::NotRegistered: return "";
        case StateReading::Kind::ManagerUnavailable: return "cant open service manager";
        case StateReading::Kind::Unreadable: break;
    }
    // Reached only from Kind::Unreadable, which breaks out of the switch.
    return "undefined";
}

int CService::GetState(const std::string& serviceName) {
    const StateReading reading = ReadState(serviceName);
    if (reading.kind == StateReading::Kind::ManagerUnavailable) return svcstate::kManagerUnavailable;
    // NotRegistered and Unreadable both map to kUnknown here, although GetStateText tells them
    // apart.
    if (reading.kind != StateReading::Kind::State) return svcstate::kUnknown;
    // The panel numbers the states as the manager does.
    const int state = static_cast<int>(reading.state);
    // A number that svcstate does not know also becomes kUnknown.
    return svcstate::IsState(state) ? state : svcstate::kUnknown;
}

std::string CService::StateText(uint32_t state) {
    // For example, 4 gives "running", and 0 or 8 gives "undefined".
    switch (state) {
        case 1: return "stopped";
        case 2: return "start pending";
        case 3: return "stop pending";
        case 4: return "running";
        case 5: return "continue pending";
        case 6: return "pause pending";
        case 7: return "paused";
        default: return "undefined";
    }
}

bool CService::Start(const std::string& serviceName) { return Control(serviceName, Action::Start); }
bool CService::Stop(const std::string& serviceName) { return Control(serviceName, Action::Stop); }
bool CService::Pause(const std::string& serviceName) { return Control(serviceName, Action::Pause); }

bool CService::Control(const std::string& serviceName, Action action) {
    const auto manager = OpenManager();
    // A missing manager or service returns false without calling SetErrorFromSystem, so FLastError
    // keeps its previous text.
    if (!manager || !manager->ServiceExists(serviceName)) return false;
    ServiceStatus status;
    // A failed query matches no state.
    const std::optional<ServiceState> state =
        manager->QueryServiceStatus(serviceName, status) ? std::optional(status.currentState) : std::nullopt;
    ServiceStatus after;
    bool done = false;
    // Any state the action does not accept leaves done false.
    switch (action) {
        case Action::Start:
            // A failed query leaves state empty, and an empty optional equals no ServiceState, so
            // no call is made.
            if (state == ServiceState::Stopped) {
                done = manager->StartService(serviceName);
            } else if (state == ServiceState::Paused) {
                done = manager->ControlService(serviceName, ServiceControl::Continue, after);
            }
            break;
        case Action::Stop:
            if (state == ServiceState::Running || state == ServiceState::Paused) {
                done = manager->ControlService(serviceName, ServiceControl::Stop, after);
            }
            break;
        case Action::Pause:
            if (state == ServiceState::Running)
                done = manager->ControlService(serviceName, ServiceControl::Pause, after);
            break;
    }
    // Every case that made no call, or whose call failed, takes its text from the manager's last
    // error.
    if (!done) SetErrorFromSystem();
    return done;
}
