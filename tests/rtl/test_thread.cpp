/*
 * Tests TThread: pausing and resuming, termination, the OnTerminate handler run on the main
 * thread, self-deletion with FreeOnTerminate, and Abandon. MainQueue stands in for the main thread
 * by installing a dispatcher that queues handlers until the test runs them, and WaitUntil polls a
 * condition for about five seconds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>

#include "TThread.h"

using namespace std::chrono_literals;

namespace {

// Counts its steps; each step passes the pause gate.
class Counter : public TThread {
public:
    // destroyed, when given, is counted up by the destructor, so a test can see a FreeOnTerminate
    // thread delete itself.
    explicit Counter(std::atomic<int>& steps, std::atomic<int>* destroyed = nullptr)
        : TThread(true), steps_(steps), destroyed_(destroyed) {}
    ~Counter() override {
        if (destroyed_) destroyed_->fetch_add(1);
    }

protected:
    // Loops until Terminate is asked for, counting one step per pass with a 1 ms sleep between
    // steps.
    void Execute() override {
        while (!Terminated()) {
            steps_.fetch_add(1);
            Sleep(1);
        }
    }

private:
    std::atomic<int>& steps_;
    std::atomic<int>* destroyed_;
};

// A main-thread stand-in: handlers are queued and run when the test says so.
class MainQueue {
public:
    MainQueue() {
        // The dispatcher is called from the worker thread, so the push is made under the mutex and
        // any waiting RunOne is woken.
        SetMainThreadDispatcher([this](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(fn));
            ready_.notify_all();
        });
    }
    // Removing the dispatcher on destruction keeps later tests from queuing into a destroyed
    // object.
    ~MainQueue() { SetMainThreadDispatcher(nullptr); }
    // Runs one handler, waiting up to a few seconds for it.
    bool RunOne() {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!ready_.wait_for(lock, 5s, [this] { return !queue_.empty(); })) return false;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

// Tries 500 times 10 ms apart, about five seconds, then checks one last time.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

}  // namespace

TEST(Thread, SuspendStopsAtThePauseGateAndResumeGoesOn) {
    std::atomic<int> steps{0};
    Counter thread(steps);
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return steps.load() > 3; }));
    thread.Suspend();
    std::this_thread::sleep_for(50ms);  // let it reach the gate
    const int atPause = steps.load();
    std::this_thread::sleep_for(100ms);
    // After Suspend the thread may still finish the step it was in, hence one extra step is
    // allowed.
    EXPECT_LE(steps.load(), atPause + 1);
    thread.Resume();
    EXPECT_TRUE(WaitUntil([&] { return steps.load() > atPause + 3; }));
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
}

// The handler must run on the thread that calls RunOne, not on the worker, and the object must be
// deleted by the time RunOne returns; the promise carries the handler's thread id out.
TEST(Thread, TerminationHandlerRunsOnTheMainThreadThenTheObjectFreesItself) {
    MainQueue main;
    std::atomic<int> steps{0};
    std::atomic<int> destroyed{0};
    auto* thread = new Counter(steps, &destroyed);
    std::promise<std::thread::id> handlerThread;
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread* sender) {
        EXPECT_EQ(sender, thread);
        handlerThread.set_value(std::this_thread::get_id());
    };
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return steps.load() > 0; }));
    thread->Terminate();
    ASSERT_TRUE(main.RunOne());
    EXPECT_EQ(handlerThread.get_future().get(), std::this_thread::get_id());
    EXPECT_EQ(destroyed.load(), 1);
}

// After Abandon, Terminate neither queues OnTerminate nor needs the main queue, yet the object
// still deletes itself.
TEST(Thread, AnAbandonedThreadRunsNoHandlerAndFreesItself) {
    MainQueue main;
    std::atomic<int> steps{0};
    std::atomic<int> destroyed{0};
    std::atomic<bool> handlerRan{false};
    auto* thread = new Counter(steps, &destroyed);
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { handlerRan = true; };
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return steps.load() > 0; }));
    thread->Abandon();
    thread->Terminate();
    EXPECT_TRUE(WaitUntil([&] { return destroyed.load() == 1; }));
    EXPECT_FALSE(handlerRan.load());
}
