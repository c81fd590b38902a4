/*
 * Wraps one event-loop timer registration; the setters push the interval and enabled flag to the
 * loop under the mutex.
 */
#include "Timer.h"

#include <chrono>

TTimer::TTimer(TEventLoop& loop) : loop_(loop) {
    id_ = loop_.AddTimer([this] { Tick(); });
}

TTimer::~TTimer() { loop_.RemoveTimer(id_); }

void TTimer::SetInterval(int milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamped, so 0 or -5 become 1 ms.
    interval_ = milliseconds < 1 ? 1 : milliseconds;
    loop_.SetTimer(id_, enabled_, std::chrono::milliseconds(interval_));
}

int TTimer::Interval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interval_;
}

void TTimer::SetEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = enabled;
    loop_.SetTimer(id_, enabled_, std::chrono::milliseconds(interval_));
}

bool TTimer::Enabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

void TTimer::SetOnTimer(std::function<void(TTimer*)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    onTimer_ = std::move(handler);
}

void TTimer::Tick() {
    std::function<void(TTimer*)> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_) return;
        // Copied under the lock and called outside it, so the handler may call SetEnabled or
        // SetOnTimer without deadlocking on the non-recursive mutex.
        handler = onTimer_;
    }
    if (handler) handler(this);
}
