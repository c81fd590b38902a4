/*
 * Unit tests for TServiceController driving a TService in-process, with no manager or program
 * involved. ScriptedModule installs handlers that record their name and thread, and can be told to
 * refuse, throw, or block until Release. ControllerTest builds the controller over that module
 * with a finish callback that fulfils a promise, so tests wait on its future for the exit code.
 * Controls go through Control, which returns an ScmError and reports a state; tests then poll
 * State until the expected state appears.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ServiceController.h"
#include "ServiceErrors.h"

namespace {

using namespace std::chrono_literals;

// A module whose handlers record where they ran and answer as told; a gate
// can hold a handler so that the pending state can be observed.
class ScriptedModule : public TService {
public:
    // The handlers capture this, so the module must outlive the controller that calls them.
    // OnShutdown has no ok flag, so a local one is passed and its result ignored.
    ScriptedModule() {
        Name = "Scripted";
        OnStart = [this](TService*, bool& ok) { Handle("OnStart", ok); };
        OnStop = [this](TService*, bool& ok) { Handle("OnStop", ok); };
        OnPause = [this](TService*, bool& ok) { Handle("OnPause", ok); };
        OnContinue = [this](TService*, bool& ok) { Handle("OnContinue", ok); };
        OnShutdown = [this](TService*) {
            bool ignored = true;
            Handle("OnShutdown", ignored);
        };
    }

    // Only one handler name is stored at a time. Passing "" clears it, since no handler has an
    // empty name.
    void Refuse(const std::string& handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        refuse_ = handler;
    }
    void Throw(const std::string& handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        throw_ = handler;
    }
    // The named handler blocks inside Handle until Release, or for at most 20 s.
    void Hold(const std::string& handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = handler;
    }
    // All waiters are woken; each re-checks its predicate against the cleared hold_ and proceeds.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_.clear();
        released_.notify_all();
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Returns true when every recorded handler ran on id, and also when none has run.
    bool RanOnThread(std::thread::id id) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto thread : threads_) {
            if (thread != id) return false;
        }
        return true;
    }
    // Returns a default id, which names no thread, when no handler has run yet.
    std::thread::id FirstThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.empty() ? std::thread::id{} : threads_.front();
    }

private:
    // The call and thread are recorded before any wait, so a held handler already shows in Calls.
    // The 20 s bound lets a hold that is never released end instead of hanging the test. throw_ is
    // checked before refuse_, so a handler named by both throws. ok is only ever set false;
    // otherwise the controller's own value stands.
    void Handle(const std::string& handler, bool& ok) {
        std::unique_lock<std::mutex> lock(mutex_);
        calls_.push_back(handler);
        threads_.push_back(std::this_thread::get_id());
        released_.wait_for(lock, 20s, [&] { return hold_ != handler; });
        if (throw_ == handler) throw std::runtime_error("scripted failure");
        if (refuse_ == handler) ok = false;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::string refuse_, throw_, hold_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
};

class ControllerTest : public ::testing::Test {
protected:
    // A test that failed half-way must not leave the service thread waiting.
    void TearDown() override {
        // A held handler is released first so it can return; then Shutdown is sent. Its result is
        // ignored because the service may already be stopped.
        module.Release();
        Send(ServiceControl::Shutdown);
    }
    // Start returns before the start handler finishes, as the pending test shows, hence the wait
    // for Running.
    void StartRunning() {
        controller.Start();
        ASSERT_TRUE(WaitFor(ServiceState::Running));
    }
    // Polls every 1 ms; returns false after 20 s.
    bool WaitFor(ServiceState wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (controller.State() != wanted) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    uint32_t Send(ServiceControl control) {
        ServiceState ignored;
        return controller.Control(control, ignored);
    }

    ScriptedModule module;
    std::promise<int> finished;
    // Members are built in declaration order, so module and finished exist before the controller
    // and are destroyed after it. A second call of the callback would make set_value throw
    // std::future_error.
    TServiceController controller{module, [this](int code) { finished.set_value(code); }};
};

TEST_F(ControllerTest, HandlersRunOnOneServiceThreadThroughTheWholeLife) {
    StartRunning();
    ServiceState state;
    EXPECT_EQ(controller.Control(ServiceControl::Pause, state), ScmError::Success);
    ASSERT_TRUE(WaitFor(ServiceState::Paused));
    EXPECT_EQ(controller.Control(ServiceControl::Continue, state), ScmError::Success);
    ASSERT_TRUE(WaitFor(ServiceState::Running));
    EXPECT_EQ(controller.Control(ServiceControl::Stop, state), ScmError::Success);
    ASSERT_EQ(finished.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(controller.State(), ServiceState::Stopped);
    EXPECT_EQ(module.Status(), ServiceState::Stopped);
    EXPECT_EQ(module.Calls(), (std::vector<std::string>{"OnStart", "OnPause", "OnContinue", "OnStop"}));
    // The handlers ran on a thread of the controller's, not on the test thread, and all of them on
    // that same thread.
    EXPECT_NE(module.FirstThread(), std::this_thread::get_id());
    EXPECT_TRUE(module.RanOnThread(module.FirstThread()));
}

TEST_F(ControllerTest, ThePendingStateShowsWhileTheHandlerRunsAndOtherControlsWait) {
    StartRunning();
    module.Hold("OnPause");
    ServiceState state;
    // Control returns at once with PausePending while OnPause is still held, so it does not wait
    // for the handler.
    ASSERT_EQ(controller.Control(ServiceControl::Pause, state), ScmError::Success);
    EXPECT_EQ(state, ServiceState::PausePending);
    // While a handler is pending, Stop is refused and the state is left unchanged, but Interrogate
    // still answers.
    EXPECT_EQ(controller.Control(ServiceControl::Stop, state), ScmError::ServiceCannotAcceptControl);
    EXPECT_EQ(state, ServiceState::PausePending);
    EXPECT_EQ(controller.Control(ServiceControl::Interrogate, state), ScmError::Success);
    EXPECT_EQ(state, ServiceState::PausePending);
    module.Release();
    ASSERT_TRUE(WaitFor(ServiceState::Paused));
    EXPECT_EQ(Send(ServiceControl::Stop), ScmError::Success);
    ASSERT_EQ(finished.get_future().wait_for(20s), std::future_status::ready);
}

// A refused or failing handler leaves the service where it was.
TEST_F(ControllerTest, RefusedOrFailingHandlersKeepThePreviousState) {
    struct Case {
        std::string handler;
        bool throws;
    };
    StartRunning();
    for (const Case& c : {Case{"OnPause", false}, Case{"OnPause", true}}) {
        SCOPED_TRACE(c.handler + (c.throws ? " throws" : " refuses"));
        c.throws ? module.Throw(c.handler) : module.Refuse(c.handler);
        // The control is accepted even though the handler will refuse or throw. Waiting for
        // Running after PausePending shows the handler finished and the state fell back.
        ASSERT_EQ(Send(ServiceControl::Pause), ScmError::Success);
        ASSERT_TRUE(WaitFor(ServiceState::Running));
        module.Throw("");
        module.Refuse("");
    }
    ASSERT_EQ(Send(ServiceControl::Pause), ScmError::Success);
    ASSERT_TRUE(WaitFor(ServiceState::Paused));
    for (const Case& c : {Case{"OnContinue", false}, Case{"OnStop", false}, Case{"OnStop", true}}) {
        SCOPED_TRACE(c.handler + (c.throws ? " throws" : " refuses"));
        c.throws ? module.Throw(c.handler) : module.Refuse(c.handler);
        // From Paused, a refused or throwing Continue or Stop leaves the service Paused and
        // running, and the finish callback is not called.
        ASSERT_EQ(Send(c.handler == "OnStop" ? ServiceControl::Stop : ServiceControl::Continue), ScmError::Success);
        ASSERT_TRUE(WaitFor(ServiceState::Paused));
        module.Throw("");
        module.Refuse("");
    }
    ASSERT_EQ(Send(ServiceControl::Stop), ScmError::Success);  // a stop from paused, accepted
    ASSERT_EQ(finished.get_future().wait_for(20s), std::future_status::ready);
}

TEST_F(ControllerTest, ARefusedStartStopsTheServiceWithAFailureCode) {
    module.Refuse("OnStart");
    controller.Start();
    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    // The finish callback gets exit code 1 for a refused start. A later Stop is reported as
    // ServiceNotActive.
    EXPECT_EQ(done.get(), 1);
    EXPECT_EQ(controller.State(), ServiceState::Stopped);
    EXPECT_EQ(Send(ServiceControl::Stop), ScmError::ServiceNotActive);
}

TEST_F(ControllerTest, ControlsDuringStartAreRefusedButAShutdownWaitsForTheStart) {
    module.Hold("OnStart");
    controller.Start();
    EXPECT_EQ(controller.State(), ServiceState::StartPending);
    for (auto control : {ServiceControl::Stop, ServiceControl::Pause, ServiceControl::Continue}) {
        EXPECT_EQ(Send(control), ScmError::ServiceCannotAcceptControl);
    }
    // Shutdown is accepted during StartPending and runs after OnStart returns, with exit code 0
    // and no OnStop call.
    EXPECT_EQ(Send(ServiceControl::Shutdown), ScmError::Success);
    module.Release();
    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);
    EXPECT_EQ(module.Calls(), (std::vector<std::string>{"OnStart", "OnShutdown"}));
}

TEST_F(ControllerTest, RepeatedPauseOrContinueChangesNothingAndSucceeds) {
    StartRunning();
    ServiceState state;
    // Continue while Running, and Pause while Paused, return Success with the current state and
    // call no handler, as the call list shows.
    EXPECT_EQ(controller.Control(ServiceControl::Continue, state), ScmError::Success);
    EXPECT_EQ(state, ServiceState::Running);
    ASSERT_EQ(Send(ServiceControl::Pause), ScmError::Success);
    ASSERT_TRUE(WaitFor(ServiceState::Paused));
    EXPECT_EQ(controller.Control(ServiceControl::Pause, state), ScmError::Success);
    EXPECT_EQ(state, ServiceState::Paused);
    EXPECT_EQ(module.Calls(), (std::vector<std::string>{"OnStart", "OnPause"}));
    ASSERT_EQ(Send(ServiceControl::Stop), ScmError::Success);
    ASSERT_EQ(finished.get_future().wait_for(20s), std::future_status::ready);
}

}  // namespace
