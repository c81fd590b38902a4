#pragma once
// Service registrations in the registry, one key per service below
// "SYSTEM\CurrentControlSet\Services": DisplayName, ImagePath (program path),
// ObjectName (account), Start, Type and ErrorControl.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ServiceTypes.h"

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

struct ServiceConfig {
    std::string name;
    std::string displayName;
    std::string binaryPath;
    std::string account;  // empty or "LocalSystem": root
    ServiceStartType startType = ServiceStartType::Demand;
    uint32_t serviceType = kServiceOwnProcess;
};

// 1 to 80 characters, no '/' or '\', no control characters, not starting
// with '.': the name becomes a registry key and file names.
bool IsValidServiceName(const std::string& name);

// Reads and writes registrations in one hive; every call opens the hive
// anew, so an object may be kept but not shared between threads.
// Failures of the hive raise ERegistryException.
class ServiceRegistry {
public:
    explicit ServiceRegistry(std::string hivePath);

    bool Exists(const std::string& name);
    std::optional<ServiceConfig> Read(const std::string& name);
    // The names of every registration, as created.
    std::vector<std::string> Names();
    void Write(const ServiceConfig& config);
    bool Remove(const std::string& name);

private:
    std::string hivePath_;
};

// The user a service account runs as.
struct ServiceAccount {
    std::string user;
    uint32_t uid = 0;
    uint32_t gid = 0;
    std::string home;
    std::vector<uint32_t> groups;
};

// "", "LocalSystem", "root" and ".\NAME" forms; any other domain is refused.
std::optional<ServiceAccount> ResolveServiceAccount(const std::string& account);
