#pragma once
// A thread object in the manner of the class library's TThread: created
// suspended or running, a terminate flag the thread body tests, a
// termination handler run on the program's main thread, optional
// self-deletion when the body has returned.
//
// Suspending: POSIX offers no safe way to stop a thread wherever it is, so a
// suspended thread stops at its next pause gate. The body passes the gate in
// every Sleep and wherever it calls CheckSuspended.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// How a finished thread's termination handler reaches the main thread. The
// service sets its event loop's post function; without one the handler runs
// on the finished thread itself.
using MainThreadDispatcher = std::function<void(std::function<void()>)>;
void SetMainThreadDispatcher(MainThreadDispatcher dispatcher);

class TThread {
public:
    explicit TThread(bool createSuspended);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread created suspended, or lets a suspended one go on.
    void Resume();
    // The thread stops at its next pause gate until Resume.
    void Suspend();
    bool Suspended() const;

    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }

    // Run at a lower scheduling priority than the program's other threads.
    void SetLowerPriority();

    // Waits until the body has returned; only for threads that do not free
    // themselves.
    void WaitFor();

    // Gives the object up: its termination handler will not run and the
    // object deletes itself on its own thread once the body returns.
    void Abandon();
    bool Abandoned() const { return abandoned_.load(); }

    bool FreeOnTerminate = false;
    std::function<void(TThread*)> OnTerminate;

protected:
    virtual void Execute() = 0;

    // Blocks while the thread is suspended.
    void CheckSuspended();
    // Sleeps, stopping at the pause gate before and after.
    void Sleep(int milliseconds);

private:
    void Run();
    void Finish();

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool started_ = false;
    bool suspended_ = false;
    bool lowerPriority_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> abandoned_{false};
};
