#pragma once
// The window's service state port over CService, which reads the manager's
// state as the window's state code. A manager that cannot be used (its run
// folder or its registrations) reads as code 8.

#include "ports/ServiceStatePort.h"

class CServiceStatePort final : public ServiceStatePort {
public:
    int QueryState(const std::string& serviceName) override;
    // Registered: the state text is one of the seven service states.
    bool IsInstalled(const std::string& serviceName) override;
};
