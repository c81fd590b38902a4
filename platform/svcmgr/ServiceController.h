#pragma once
// The framework's control side of a running service: takes controls from any
// thread, answers at once with the resulting (pending) state, and runs the
// module's handlers one after another on its own service thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Service.h"

class TServiceController {
public:
    // finished(exitCode) is called on the service thread once the service
    // has stopped (after OnStop, OnShutdown or a refused OnStart).
    TServiceController(TService& module, std::function<void(int)> finished);
    ~TServiceController();  // joins the service thread
    TServiceController(const TServiceController&) = delete;
    TServiceController& operator=(const TServiceController&) = delete;

    // Reports start pending and runs OnStart on the new service thread.
    void Start();

    // Validates a control against the current state, moves to the pending
    // state and queues the handler. Returns 0 or an ScmError code; state
    // receives the state after the call either way.
    uint32_t Control(ServiceControl control, ServiceState& state);

    ServiceState State() const;
    bool Finished() const;
    // Waits for the service thread to end; false when it did not in time.
    bool Join(std::chrono::milliseconds timeout);

private:
    void ServiceThread();
    bool CallHandler(const std::function<void(TService*, bool&)>& handler, const char* what);
    void SetState(ServiceState state);

    TService& module_;
    std::function<void(int)> finished_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable ended_;
    struct QueuedControl {
        ServiceControl control;
        ServiceState from;  // where a refused handler returns to
    };
    std::deque<QueuedControl> queue_;
    ServiceState state_ = ServiceState::Stopped;
    bool shutdownQueued_ = false;
    bool threadEnded_ = false;
    std::thread thread_;
};
