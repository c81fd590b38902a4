#pragma once
// A timer in the manner of the class library's TTimer: Interval in
// milliseconds, Enabled, OnTimer. Ticks run on the event loop's thread (the
// program's main thread), never overlap, and the next tick is due one
// interval after the previous one returned. Interval and Enabled may be set
// from any thread; once SetEnabled(false) has returned no new tick starts.

#include <cstdint>
#include <functional>
#include <mutex>

#include "EventLoop.h"

class TTimer {
public:
    explicit TTimer(TEventLoop& loop = TEventLoop::Main());
    // Waits for a tick running on another thread; a timer may be destroyed
    // from inside its own tick.
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    void SetInterval(int milliseconds);  // values below 1 count as 1
    int Interval() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;

    void SetOnTimer(std::function<void(TTimer*)> handler);

private:
    void Tick();

    TEventLoop& loop_;
    uint64_t id_;
    mutable std::mutex mutex_;
    int interval_ = 1000;
    bool enabled_ = false;
    std::function<void(TTimer*)> onTimer_;
};
