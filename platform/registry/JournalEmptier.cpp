#include "JournalEmptier.h"

#include "Hive.h"
#include "HiveError.h"

namespace {

// Commits that follow each other closely (a new job's key, then its values)
// share one emptying, and the second does not wait behind the first's
// checkpoint, which holds the write lock through its syncs.
constexpr auto kDelay = std::chrono::milliseconds(1000);
// Emptying waits this long for other programs' reads and writes, holding
// the write lock meanwhile, then gives up and tries again later.
constexpr auto kWaitForOthers = std::chrono::milliseconds(50);
constexpr int kAttempts = 5;

}  // namespace

JournalEmptier::JournalEmptier(std::string hivePath) : path_(std::move(hivePath)), thread_([this] { Run(); }) {}

JournalEmptier::~JournalEmptier() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JournalEmptier::Request() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        due_ = Clock::now() + kDelay;
        failedAttempts_ = 0;
    }
    wake_.notify_one();
}

void JournalEmptier::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!due_) {
            wake_.wait(lock);
            continue;
        }
        if (const Clock::time_point due = *due_; Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        due_.reset();
        lock.unlock();
        const bool emptied = EmptyOnce();
        lock.lock();
        // Other programs' reads kept it from emptying: a few more tries; the
        // next commit asks anew in any case.
        if (!emptied && !due_ && ++failedAttempts_ < kAttempts) due_ = Clock::now() + kDelay;
    }
}

bool JournalEmptier::EmptyOnce() const {
    try {
        // A connection of its own: the kept one belongs to the window's thread.
        const std::unique_ptr<Hive> hive = Hive::Open(path_, false);
        return hive == nullptr || hive->EmptyJournal(kWaitForOthers);
    } catch (const HiveError&) {
        // Not a usable hive (any more): there is nothing of ours to empty.
        return true;
    }
}
