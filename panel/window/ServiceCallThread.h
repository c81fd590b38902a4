#pragma once
// Calls that may wait on another program (a service manager or a spooler
// that does not answer keeps each call waiting for its time-out), made on a
// thread of their own so the window goes on answering: the service
// buttons' state query and request, install and remove, the delete's state
// check, and the spooler's printer list.
//
// Run queues a call; calls run one after the other, in the order queued.
// What a call returns runs afterwards on the window's thread (handed over
// under the lock and an eventfd the window's event loop watches, as for
// the file counts), so it may touch widgets and ask modal questions. The
// destructor waits for the call in hand (each has its own time-out), drops
// those not begun, and what a finished call returned no longer runs.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>

#include "window/WindowWaker.h"

class ServiceCallThread : public QObject {
public:
    using Then = std::function<void()>;
    using Call = std::function<Then()>;

    explicit ServiceCallThread(QObject* parent = nullptr);
    ~ServiceCallThread() override;

    void Run(Call call);
    // True from Run until what the last call returned has run.
    bool Busy() const { return outstanding_ > 0; }

private:
    void Loop();
    // Runs, on the window's thread, what the finished calls returned.
    void Deliver();

    int outstanding_ = 0;  // window's thread only
    std::unique_ptr<WindowWaker> waker_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::deque<Call> calls_;
    std::deque<Then> done_;
    std::thread thread_;
};
