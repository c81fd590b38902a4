/*
 * Runs one background counting loop per job and hands the results to the window's thread through a
 * mailbox guarded by a mutex. Each ThCountFiles thread lowers its own priority, counts the entries
 * of its source folder that are not folders, posts the count to its CountThreadList, then pauses
 * on a condition variable that RequestStop cuts short. Post fills the shared Mail under the list's
 * mutex and writes the eventfd only for the first post since the last TakeMail; the notifier
 * drains that eventfd and emits mailWaiting. A thread's last post is its end, after which the
 * window's thread calls Remove to free and join it.
 */
#include "CThCountFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>

// Raised before the thread exists and lowered only after its end is posted, so a nonzero value
// also covers a thread that has left its loop but not yet returned.
std::atomic<int> ThCountFiles::liveThreads_{0};

namespace {

// How long Execute waits between two passes, unless a stop request wakes it earlier.
constexpr auto kPause = std::chrono::milliseconds(200);
// Below normal, as a background count should be.
constexpr int kNiceIncrement = 5;

// True for a folder. Only unknown or link entries cost an fstatat, made relative to the listed
// folder's descriptor so the entry name needs no path.
bool IsFolderEntry(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    // Any other known type, such as a regular file or a FIFO, is not a folder and needs no system
    // call.
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    // A link counts as what it points to; a broken one as a file.
    struct stat st {};
    if (fstatat(dirFd, entry.d_name, &st, 0) != 0) return false;
    return S_ISDIR(st.st_mode);
}

}  // namespace

ThCountFiles::ThCountFiles(CountThreadList& list, std::string jobKeyName, std::string sourceDir)
    : list_(list), FJobKeyName(std::move(jobKeyName)), FSourceDir(std::move(sourceDir)) {}

ThCountFiles::~ThCountFiles() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

// A second call does nothing while the thread is joinable. The counter goes up before the thread
// starts, so LiveThreads never misses a thread that has not yet reached Execute.
void ThCountFiles::Resume() {
    if (thread_.joinable()) return;
    ++liveThreads_;
    thread_ = std::thread([this] {
        Execute();
        // Posted only after Execute returns, so the window removes and joins only a thread whose
        // loop is done.
        list_.PostEnded(this);
        --liveThreads_;
    });
}

// The flag is set under pauseMutex_ so that Execute cannot test the predicate, miss the change and
// then sleep through the notification.
void ThCountFiles::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(pauseMutex_);
        FStopRequested = true;
    }
    pauseWake_.notify_all();
}

void ThCountFiles::LowerOwnPriority() {
    // On Linux the nice value belongs to the thread.
    errno = 0;
    // getpriority can return -1 as a real value, so errno is cleared first to tell a failure
    // apart; on failure the priority stays as it is.
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // Example: a thread at nice 0 moves to 5; the kernel caps any result at 19.
    if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), current + kNiceIncrement);
}

void ThCountFiles::Execute() {
    LowerOwnPriority();
    while (!FStopRequested) {
        const int count = CountSourceFiles(FSourceDir, FStopRequested);
        // Checked again after counting, so a pass cut short by a stop posts no partial count.
        if (FStopRequested) break;
        list_.PostCount(this, FJobKeyName, count);
        std::unique_lock<std::mutex> lock(pauseMutex_);
        // With the predicate, a spurious wake-up does not end the pause early, and a stop set
        // before the wait began returns at once.
        pauseWake_.wait_for(lock, kPause, [this] { return FStopRequested.load(); });
    }
}

int ThCountFiles::CountSourceFiles(const std::string& folder, const std::atomic<bool>& stop) {
    if (stop || folder.empty()) return 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // On success fdopendir takes over fd, so closedir closes it later; only when fdopendir fails
    // does fd need its own close.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return 0;
    }
    int count = 0;
    // stop is read before every entry, so a stop during a long listing returns the partial count
    // at once.
    while (!stop) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        // The "." and ".." entries are folders, so they never add to the count.
        if (!IsFolderEntry(fd, *entry)) ++count;
    }
    closedir(dir);
    return count;
}

CountThreadList::CountThreadList(QObject* parent) : QObject(parent) {
    // Non-blocking, so the drain loop below ends once the counter is empty instead of blocking the
    // window's thread.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd for the file counts");
    wakeNotifier_ = new QSocketNotifier(static_cast<qintptr>(wakeFd_), QSocketNotifier::Read, this);
    // One read returns and resets the whole eventfd counter, however many writes came in; the next
    // read fails, which ends the loop, and mailWaiting is emitted once for the batch.
    connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
        uint64_t wakes = 0;
        while (read(wakeFd_, &wakes, sizeof wakes) == static_cast<ssize_t>(sizeof wakes)) {
        }
        emit mailWaiting();
    });
}

CountThreadList::~CountThreadList() {
    // Stopping first lets each thread leave its pause at once, so the joins below wait at most for
    // one pass.
    StopAll();
    std::vector<std::unique_ptr<ThCountFiles>> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    threads.clear();  // joins each; a thread posting its end takes mutex_, so not held here
    // The notifier is deleted before its descriptor is closed, so it never watches a closed fd.
    delete wakeNotifier_;
    close(wakeFd_);
}

ThCountFiles* CountThreadList::Add(std::unique_ptr<ThCountFiles> thread) {
    // The thread is stored before it starts, so even a thread that ends at once is in threads_
    // when its end reaches the window and Remove looks for it.
    ThCountFiles* added = thread.get();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.push_back(std::move(thread));
    }
    added->Resume();
    return added;
}

void CountThreadList::StopJob(const std::string& jobKeyName) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& thread : threads_) {
        // Every thread with that key name is asked to stop, more than one if several were added
        // for the job.
        if (thread->JobKeyName() == jobKeyName) thread->RequestStop();
    }
}

void CountThreadList::StopAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& thread : threads_) thread->RequestStop();
}

void CountThreadList::Remove(ThCountFiles* thread) {
    // A pointer that is not in the list leaves removed empty, so nothing is freed.
    std::unique_ptr<ThCountFiles> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end(); ++it) {
            if (it->get() == thread) {
                removed = std::move(*it);
                threads_.erase(it);
                break;
            }
        }
    }
    // Joined outside the lock: the thread has posted its end and returns at once.
}

int CountThreadList::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(threads_.size());
}

bool CountThreadList::StillCounting(const ThCountFiles* thread) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& known : threads_) {
        // The pointer is only compared until it is found in the list, so a thread already removed
        // and freed is never dereferenced.
        if (known.get() == thread) return !thread->StopRequested();
    }
    return false;
}

CountThreadList::Mail CountThreadList::TakeMail() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving out and then resetting leaves an empty Mail; clearing mailAnnounced_ under the same
    // lock makes the next Post write the eventfd again.
    Mail taken = std::move(mail_);
    mail_ = Mail{};
    mailAnnounced_ = false;
    return taken;
}

// put runs while mutex_ is held, so it must not call back into the list. Wake runs after the lock
// is dropped, and once per batch: later posts before TakeMail only add to the mail.
void CountThreadList::Post(std::function<void(Mail&)> put) {
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        put(mail_);
        announce = !mailAnnounced_;
        mailAnnounced_ = true;
    }
    if (announce) Wake();
}

void CountThreadList::Wake() {
    const uint64_t one = 1;
    // Only fails when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void CountThreadList::PostCount(ThCountFiles* from, const std::string& jobKeyName, int count) {
    // Capturing by reference is enough because Post runs the lambda before it returns.
    Post([&](Mail& mail) { mail.counts.push_back({from, QString::fromStdString(jobKeyName), count}); });
}

void CountThreadList::PostEnded(ThCountFiles* thread) {
    // The pointer only names the thread; the window passes it to Remove to free it.
    Post([thread](Mail& mail) { mail.ended.push_back(thread); });
}
