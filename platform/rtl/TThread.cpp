/*
 * Runs a derived class's Execute on a std::thread that the first Resume starts, with a
 * mutex-guarded suspend flag the body checks at its pause gates. When Execute returns, Run marks
 * the thread finished. Finish then either deletes an abandoned object on its own thread or hands
 * the termination handler to the dispatcher set by SetMainThreadDispatcher.
 */
#include "TThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace {

std::mutex gDispatcherMutex;
MainThreadDispatcher gDispatcher;

// Returns a copy, so the dispatcher is called without holding gDispatcherMutex.
MainThreadDispatcher CurrentDispatcher() {
    std::lock_guard<std::mutex> lock(gDispatcherMutex);
    return gDispatcher;
}

}  // namespace

void SetMainThreadDispatcher(MainThreadDispatcher dispatcher) {
    std::lock_guard<std::mutex> lock(gDispatcherMutex);
    gDispatcher = std::move(dispatcher);
}

TThread::TThread(bool createSuspended) {
    if (!createSuspended) Resume();
}

TThread::~TThread() {
    if (thread_.joinable()) {
        // Deletion from the thread's own handler cannot join its own thread, so the thread is
        // detached instead.
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
}

void TThread::Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first call only starts the thread; a Suspend made before it makes the body stop at its
    // first gate.
    if (!started_) {
        started_ = true;
        thread_ = std::thread([this] { Run(); });
        return;
    }
    suspended_ = false;
    resumed_.notify_all();
}

void TThread::Suspend() {
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = true;
}

bool TThread::Suspended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suspended_;
}

void TThread::Terminate() { terminated_.store(true); }

void TThread::SetLowerPriority() {
    std::lock_guard<std::mutex> lock(mutex_);
    lowerPriority_ = true;
}

void TThread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TThread::Abandon() { abandoned_.store(true); }

void TThread::CheckSuspended() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wakeups; Resume's notify_all wakes every waiter.
    resumed_.wait(lock, [this] { return !suspended_; });
}

void TThread::Sleep(int milliseconds) {
    CheckSuspended();
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    CheckSuspended();
}

void TThread::Run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read once as the body starts; a later SetLowerPriority does not change the running
        // thread.
        if (lowerPriority_) {
            // Linux priorities are per thread: a nice value above the process's.
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
        }
    }
    try {
        Execute();
    } catch (...) {
        // The body reports its own failures; nothing may escape a thread.
    }
    finished_.store(true);
    Finish();
}

void TThread::Finish() {
    if (abandoned_.load()) {
        // Given up by its owner: nobody touches this object any more.
        thread_.detach();
        delete this;
        return;
    }
    auto handler = [this] {
        // Abandoned is tested again because Abandon may run between dispatching the handler and
        // running it.
        if (!abandoned_.load() && OnTerminate) OnTerminate(this);
        if (FreeOnTerminate) delete this;
    };
    if (MainThreadDispatcher dispatcher = CurrentDispatcher()) {
        dispatcher(std::move(handler));  // the object must not be touched after this
    } else {
        handler();
    }
}
