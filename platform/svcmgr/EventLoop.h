#pragma once
// The main thread's event loop: callables posted from any thread and timer
// ticks run one after another on the thread that called Run, the way the
// class library's message loop serves a program's main thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class TEventLoop {
public:
    TEventLoop() = default;
    ~TEventLoop();
    TEventLoop(const TEventLoop&) = delete;
    TEventLoop& operator=(const TEventLoop&) = delete;

    // The program's main loop; never destroyed, so threads that outlive
    // main() can still post to it safely (their posts are then dropped).
    static TEventLoop& Main();

    // Queues a callable for the loop's thread. Callables posted after the
    // loop has ended are dropped without running.
    void Post(std::function<void()> task);

    // Serves posted callables and timers until Quit; returns Quit's code.
    int Run();
    // Ends Run once the callable or tick in hand has returned; any thread.
    // A Quit before Run makes Run return at once.
    void Quit(int exitCode = 0);

    bool IsLoopThread() const;

    // The timer side used by TTimer. A timer's tick runs on the loop thread;
    // the next one is due an interval after the previous tick has returned,
    // so ticks of one timer never overlap.
    uint64_t AddTimer(std::function<void()> tick);
    void SetTimer(uint64_t id, bool enabled, std::chrono::milliseconds interval);
    // Unregisters; waits for a tick of this timer running on another thread.
    void RemoveTimer(uint64_t id);

private:
    using Clock = std::chrono::steady_clock;
    struct TimerEntry {
        std::function<void()> tick;
        bool enabled = false;
        bool ticking = false;
        std::chrono::milliseconds interval{1000};
        Clock::time_point due{};
    };
    enum class Phase { NotStarted, Running, Ended };

    bool RunOneDueTimer(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable tickDone_;
    std::deque<std::function<void()>> tasks_;
    std::map<uint64_t, TimerEntry> timers_;
    uint64_t nextTimerId_ = 1;
    Phase phase_ = Phase::NotStarted;
    bool quit_ = false;
    int exitCode_ = 0;
    std::thread::id loopThread_{};
};
