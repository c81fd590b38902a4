#pragma once
// The window's service state port over CService: the state text of the
// service manager mapped to the window's state codes. A manager that cannot
// be used (its run folder or its registrations) reads as code 8.

#include "ports/ServiceStatePort.h"

class CServiceStatePort final : public ServiceStatePort {
public:
    int QueryState(const std::string& serviceName) override;
    // Registered: the state text is one of the seven service states.
    bool IsInstalled(const std::string& serviceName) override;
};
