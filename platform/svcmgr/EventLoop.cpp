/*
 * Serves a queue of posted callables and a map of timers on whichever thread calls Run, under one
 * mutex and a condition variable that Post, Quit and SetTimer notify. Callables and ticks always
 * run with the mutex released, so they may post, quit or change timers themselves. Posted
 * callables go before timers, and only one due timer runs between checks of the queue. The phase
 * field lets Post drop work after Run ends and lets RemoveTimer tell whether it is called from
 * inside a tick.
 */
#include "EventLoop.h"

#include <algorithm>
#include <cstdio>
#include <exception>

TEventLoop::~TEventLoop() = default;

TEventLoop& TEventLoop::Main() {
    // Allocated and never deleted, so no static destructor runs for it at exit.
    static TEventLoop* loop = new TEventLoop();
    return *loop;
}

void TEventLoop::Post(std::function<void()> task) {
    std::function<void()> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ == Phase::Ended) {
            // Destroyed outside the lock: a callable's captures may post again.
            dropped = std::move(task);
        } else {
            tasks_.push_back(std::move(task));
            wake_.notify_all();
            return;
        }
    }
}

void TEventLoop::Quit(int exitCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    exitCode_ = exitCode;
    wake_.notify_all();
}

bool TEventLoop::IsLoopThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return phase_ == Phase::Running && loopThread_ == std::this_thread::get_id();
}

namespace {
void RunGuarded(const std::function<void()>& task) {
    try {
        // An exception from one callable is printed to stderr and the loop goes on.
        task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "event loop: uncaught exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "event loop: uncaught exception\n");
    }
}
}  // namespace

int TEventLoop::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A Quit that came before Run (a service that refused to start at once)
    // still counts; only a loop run again after it ended starts afresh.
    if (phase_ == Phase::Ended) quit_ = false;
    phase_ = Phase::Running;
    loopThread_ = std::this_thread::get_id();
    while (!quit_) {
        if (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            RunGuarded(task);
            // Destroys the callable's captures before the lock is retaken, in case their
            // destructors call back into the loop.
            task = nullptr;
            lock.lock();
            continue;
        }
        // Reached only when the queue is empty, so a due timer waits behind all queued callables.
        if (RunOneDueTimer(lock)) continue;

        auto nextDue = Clock::time_point::max();
        for (const auto& [id, timer] : timers_) {
            // A timer whose tick is in hand is left out; its next due time is set when the tick
            // returns.
            if (timer.enabled && !timer.ticking) nextDue = std::min(nextDue, timer.due);
        }
        if (nextDue == Clock::time_point::max()) {
            // With no enabled timer this waits only for a notify; spurious wakes just go around
            // the loop.
            wake_.wait(lock);
        } else {
            wake_.wait_until(lock, nextDue);
        }
    }
    phase_ = Phase::Ended;
    loopThread_ = {};
    // Leftover callables are destroyed outside the lock after the phase is Ended, so anything
    // their destructors post is dropped.
    auto leftOver = std::move(tasks_);
    tasks_.clear();
    lock.unlock();
    leftOver.clear();
    lock.lock();
    return exitCode_;
}

bool TEventLoop::RunOneDueTimer(std::unique_lock<std::mutex>& lock) {
    const auto now = Clock::now();
    for (auto& [id, timer] : timers_) {
        // The map is ordered by id, so when several timers are due the oldest one runs first.
        if (!timer.enabled || timer.ticking || timer.due > now) continue;
        timer.ticking = true;
        const uint64_t tickingId = id;
        // The tick is copied so that RemoveTimer, called from inside the tick, can erase the entry
        // while the copy runs.
        auto tick = timer.tick;
        lock.unlock();
        RunGuarded(tick);
        tick = nullptr;
        lock.lock();
        // Looked up again because the tick may have removed its own timer.
        auto it = timers_.find(tickingId);
        if (it != timers_.end()) {
            it->second.ticking = false;
            // The due time is measured from when the tick returned: with a 500 ms interval and a
            // 200 ms tick, ticks start 700 ms apart.
            it->second.due = Clock::now() + it->second.interval;
        }
        // Wakes RemoveTimer calls on other threads that wait for this tick.
        tickDone_.notify_all();
        return true;
    }
    return false;
}

uint64_t TEventLoop::AddTimer(std::function<void()> tick) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = nextTimerId_++;
    // New timers start disabled with a 1000 ms interval; ids start at 1 and are not reused.
    timers_[id].tick = std::move(tick);
    return id;
}

void TEventLoop::SetTimer(uint64_t id, bool enabled, std::chrono::milliseconds interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    TimerEntry& timer = it->second;
    // Calling again with the same interval on an enabled timer keeps the schedule, so SetTimer(id,
    // true, 500ms) twice does not push the first tick back. A changed interval starts a full new
    // one from now.
    const bool restart = enabled && (!timer.enabled || timer.interval != interval);
    timer.enabled = enabled;
    timer.interval = interval;
    if (restart) timer.due = Clock::now() + interval;
    // Wakes the loop so it recomputes the next due time.
    wake_.notify_all();
}

void TEventLoop::RemoveTimer(uint64_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool onLoopThread = phase_ == Phase::Running && loopThread_ == std::this_thread::get_id();
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // Disabled first so the loop starts no new tick while this waits.
    it->second.enabled = false;
    // Inside a tick on the loop thread the wait would never end, since the tick being waited on is
    // the caller.
    if (!onLoopThread) {
        // The tick in hand still uses the timer object; bounded by the tick itself.
        tickDone_.wait(lock, [&] {
            auto found = timers_.find(id);
            return found == timers_.end() || !found->second.ticking;
        });
    }
    auto tick = std::move(timers_[id].tick);
    timers_.erase(id);
    // Unlocking by hand makes the moved tick's captures die outside the lock when the function
    // returns.
    lock.unlock();
}
