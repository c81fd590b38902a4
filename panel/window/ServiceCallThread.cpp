#include "window/ServiceCallThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

ServiceCallThread::ServiceCallThread(QObject* parent) : QObject(parent) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd for the service calls");
    wakeNotifier_ = new QSocketNotifier(static_cast<qintptr>(wakeFd_), QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] { Deliver(); });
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
    delete wakeNotifier_;
    close(wakeFd_);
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
            done_.push_back(std::move(then));
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    }
}

void ServiceCallThread::Deliver() {
    uint64_t wakes = 0;
    while (read(wakeFd_, &wakes, sizeof wakes) == static_cast<ssize_t>(sizeof wakes)) {
    }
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
