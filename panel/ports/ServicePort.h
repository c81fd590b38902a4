#pragma once
// The panel's one way to the service manager: the service's state, and the
// requests to start, stop, pause, continue, register and remove it. The
// program hands in ServiceManagerPort, the tests a fake.

#include <string>

#include "ServiceTypes.h"

// The service's state as the service manager numbers it, plus two readings
// of the panel's own for when there is no state to number.
namespace svcstate {
inline constexpr int kUnknown = 0;  // not registered, or the state cannot be read
inline constexpr int kStopped = static_cast<int>(ServiceState::Stopped);
inline constexpr int kStartPending = static_cast<int>(ServiceState::StartPending);
inline constexpr int kStopPending = static_cast<int>(ServiceState::StopPending);
inline constexpr int kRunning = static_cast<int>(ServiceState::Running);
inline constexpr int kContinuePending = static_cast<int>(ServiceState::ContinuePending);
inline constexpr int kPausePending = static_cast<int>(ServiceState::PausePending);
inline constexpr int kPaused = static_cast<int>(ServiceState::Paused);
inline constexpr int kManagerUnavailable = 8;  // the manager cannot be used

// One of the seven states the manager reports for a registered service.
constexpr bool IsState(int code) { return code >= kStopped && code <= kPaused; }
// A start, stop, pause or continue the service is still carrying out.
constexpr bool IsPending(int code) {
    return code == kStartPending || code == kStopPending || code == kPausePending || code == kContinuePending;
}
}  // namespace svcstate

// QueryState and IsInstalled are called from the status query thread;
// QueryState, Start, Stop, Pause, Continue and LastError from the service
// strip's call thread; Exists, QueryState, Remove and LastError from the
// service panel's (install and remove) and QueryState from job
// management's (delete) call threads; Install from the window's thread.
// LastError is asked on the thread of the request it explains, right
// after it.
class ServicePort {
public:
    virtual ~ServicePort() = default;
    // One of the svcstate codes for the named service.
    virtual int QueryState(const std::string& serviceName) = 0;
    // Registered: its state reads as one of the manager's states.
    virtual bool IsInstalled(const std::string& serviceName) = 0;
    // The manager holds a registration under the name.
    virtual bool Exists(const std::string& serviceName) = 0;

    // Requests; none waits for the new state. False when refused, with the
    // reason in LastError. Continue is the manager's start, as the pause
    // button has always asked it: it continues a paused service (and would
    // start one that stopped meanwhile).
    virtual bool Start(const std::string& serviceName) = 0;
    virtual bool Stop(const std::string& serviceName) = 0;
    virtual bool Pause(const std::string& serviceName) = 0;
    virtual bool Continue(const std::string& serviceName) = 0;
    // Registers the program under `account` (empty: root); the password is
    // handed to the manager and kept nowhere.
    virtual bool Install(const std::string& displayName, const std::string& serviceName, const std::string& programPath,
                         const std::string& account, const std::string& password) = 0;
    virtual bool Remove(const std::string& serviceName) = 0;
    // Why the last refused request was refused; empty when the manager gave
    // no reason it has a text for.
    virtual std::string LastError() const = 0;
};
