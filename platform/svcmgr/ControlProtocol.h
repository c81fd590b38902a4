#pragma once
// The control protocol between the manager and a running service over the
// service's Unix socket: one request line per connection ("QUERY", "STOP",
// "PAUSE", "CONTINUE", "INTERROGATE"), one reply line
// ("OK <state> <pid>" or "ERR <code> <state> <pid>"). Both sides treat the
// other's text as untrusted and every read and write has a deadline.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ServiceTypes.h"

struct ControlReply {
    uint32_t error = 0;  // ScmError code, 0 for OK
    ServiceState state = ServiceState::Stopped;
    pid_t pid = 0;
};

constexpr size_t kMaxControlLine = 128;
constexpr const char* kQueryWord = "QUERY";

std::string FormatControlReply(const ControlReply& reply);
std::optional<ControlReply> ParseControlReply(const std::string& line);

using ControlDeadline = std::chrono::steady_clock::time_point;

// Writes everything or fails (false) at the deadline; never raises SIGPIPE.
bool WriteAllBefore(int fd, const std::string& text, ControlDeadline deadline);
// Reads up to the first '\n' (not included). Fails on EOF before it, a line
// longer than maxLength, or the deadline.
std::optional<std::string> ReadLineBefore(int fd, size_t maxLength, ControlDeadline deadline);
