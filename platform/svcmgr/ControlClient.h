#pragma once
// The manager's end of the control socket: one request, one reply, bounded.

#include <chrono>
#include <string>

#include "ControlProtocol.h"

enum class ControlOutcome {
    Answered,  // reply holds the service's answer
    Refused,   // no socket or nobody listening: no service process serves it
    NoAnswer,  // connected, but no (readable) answer before the deadline
};

struct ControlExchange {
    ControlOutcome outcome = ControlOutcome::Refused;
    ControlReply reply;
};

ControlExchange SendControlRequest(const std::string& socketPath, const std::string& word,
                                   std::chrono::milliseconds timeout);
