#pragma once
// The thread that brings controls to a running service: requests on the
// inherited control socket, and the signals SIGTERM (shutdown) and SIGINT
// (stop). The signals must be blocked in every thread before any thread is
// made (BlockServiceSignals), so that only this thread receives them.

#include <sys/types.h>

#include <atomic>
#include <thread>

#include "ServiceController.h"

void BlockServiceSignals();
void UnblockServiceSignals();

class TControlListener {
public:
    // listenFd: the listening control socket, taken over (closed by Stop);
    // -1 when the program runs in the foreground without one.
    TControlListener(int listenFd, TServiceController& controller);
    ~TControlListener();
    TControlListener(const TControlListener&) = delete;
    TControlListener& operator=(const TControlListener&) = delete;

    bool Start();  // false when the signal descriptor cannot be made
    // Ends the thread and closes the socket: from then on the manager's
    // connections are refused and the service reads as stopped.
    void Stop();

private:
    void Loop();
    void Serve(int connection);
    void HandleSignal();

    int listenFd_;
    int signalFd_ = -1;
    int wakeFd_ = -1;
    TServiceController& controller_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
