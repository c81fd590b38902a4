#pragma once
// Who the two programs are to the settings store and the service manager,
// and where the job database lies: the same texts for the service and the
// control panel, so the two always find each other.

#include <string>

namespace identity {

// The settings store's root key of both programs.
inline constexpr const char* kSettingsKey = "QOR Zaze Dirirad Service3";
// The service as the service manager registers it.
inline constexpr const char* kServiceName = "QORTPrnSrv";
inline constexpr const char* kServiceDisplayName = "QOR Zaze Dirirad Service";

// The job database in the folder the root value FRONTEND_PATH names (the
// control panel's start folder).
std::string JobDatabasePathIn(const std::string& folder);

}  // namespace identity
