/*
 * Serializes a service's state changes. Control may be called on any thread: it checks the request
 * against the current state under the mutex, moves at once to the pending state and queues the
 * control. ServiceThread runs OnStart, then takes the queued controls one by one and runs the
 * matching handler. The mutex guards the state, the queue and both flags, and every state change
 * is mirrored into the module's status under that lock. A refused handler returns the state to
 * where the control found it. When the thread ends it reports Stopped, wakes Join and calls the
 * finished callback with 0, or with 1 when OnStart refused.
 */
#include "ServiceController.h"

#include <cstdio>
#include <exception>

#include "ServiceErrors.h"

TServiceController::TServiceController(TService& module, std::function<void(int)> finished)
    : module_(module), finished_(std::move(finished)) {}

TServiceController::~TServiceController() {
    // Blocks until the service thread has returned; when Start was never called there is no thread
    // and nothing is joined.
    if (thread_.joinable()) thread_.join();
}

void TServiceController::Start() {
    // Reported before the thread exists, so a control that arrives during OnStart sees a pending
    // state and is refused; a shutdown is the exception and waits in the queue.
    SetState(ServiceState::StartPending);
    thread_ = std::thread([this] { ServiceThread(); });
}

void TServiceController::SetState(ServiceState state) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    // Kept in step with state_ under the same lock, so the module reports what the controller
    // decided.
    module_.SetStatus(state);
}

ServiceState TServiceController::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

bool TServiceController::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadEnded_;
}

bool TServiceController::Join(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a thread that ended before the wait began, since threadEnded_ is
    // already true then.
    if (!ended_.wait_for(lock, timeout, [this] { return threadEnded_; })) return false;
    // Unlocked before joining, because the thread calls finished_ after setting threadEnded_; a
    // callback that locks mutex_, through State for instance, would otherwise never return.
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    return true;
}

// Examples: Running plus Pause moves to PausePending and queues Pause from Running. Paused plus
// Pause, or Running plus Continue, matches no branch and succeeds unchanged. Stopped plus Stop
// gives ServiceNotActive, and StartPending plus Stop gives ServiceCannotAcceptControl. Paused plus
// Stop goes to StopPending with Paused as the state to return to.
uint32_t TServiceController::Control(ServiceControl control, ServiceState& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    const ServiceState now = state_;
    const bool pending = now == ServiceState::StartPending || now == ServiceState::StopPending ||
                         now == ServiceState::PausePending || now == ServiceState::ContinuePending;
    // Each queued control records the state it was accepted in, which ServiceThread restores when
    // the handler refuses.
    auto enter = [&](ServiceState pendingState) {
        state_ = pendingState;
        module_.SetStatus(pendingState);
        queue_.push_back({control, now});
        queued_.notify_all();
    };
    uint32_t error = ScmError::Success;
    if (control == ServiceControl::Interrogate) {
        // only the state
    } else if (control == ServiceControl::Shutdown) {
        // Queued behind a start in progress; a stop on its way ends the process anyway.
        if (now != ServiceState::Stopped && now != ServiceState::StopPending && !shutdownQueued_) {
            // Unlike other controls, a shutdown is taken in pending states and while paused, but
            // the flag lets only one into the queue; later ones are answered with the state and
            // not queued again.
            shutdownQueued_ = true;
            queue_.push_back({control, now});
            queued_.notify_all();
        }
    } else if (now == ServiceState::Stopped) {
        error = ScmError::ServiceNotActive;
    } else if (pending) {
        error = ScmError::ServiceCannotAcceptControl;
    } else if (control == ServiceControl::Stop) {
        enter(ServiceState::StopPending);
    } else if (control == ServiceControl::Pause && now == ServiceState::Running) {
        enter(ServiceState::PausePending);
    } else if (control == ServiceControl::Continue && now == ServiceState::Paused) {
        enter(ServiceState::ContinuePending);
    }
    // Pausing a paused or continuing a running service changes nothing and succeeds.
    state = state_;
    return error;
}

bool TServiceController::CallHandler(const std::function<void(TService*, bool&)>& handler, const char* what) {
    // A missing handler counts as accepted, so a module without OnPause can still be paused.
    bool done = true;
    if (!handler) return done;
    try {
        handler(&module_, done);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s failed: %s\n", module_.Name.c_str(), what, e.what());
        // An exception counts as a refusal, after its text is written to standard error.
        done = false;
    } catch (...) {
        std::fprintf(stderr, "%s: %s failed\n", module_.Name.c_str(), what);
        done = false;
    }
    return done;
}

void TServiceController::ServiceThread() {
    int exitCode = 0;
    // A refused OnStart skips the control loop; a shutdown still queued is never handled, and the
    // exit code is 1.
    if (!CallHandler(module_.OnStart, "OnStart")) {
        exitCode = 1;
    } else {
        SetState(ServiceState::Running);
        for (bool ended = false; !ended;) {
            QueuedControl next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Sleeps until Control queues something; the predicate guards against spurious
                // wake-ups.
                queued_.wait(lock, [this] { return !queue_.empty(); });
                next = queue_.front();
                queue_.pop_front();
            }
            switch (next.control) {
                case ServiceControl::Stop:
                    // Only an accepted OnStop ends the loop; a refused one returns to the state in
                    // which Stop was accepted, e.g. Paused.
                    ended = CallHandler(module_.OnStop, "OnStop");
                    if (!ended) SetState(next.from);
                    break;
                case ServiceControl::Pause:
                    SetState(CallHandler(module_.OnPause, "OnPause") ? ServiceState::Paused : next.from);
                    break;
                case ServiceControl::Continue:
                    SetState(CallHandler(module_.OnContinue, "OnContinue") ? ServiceState::Running : next.from);
                    break;
                case ServiceControl::Shutdown:
                    // A shutdown ends the service whatever OnShutdown does, even when it throws;
                    // it has no way to refuse.
                    if (module_.OnShutdown) {
                        try {
                            module_.OnShutdown(&module_);
                        } catch (...) {
                            std::fprintf(stderr, "%s: OnShutdown failed\n", module_.Name.c_str());
                        }
                    }
                    ended = true;
                    break;
                // Control never queues Interrogate, so this case does nothing.
                case ServiceControl::Interrogate: break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stopped and threadEnded_ are set together under the lock; from here on a stop, pause or
        // continue is answered with ServiceNotActive, and Join's predicate sees the end.
        state_ = ServiceState::Stopped;
        module_.SetStatus(state_);
        threadEnded_ = true;
    }
    ended_.notify_all();
    // Called last and outside the lock; in the application this quits the main loop, after which
    // the module may be destroyed.
    if (finished_) finished_(exitCode);
}
