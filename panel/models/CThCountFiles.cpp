/*
 * Runs one background thread per ThCountFiles that repeatedly counts the non-folder entries of a
 * folder, pauses, and posts each count into a CountMailbox shared with its CountThreadList. The
 * thread captures copies of its key and folder and shared pointers to its Shared stop state and to
 * the mailbox, so it never dereferences its ThCountFiles object or the list; the object pointer
 * travels only as a token. Post writes the eventfd only on the first mail after a Take, and the
 * list's notifier turns that into mailWaiting on the window's thread.
 */
#include "models/CThCountFiles.h"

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

std::atomic<int> ThCountFiles::liveThreads_{0};

namespace {

constexpr auto kPause = std::chrono::milliseconds(200);
// Below normal, as a background count should be.
constexpr int kNiceIncrement = 5;

// The d_type is trusted when it names a directory, so "." and ".." never count. Only unknown types
// and links are resolved with fstatat relative to the open directory; flags 0 follow the link. A
// failed stat, such as a broken link, counts the entry as a file.
bool IsFolderEntry(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    // A link counts as what it points to; a broken one as a file.
    struct stat st {};
    if (fstatat(dirFd, entry.d_name, &st, 0) != 0) return false;
    return S_ISDIR(st.st_mode);
}

}  // namespace

ThCountFiles::ThCountFiles(CountThreadList& list, std::string jobKeyName, std::string sourceDir)
    : list_(list), FJobKeyName(std::move(jobKeyName)), FSourceDir(std::move(sourceDir)) {}

// RequestStop comes first so a running loop leaves its pause. A thread that has set ended is
// joined, which cannot block. One still inside Execute is detached and keeps its own Shared and
// mailbox alive.
ThCountFiles::~ThCountFiles() {
    RequestStop();
    if (!thread_.joinable()) return;
    if (Ended()) {
        thread_.join();
    } else {
        thread_.detach();  // blocked in the file system: it ends when its call returns
    }
}

// A second call while the thread exists does nothing. Everything is captured by value. this goes
// in only as a token that is put into mail and never dereferenced by the thread.
void ThCountFiles::Resume() {
    if (thread_.joinable()) return;
    ++liveThreads_;
    // The thread holds its own share of everything it touches.
    thread_ = std::thread([key = FJobKeyName, folder = FSourceDir, shared = shared_, mailbox = list_.Mailbox(),
                           token = static_cast<const ThCountFiles*>(this)] {
        Execute(key, folder, *shared, *mailbox, token);
        --liveThreads_;
        // From here on nothing can block: whoever sees the flag may join.
        shared->ended = true;
        // The end is posted after ended is set, so when the window's thread handles it, Ended() is
        // already true and Remove's destruction joins instead of detaching.
        mailbox->Post([token](CountThreadList::Mail& mail) { mail.ended.push_back(token); });
    });
}

// The flag is set under pauseMutex so it cannot land between the wait predicate's check and the
// wait itself, which would lose the notify and delay the stop by a full pause.
void ThCountFiles::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(shared_->pauseMutex);
        shared_->FStopRequested = true;
    }
    shared_->pauseWake.notify_all();
}

bool ThCountFiles::StopRequested() const { return shared_->FStopRequested.load(); }

bool ThCountFiles::Ended() const { return !thread_.joinable() || shared_->ended.load(); }

// getpriority may legitimately return -1, so errno is cleared first and checked instead of the
// result; a nice of 0 becomes 5.
void ThCountFiles::LowerOwnPriority() {
    // On Linux the nice value belongs to the thread.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), current + kNiceIncrement);
}

// A count finished after a stop request is dropped rather than posted, so a stopped job sends
// nothing more. The by-reference capture is used only while Post runs put under its mutex.
void ThCountFiles::Execute(const std::string& jobKeyName, const std::string& sourceDir, Shared& shared,
                           CountMailbox& mailbox, const ThCountFiles* token) {
    LowerOwnPriority();
    const QString key = QString::fromStdString(jobKeyName);
    while (!shared.FStopRequested) {
        const int count = CountSourceFiles(sourceDir, shared.FStopRequested);
        if (shared.FStopRequested) break;
        mailbox.Post([&](CountThreadList::Mail& mail) { mail.counts.push_back({token, key, count}); });
        std::unique_lock<std::mutex> lock(shared.pauseMutex);
        shared.pauseWake.wait_for(lock, kPause, [&shared] { return shared.FStopRequested.load(); });
    }
}

// Opening with O_DIRECTORY gives the fd that fstatat needs. fdopendir takes it over, so after that
// only closedir closes it. Stop is checked before each readdir. Example: a.txt, sub/ and a broken
// link count 2.
int ThCountFiles::CountSourceFiles(const std::string& folder, const std::atomic<bool>& stop) {
    if (stop || folder.empty()) return 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return 0;
    }
    int count = 0;
    while (!stop) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        if (!IsFolderEntry(fd, *entry)) ++count;
    }
    closedir(dir);
    return count;
}

CountMailbox::CountMailbox() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd for the file counts");
}

CountMailbox::~CountMailbox() { close(wakeFd); }

// Only the first post after a Take writes the eventfd; later posts add to the same mail. A burst
// of counts therefore wakes the window once, and the write happens outside the lock.
void CountMailbox::Post(const std::function<void(CountThreadList::Mail&)>& put) {
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        put(mail_);
        announce = !announced_;
        announced_ = true;
    }
    if (!announce) return;
    const uint64_t one = 1;
    // Only fails when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

CountThreadList::Mail CountMailbox::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    CountThreadList::Mail taken = std::move(mail_);
    mail_ = CountThreadList::Mail{};
    announced_ = false;
    return taken;
}

// The slot reads until the nonblocking read fails, leaving the counter at 0 so the notifier stops
// firing. The mail stays in the mailbox until TakeMail.
CountThreadList::CountThreadList(QObject* parent) : QObject(parent), mailbox_(std::make_shared<CountMailbox>()) {
    wakeNotifier_ = new QSocketNotifier(static_cast<qintptr>(mailbox_->wakeFd), QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
        uint64_t wakes = 0;
        while (read(mailbox_->wakeFd, &wakes, sizeof wakes) == static_cast<ssize_t>(sizeof wakes)) {
        }
        emit mailWaiting();
    });
}

// The threads are moved out under the lock so no lock is held while polling every 5 ms, for up to
// kEndWait. Clearing then joins the ended threads and detaches the rest. The notifier is deleted
// before the members, mailbox_ included, are released.
CountThreadList::~CountThreadList() {
    StopAll();
    std::vector<std::unique_ptr<ThCountFiles>> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    // Threads end within one pass; one blocked in the file system does not,
    // and is let go once the wait is over.
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    const auto allEnded = [&threads] {
        for (const auto& thread : threads) {
            if (!thread->Ended()) return false;
        }
        return true;
    };
    while (!allEnded() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    threads.clear();
    delete wakeNotifier_;
}

ThCountFiles* CountThreadList::Add(std::unique_ptr<ThCountFiles> thread) {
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
        if (thread->JobKeyName() == jobKeyName) thread->RequestStop();
    }
}

void CountThreadList::StopAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& thread : threads_) thread->RequestStop();
}

// The object is moved out under the lock and destroyed only when removed leaves scope, after the
// unlock. An unknown pointer leaves removed empty.
void CountThreadList::Remove(const ThCountFiles* thread) {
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
        if (known.get() == thread) return !thread->StopRequested();
    }
    return false;
}

CountThreadList::Mail CountThreadList::TakeMail() { return mailbox_->Take(); }
