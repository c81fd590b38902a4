#pragma once
// ThCountFiles: one background thread per job row that counts the entries of
// the job's source folder over and over (one pass, then 200 ms pause) and
// hands each count to the window's thread. It never touches the grid: the
// count travels as (job key name, count) through its CountThreadList, and
// the window's thread finds the row by the key name.
//
// How a count crosses: the counting thread puts it into the mailbox it
// shares with the list (CountMailbox, under its mutex) and, when the mail
// was empty, writes to the mailbox's eventfd.
// A socket notifier on that eventfd wakes the window's event loop, which
// emits mailWaiting on the window's thread; the window takes the mail.
// No Qt object is touched from a counting thread: Qt's own cross-thread
// event queue synchronises with locks ThreadSanitizer cannot see, so every
// hand-over here goes through std::mutex instead.
//
// CountThreadList (the window's FCountThreads) owns the threads. A thread is
// stopped by StopJob/StopAll; it then ends within one pass (a listing in
// progress stops early), reports its end through the list, and the window's
// thread removes and joins it in CountThreadTerminated. A thread owns what
// it touches (its job, its stop flag, the mailbox it shares with the list),
// never the list or its ThCountFiles object: a listing blocked in the file
// system (a network folder whose server is gone) may never return, so
// destroying the list joins the threads that end in time and lets the
// blocked ones go; they end on their own whenever their call returns.

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CountThreadList;
struct CountMailbox;

class ThCountFiles {
public:
    ThCountFiles(CountThreadList& list, std::string jobKeyName, std::string sourceDir);
    // Joins a thread that has ended; lets a blocked one go.
    ~ThCountFiles();
    ThCountFiles(const ThCountFiles&) = delete;
    ThCountFiles& operator=(const ThCountFiles&) = delete;

    // Kept for the job's sake; the count depends on neither.
    std::string FJobType;
    std::string FFileFilter;
    int FGridRow = -1;  // the row at creation; the row is found by FJobKeyName

    const std::string& JobKeyName() const { return FJobKeyName; }
    const std::string& SourceDir() const { return FSourceDir; }
    // Starts the counting loop (the thread is created suspended).
    void Resume();
    // FStopRequested and Terminate in one: wakes the pause and ends the loop.
    void RequestStop();
    bool StopRequested() const;
    // True once the thread's loop has returned (or it never started).
    bool Ended() const;

    // The entries of `folder` that are not folders, hidden ones included; no
    // subfolder is entered. 0 for a folder that cannot be listed. Gives up
    // (with the count so far) once `stop` is set.
    static int CountSourceFiles(const std::string& folder, const std::atomic<bool>& stop);

    // Threads alive in this process, for the tests.
    static int LiveThreads() { return liveThreads_.load(); }

private:
    // What the thread itself owns (with this object, while it lives).
    struct Shared {
        std::atomic<bool> FStopRequested{false};
        std::atomic<bool> ended{false};
        std::mutex pauseMutex;
        std::condition_variable pauseWake;
    };
    static void Execute(const std::string& jobKeyName, const std::string& sourceDir, Shared& shared,
                        CountMailbox& mailbox, const ThCountFiles* token);
    static void LowerOwnPriority();

    CountThreadList& list_;
    const std::string FJobKeyName;
    const std::string FSourceDir;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
    static std::atomic<int> liveThreads_;
};

class CountThreadList : public QObject {
    Q_OBJECT
public:
    // `from` names the thread that sent it; it is compared, never followed.
    struct FileCount {
        const ThCountFiles* from;
        QString jobKeyName;
        int count;
    };
    struct Mail {
        std::vector<FileCount> counts;  // oldest first
        std::vector<const ThCountFiles*> ended;
    };

    explicit CountThreadList(QObject* parent = nullptr);
    ~CountThreadList() override;

    // Takes the thread, starts it.
    ThCountFiles* Add(std::unique_ptr<ThCountFiles> thread);
    // Asks the threads of one job (or all) to end; nobody waits for them.
    void StopJob(const std::string& jobKeyName);
    void StopAll();
    // Removes an ended thread and frees it; a thread not in the list is ignored.
    void Remove(const ThCountFiles* thread);
    int Count() const;
    // False once the thread was asked to stop or has left the list: a count
    // it sent before then belongs to a row that may be gone, or to a new
    // job that took over its key name.
    bool StillCounting(const ThCountFiles* thread) const;

    // What the threads handed in since the last call (window's thread).
    Mail TakeMail();

    // The mailbox a new thread shares with the list.
    std::shared_ptr<CountMailbox> Mailbox() const { return mailbox_; }

    // How long the list's end waits for its threads before it lets the
    // ones still blocked go.
    static constexpr std::chrono::milliseconds kEndWait{1000};

signals:
    // Emitted on the list's (the window's) thread when mail waits.
    void mailWaiting();

private:
    std::shared_ptr<CountMailbox> mailbox_;
    QSocketNotifier* wakeNotifier_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ThCountFiles>> threads_;
};

// Where the counting threads put their counts and ends: shared by the list
// and its threads, so a thread let go still has somewhere to post.
struct CountMailbox {
    CountMailbox();
    ~CountMailbox();
    CountMailbox(const CountMailbox&) = delete;
    CountMailbox& operator=(const CountMailbox&) = delete;

    void Post(const std::function<void(CountThreadList::Mail&)>& put);
    CountThreadList::Mail Take();

    const int wakeFd;  // readable while mail waits

private:
    std::mutex mutex_;
    CountThreadList::Mail mail_;
    bool announced_ = false;
};
