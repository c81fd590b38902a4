/*
 * Maps service registrations onto keys under kServicesKey in a registry hive, and resolves service
 * accounts to local users. Each ServiceRegistry call opens its own TRegistry on the hive path, so
 * nothing is cached between calls. Exists, Read and Names throw ERegistryException when the
 * registry recorded an error, instead of returning an empty result. A name becomes a key path by
 * joining it to kServicesKey with a backslash. ResolveServiceAccount maps an empty account and the
 * LocalSystem spellings to root, then looks up the user and its groups in the passwd and group
 * databases.
 */
#include "ServiceRegistration.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Registry.h"
#include "Strings.h"

namespace {

std::string KeyOf(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

}  // namespace

bool IsValidServiceName(const std::string& name) {
    // Names are 1 to 80 bytes and may not start with '.'. Control characters, DEL and both slashes
    // are refused, so a name cannot add a level to its key path.
    if (name.empty() || name.size() > 80 || name[0] == '.') return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    }
    return true;
}

ServiceRegistry::ServiceRegistry(std::string hivePath) : hivePath_(std::move(hivePath)) {}

namespace {

// A hive that cannot be read is no empty hive: its reason (a refused
// permission, say) must reach the caller instead of "no such service".
void RaiseUnreadable(const TRegistry& registry) {
    // An empty LastError counts as no error, so a key that is simply absent raises nothing.
    if (!registry.LastError().empty()) throw ERegistryException(registry.LastError());
}

}  // namespace

bool ServiceRegistry::Exists(const std::string& name) {
    TRegistry registry(hivePath_);
    const bool exists = registry.KeyExists(KeyOf(name));
    RaiseUnreadable(registry);
    return exists;
}

std::optional<ServiceConfig> ServiceRegistry::Read(const std::string& name) {
    TRegistry registry(hivePath_);
    // An absent key and a key that cannot be opened both give nullopt, unless the registry
    // recorded an error; that error is thrown instead.
    if (!registry.KeyExists(KeyOf(name)) || !registry.OpenKey(KeyOf(name), false)) {
        RaiseUnreadable(registry);
        return std::nullopt;
    }
    ServiceConfig config;
    config.name = name;
    config.displayName = registry.ReadString("DisplayName");
    config.binaryPath = registry.ReadString("ImagePath");
    config.account = registry.ReadString("ObjectName");
    if (registry.ValueExists("Start")) {
        const uint32_t start = registry.ReadInteger("Start");
        // Stored values 0, 1 and 2 all read as Auto, 3 as Demand, and anything larger as Disabled
        // (4 reads as Disabled). A missing value keeps the field's default.
        config.startType = start <= 2   ? ServiceStartType::Auto
                           : start == 3 ? ServiceStartType::Demand
                                        : ServiceStartType::Disabled;
    }
    if (registry.ValueExists("Type")) config.serviceType = registry.ReadInteger("Type");
    // The key keeps the case the service was created with.
    registry.CloseKey();
    if (registry.OpenKey(kServicesKey, false)) {
        for (const std::string& existing : registry.GetKeyNames()) {
            // When several key names match ignoring case, the last one listed wins. If the listing
            // cannot be opened, the name stays as passed.
            if (LowerCase(existing) == LowerCase(name)) config.name = existing;
        }
    }
    return config;
}

std::vector<std::string> ServiceRegistry::Names() {
    TRegistry registry(hivePath_);
    if (!registry.KeyExists(kServicesKey) || !registry.OpenKey(kServicesKey, false)) {
        RaiseUnreadable(registry);
        return {};
    }
    return registry.GetKeyNames();
}

void ServiceRegistry::Write(const ServiceConfig& config) {
    TRegistry registry(hivePath_);
    if (!registry.OpenKey(KeyOf(config.name), true)) {
        throw ERegistryException("Failed to create key '" + KeyOf(config.name) + "'");
    }
    registry.WriteString("DisplayName", config.displayName);
    registry.WriteString("ImagePath", config.binaryPath);
    // An empty account is stored as LocalSystem, which ResolveServiceAccount later maps to root.
    registry.WriteString("ObjectName", config.account.empty() ? "LocalSystem" : config.account);
    registry.WriteInteger("Start", static_cast<uint32_t>(config.startType));
    registry.WriteInteger("Type", config.serviceType);
    registry.WriteInteger("ErrorControl", 1);
}

bool ServiceRegistry::Remove(const std::string& name) {
    TRegistry registry(hivePath_);
    return registry.DeleteKey(KeyOf(name));
}

std::optional<ServiceAccount> ResolveServiceAccount(const std::string& account) {
    std::string user = account;
    // A leading ".\" prefix is dropped. Then an empty name, LocalSystem or NT AUTHORITY\SYSTEM in
    // any case becomes root, and any remaining backslash or slash refuses the account;
    // ".\LocalSystem" becomes root.
    if (user.rfind(".\\", 0) == 0) user = user.substr(2);
    const std::string lower = LowerCase(user);
    if (lower.empty() || lower == "localsystem" || lower == "nt authority\\system") user = "root";
    if (user.empty() || user.find('\\') != std::string::npos || user.find('/') != std::string::npos) {
        return std::nullopt;
    }

    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwnam_r reports a buffer that is too small with ERANGE. The buffer doubles, up to 1 MiB,
    // while that lasts. An unknown user or any other error leaves found null.
    while (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) return std::nullopt;

    ServiceAccount result;
    result.user = found->pw_name;
    result.uid = found->pw_uid;
    result.gid = found->pw_gid;
    result.home = found->pw_dir ? found->pw_dir : "/";
    int count = 32;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // getgrouplist returns -1 when the array is too small and sets count to the number needed. The
    // array grows to that plus one and the call is retried, up to 65536 entries.
    while (getgrouplist(result.user.c_str(), result.gid, groups.data(), &count) < 0 && count < 65536) {
        groups.resize(static_cast<size_t>(count) + 1);
        count = static_cast<int>(groups.size());
    }
    // A negative count is clamped to 0. The primary group passed as the base group is part of the
    // list.
    groups.resize(static_cast<size_t>(std::max(count, 0)));
    result.groups.assign(groups.begin(), groups.end());
    return result;
}
