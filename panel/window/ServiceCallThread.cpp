#include "window/ServiceCallThread.h"

#include <QMetaObject>

ServiceCallThread::ServiceCallThread(QObject* parent) : QObject(parent) {
    thread_ = std::thread([this] { Loop(); });
}

ServiceCallThread::~ServiceCallThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        calls_.clear();
    }
    wake_.notify_all();
    thread_.join();
    // Answers posted and not yet handled go with this object.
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
        QMetaObject::invokeMethod(
            this,
            [this, then = std::move(then)] {
                --outstanding_;
                if (then) then();
            },
            Qt::QueuedConnection);
    }
}
