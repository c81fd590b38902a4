#pragma once
// The service control manager: registers, deletes, starts and controls
// services and reads their state. There is no manager daemon: every call
// works on the registrations in the registry hive and talks to the service
// process over its control socket in the run folder.
//
// Every operation returns false (or an empty result) on failure and leaves
// the reason in LastError() and in ScmGetLastError() of the calling thread.
// Not shared between threads; one object per use is cheap.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServiceErrors.h"
#include "ServiceRegistration.h"
#include "ServiceTypes.h"

struct ServiceStatus {
    ServiceState currentState = ServiceState::Stopped;
    uint32_t serviceType = kServiceOwnProcess;
    pid_t processId = 0;  // 0 once no process of the service is left
};

class TServiceManager {
public:
    // Opens the manager over a hive and a run folder; fails (nullptr, the
    // reason in ScmGetLastError) when the run folder cannot be made safe.
    static std::unique_ptr<TServiceManager> Open(const std::string& hivePath, const std::string& runFolder);
    // The hive of QUORVEX_REGISTRY and the run folder of QUORVEX_RUNDIR.
    static std::unique_ptr<TServiceManager> Open();

    // The password is accepted for the callers' sake and not kept: the
    // manager switches to the account as root and needs none.
    bool CreateService(const ServiceConfig& config, const std::string& password = "");
    // Refused while the service runs (ServiceStillRunning).
    bool DeleteService(const std::string& name);
    bool ServiceExists(const std::string& name);
    std::optional<ServiceConfig> QueryServiceConfig(const std::string& name);

    bool QueryServiceStatus(const std::string& name, ServiceStatus& status);
    // Launches the program and returns without waiting for it to run.
    bool StartService(const std::string& name, const std::vector<std::string>& arguments = {});
    // Stop, Pause, Continue or Interrogate; status receives the service's
    // state after the control was accepted.
    bool ControlService(const std::string& name, ServiceControl control, ServiceStatus& status);

    // Polls until the state is reached (and, for Stopped, the process is
    // gone) or the service is stopped otherwise; false on timeout or failure.
    bool WaitForState(const std::string& name, ServiceState wanted, std::chrono::milliseconds timeout,
                      ServiceStatus& status);

    uint32_t LastError() const { return lastError_; }
    std::string LastErrorText() const { return ScmErrorText(lastError_); }

    static constexpr std::chrono::milliseconds kControlTimeout{3000};

private:
    TServiceManager(std::string hivePath, std::string runFolder);

    bool Fail(uint32_t error);
    // The registrations could not be read or written; the reason is kept.
    bool FailRegistry(const std::exception& error);
    bool Succeed();
    // The registered name (in its created case) or a failure.
    std::optional<std::string> RegisteredName(const std::string& name);
    // The state as the run folder shows it; cleans what a dead process left.
    uint32_t Probe(const std::string& name, ServiceStatus& status);
    void RemoveStaleFiles(const std::string& name);

    std::string hivePath_;
    std::string runFolder_;
    uint32_t lastError_ = ScmError::Success;
};
