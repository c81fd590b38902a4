#pragma once
// The window's view of the service manager. Reading the state is all the
// window's start-up needs; installing, removing and controlling the service
// belong to the service control wrapper.

#include <string>

// The service state codes the window keeps in FServiceState.
namespace svcstate {
inline constexpr int kUnknown = 0;  // not registered, or the state cannot be read
inline constexpr int kStopped = 1;
inline constexpr int kPaused = 2;
inline constexpr int kRunning = 3;
inline constexpr int kStartPending = 4;
inline constexpr int kStopPending = 5;
inline constexpr int kPausePending = 6;
inline constexpr int kContinuePending = 7;
inline constexpr int kManagerUnavailable = 8;
}  // namespace svcstate

// QueryState is called from the window's status query thread too.
class ServiceStatePort {
public:
    virtual ~ServiceStatePort() = default;
    // One of the svcstate codes for the named service.
    virtual int QueryState(const std::string& serviceName) = 0;
    virtual bool IsInstalled(const std::string& serviceName) = 0;
};
