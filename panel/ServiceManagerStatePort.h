#pragma once
// ServiceStatePort over the platform's service manager (QUORVEX_REGISTRY's
// hive, QUORVEX_RUNDIR's run folder).

#include "ServiceStatePort.h"

class ServiceManagerStatePort final : public ServiceStatePort {
public:
    int QueryState(const std::string& serviceName) override;
    bool IsInstalled(const std::string& serviceName) override;
};
