/*
 * Runs queued calls in order on one worker thread and passes each follow-up back through the waker
 * to Deliver on the window's thread; one mutex guards both queues and the stop flag.
 */
#include "window/ServiceCallThread.h"

ServiceCallThread::ServiceCallThread(QObject* parent)
    : QObject(parent), waker_(std::make_unique<WindowWaker>("the service calls", this, [this] { Deliver(); })) {
    thread_ = std::thread([this] { Loop(); });
}

ServiceCallThread::~ServiceCallThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // Dropping the calls not yet begun means the join waits only for the call in hand.
        calls_.clear();
    }
    wake_.notify_all();
    thread_.join();
    // Reset after the join, so the worker can no longer wake it.
    waker_.reset();
}

void ServiceCallThread::Run(Call call) {
    ++outstanding_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_all();
}

void ServiceCallThread::Loop() {
    for (;;) {
        Call call;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !calls_.empty(); });
            if (stop_) return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        Then then;
        try {
            then = call();
        } catch (...) {
            // The call's own handling failed: nothing follows on the window.
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Even an empty follow-up is queued, so Deliver still lowers the outstanding count and
            // Busy clears.
            done_.push_back(std::move(then));
        }
        waker_->Wake();
    }
}

void ServiceCallThread::Deliver() {
    for (;;) {
        Then then;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_.empty()) return;
            then = std::move(done_.front());
            done_.pop_front();
        }
        --outstanding_;
        // May ask a modal question, whose event loop may deliver the next.
        if (then) then();
    }
}
