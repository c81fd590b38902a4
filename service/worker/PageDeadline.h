#pragma once
// When the page in print must be done: set by the worker before each page,
// cleared when the page or the file ends, and read by the scheduler's
// watchdog on the main thread. Kept on the monotonic clock, so setting the
// system clock neither ends a run early nor keeps a stuck one alive.

#include <atomic>
#include <chrono>

class PageDeadline {
public:
    using Clock = std::chrono::steady_clock;

    void SetAt(Clock::time_point deadline) { ticks_.store(deadline.time_since_epoch().count()); }
    void SetIn(std::chrono::seconds span) { SetAt(Clock::now() + span); }
    void Clear() { ticks_.store(kNone); }
    bool IsSet() const { return ticks_.load() != kNone; }
    // Whether a deadline is set and lies before `now`.
    bool PassedAt(Clock::time_point now) const {
        const Clock::rep ticks = ticks_.load();
        return ticks != kNone && Clock::time_point(Clock::duration(ticks)) < now;
    }

private:
    static constexpr Clock::rep kNone = 0;
    std::atomic<Clock::rep> ticks_{kNone};
};
