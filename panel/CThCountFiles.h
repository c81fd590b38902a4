#pragma once
// ThCountFiles: one background thread per job row that counts the entries of
// the job's source folder over and over (one pass, then 200 ms pause) and
// hands each count to the window's thread. It never touches the grid: the
// count travels as (job key name, count) through its CountThreadList, and
// the window's thread finds the row by the key name.
//
// How a count crosses: the counting thread puts it into the list's mail
// under the list's mutex and, when the mail was empty, writes to an eventfd.
// A socket notifier on that eventfd wakes the window's event loop, which
// emits mailWaiting on the window's thread; the window takes the mail.
// No Qt object is touched from a counting thread: Qt's own cross-thread
// event queue synchronises with locks ThreadSanitizer cannot see, so every
// hand-over here goes through std::mutex instead.
//
// CountThreadList (the window's FCountThreads) owns the threads. A thread is
// stopped by StopJob/StopAll; it then ends within one pass (a listing in
// progress stops early), reports its end through the list, and the window's
// thread removes and joins it in CountThreadTerminated. Destroying the list
// stops and joins every thread still in it, so nothing outlives the list.

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CountThreadList;

class ThCountFiles {
public:
    ThCountFiles(CountThreadList& list, std::string jobKeyName, std::string sourceDir);
    ~ThCountFiles();  // joins the thread; call RequestStop first
    ThCountFiles(const ThCountFiles&) = delete;
    ThCountFiles& operator=(const ThCountFiles&) = delete;

    // Kept for the job's sake; the count depends on neither.
    std::string FJobType;
    std::string FFileFilter;
    int FGridRow = -1;  // the row at creation; the row is found by FJobKeyName

    const std::string& JobKeyName() const { return FJobKeyName; }
    // Starts the counting loop (the thread is created suspended).
    void Resume();
    // FStopRequested and Terminate in one: wakes the pause and ends the loop.
    void RequestStop();
    bool StopRequested() const { return FStopRequested.load(); }

    // The entries of `folder` that are not folders, hidden ones included; no
    // subfolder is entered. 0 for a folder that cannot be listed. Gives up
    // (with the count so far) once `stop` is set.
    static int CountSourceFiles(const std::string& folder, const std::atomic<bool>& stop);

    // Threads alive in this process, for the tests.
    static int LiveThreads() { return liveThreads_.load(); }

private:
    void Execute();
    void LowerOwnPriority();

    CountThreadList& list_;
    const std::string FJobKeyName;
    const std::string FSourceDir;
    std::atomic<bool> FStopRequested{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
    std::thread thread_;
    static std::atomic<int> liveThreads_;
};

class CountThreadList : public QObject {
    Q_OBJECT
public:
    struct FileCount {
        ThCountFiles* from;
        QString jobKeyName;
        int count;
    };
    struct Mail {
        std::vector<FileCount> counts;  // oldest first
        std::vector<ThCountFiles*> ended;
    };

    explicit CountThreadList(QObject* parent = nullptr);
    ~CountThreadList() override;

    // Takes the thread, starts it.
    ThCountFiles* Add(std::unique_ptr<ThCountFiles> thread);
    // Asks the threads of one job (or all) to end; nobody waits for them.
    void StopJob(const std::string& jobKeyName);
    void StopAll();
    // Removes an ended thread and frees it; a thread not in the list is ignored.
    void Remove(ThCountFiles* thread);
    int Count() const;
    // False once the thread was asked to stop or has left the list: a count
    // it sent before then belongs to a row that may be gone, or to a new
    // job that took over its key name.
    bool StillCounting(const ThCountFiles* thread) const;

    // What the threads handed in since the last call (window's thread).
    Mail TakeMail();

    // Counting threads only.
    void PostCount(ThCountFiles* from, const std::string& jobKeyName, int count);
    void PostEnded(ThCountFiles* thread);

signals:
    // Emitted on the list's (the window's) thread when mail waits.
    void mailWaiting();

private:
    void Post(std::function<void(Mail&)> put);
    void Wake();

    int wakeFd_ = -1;
    QSocketNotifier* wakeNotifier_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ThCountFiles>> threads_;
    Mail mail_;
    bool mailAnnounced_ = false;
};
