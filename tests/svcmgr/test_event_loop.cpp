#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "EventLoop.h"
#include "Timer.h"

namespace {

using namespace std::chrono_literals;

// Runs a loop on its own thread, standing in for a program's main thread.
class LoopThread {
public:
    LoopThread() : thread_([this] { exitCode_ = loop.Run(); }) {
        std::atomic<bool> started{false};
        loop.Post([&] { started = true; });
        while (!started) std::this_thread::sleep_for(1ms);
    }
    ~LoopThread() { Stop(); }
    int Stop() {
        loop.Quit(7);
        if (thread_.joinable()) thread_.join();
        return exitCode_;
    }
    // Returns once everything posted before has run.
    void Drain() {
        std::atomic<bool> done{false};
        loop.Post([&] { done = true; });
        while (!done) std::this_thread::sleep_for(1ms);
    }
    std::thread::id Id() const { return thread_.get_id(); }

    TEventLoop loop;

private:
    int exitCode_ = 0;
    std::thread thread_;
};

template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(EventLoop, PostsFromManyThreadsRunOnTheLoopThreadInTheirOrder) {
    LoopThread main;
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 500;
    std::vector<std::vector<int>> seen(kPosters);  // touched only on the loop thread
    std::atomic<int> offLoop{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerPoster; ++i) {
                main.loop.Post([&, p, i] {
                    if (std::this_thread::get_id() != main.Id()) ++offLoop;
                    seen[p].push_back(i);
                });
            }
        });
    }
    for (auto& poster : posters) poster.join();
    main.Drain();
    EXPECT_EQ(offLoop, 0);
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kPerPoster));
        for (int i = 0; i < kPerPoster; ++i) ASSERT_EQ(seen[p][i], i);
    }
    EXPECT_EQ(main.Stop(), 7);
}

TEST(EventLoop, PostsAfterTheLoopEndedAreDroppedNotRun) {
    TEventLoop loop;
    std::atomic<int> ran{0};
    loop.Post([&] { ++ran; });  // before Run: kept
    loop.Post([&] { loop.Quit(); });
    loop.Run();
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    loop.Post([&, token] { ++ran; });
    token.reset();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(watch.expired()) << "a dropped callable must be destroyed, not kept";
}

// A service thread may finish before the main thread has entered the loop.
TEST(EventLoop, AQuitBeforeRunStillEndsTheLoop) {
    TEventLoop loop;
    std::thread([&] { loop.Quit(3); }).join();
    EXPECT_EQ(loop.Run(), 3);
}

TEST(Timer, TicksOnTheLoopThreadAndStopsOnceDisabledFromAnotherThread) {
    LoopThread main;
    TTimer timer(main.loop);
    std::atomic<int> ticks{0};
    std::atomic<int> offLoop{0};
    timer.SetInterval(1);
    timer.SetOnTimer([&](TTimer* sender) {
        if (sender != &timer || std::this_thread::get_id() != main.Id()) ++offLoop;
        ++ticks;
    });
    EXPECT_FALSE(timer.Enabled());
    std::thread([&] { timer.SetEnabled(true); }).join();
    ASSERT_TRUE(Eventually([&] { return ticks >= 5; }));
    std::thread([&] { timer.SetEnabled(false); }).join();
    const int afterDisable = ticks;
    main.Drain();
    main.Drain();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks, afterDisable);
    EXPECT_EQ(offLoop, 0);
}

TEST(Timer, TicksNeverOverlapWhileOtherThreadsToggleAndRetimeIt) {
    LoopThread main;
    TTimer first(main.loop);
    TTimer second(main.loop);
    std::atomic<int> inside{0};
    std::atomic<int> worst{0};
    std::atomic<int> ticks{0};
    auto body = [&](TTimer*) {
        const int now = ++inside;
        int seen = worst;
        while (now > seen && !worst.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);  // longer than the interval
        --inside;
        ++ticks;
    };
    for (TTimer* timer : {&first, &second}) {
        timer->SetInterval(1);
        timer->SetOnTimer(body);
        timer->SetEnabled(true);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> togglers;
    for (int t = 0; t < 3; ++t) {
        togglers.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                TTimer& timer = (i + t) % 2 ? first : second;
                timer.SetEnabled(i % 3 != 0);
                timer.SetInterval(1 + i % 3);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ASSERT_TRUE(Eventually([&] { return ticks >= 40; }));
    stop = true;
    for (auto& toggler : togglers) toggler.join();
    EXPECT_EQ(worst, 1);
}

TEST(Timer, MayBeDestroyedInsideItsOwnTickOrFromAnotherThreadWhileTicking) {
    LoopThread main;
    auto selfDestroying = std::make_unique<TTimer>(main.loop);
    std::atomic<int> selfTicks{0};
    selfDestroying->SetInterval(1);
    selfDestroying->SetOnTimer([&](TTimer*) {
        ++selfTicks;
        selfDestroying.reset();
    });
    selfDestroying->SetEnabled(true);

    auto busy = std::make_unique<TTimer>(main.loop);
    std::atomic<bool> inTick{false};
    std::atomic<bool> tickEnded{false};
    busy->SetInterval(1);
    busy->SetOnTimer([&](TTimer*) {
        inTick = true;
        std::this_thread::sleep_for(30ms);
        tickEnded = true;
    });
    busy->SetEnabled(true);
    ASSERT_TRUE(Eventually([&] { return inTick.load(); }));
    busy.reset();  // waits for the tick in hand
    EXPECT_TRUE(tickEnded);

    main.Drain();
    EXPECT_EQ(selfTicks, 1);
}

}  // namespace
