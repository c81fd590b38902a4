#pragma once
// The run folder holds, per service, its control socket, its pid file, its
// start lock and the log of its standard output and error. Only its owner
// may enter it (0700); sockets and files in it are 0600.
//
// The folder is named by QUORVEX_RUNDIR (default /run/quorvex).

#include <string>

constexpr const char* kDefaultRunFolder = "/run/quorvex";

std::string RunFolderPath();

// Makes the folder (and missing parents) or checks an existing one: it must
// be a real directory owned by the effective user; its mode is set to 0700.
// Returns 0 or an ScmError code (AccessDenied where the system refused a
// right); `detail`, when given, receives the reason with the folder's path.
uint32_t EnsureRunFolder(const std::string& folder, std::string* detail = nullptr);

// The files of one service. Names compare without regard to case, as in the
// registry, so the files carry the lower-case name.
struct ServiceRunFiles {
    std::string socket;
    std::string socketStaging;  // bound and listening here, then renamed into place
    std::string pid;
    std::string lock;
    std::string log;
};
ServiceRunFiles RunFilesOf(const std::string& folder, const std::string& serviceName);

// Longest path a Unix socket address can hold.
constexpr size_t kMaxSocketPath = 107;
