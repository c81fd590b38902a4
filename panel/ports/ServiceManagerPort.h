#pragma once
// The service port over the service manager, through CService. Each call
// uses a CService of its own, as one event handler did, so a refusal's text
// never carries over from an earlier request.

#include <mutex>
#include <string>

#include "ports/ServicePort.h"

class ServiceManagerPort final : public ServicePort {
public:
    int QueryState(const std::string& serviceName) override;
    bool IsInstalled(const std::string& serviceName) override;
    bool Exists(const std::string& serviceName) override;
    bool Start(const std::string& serviceName) override;
    bool Stop(const std::string& serviceName) override;
    bool Pause(const std::string& serviceName) override;
    bool Continue(const std::string& serviceName) override;
    bool Install(const std::string& displayName, const std::string& serviceName, const std::string& programPath,
                 const std::string& account, const std::string& password) override;
    bool Remove(const std::string& serviceName) override;
    std::string LastError() const override;

private:
    // Requests come from the window's thread and the strip's call thread.
    mutable std::mutex mutex_;
    std::string lastError_;
};
