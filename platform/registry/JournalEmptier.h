#pragma once
// Empties a hive's write-ahead journal on a thread of its own, a moment after
// the last commit that asked for it.
//
// An emptied journal is what keeps a hive replaced or removed while a
// program runs sound: SQLite pairs a database with the journal beside it by
// name only, so a journal still holding transactions would be read into a
// file made anew at the path. The window's thread never waits for it: the
// checkpoint's own syncs happen here.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class JournalEmptier {
public:
    explicit JournalEmptier(std::string hivePath);
    // Ends the thread; a request not yet due is dropped, as the last
    // connection's close empties the journal anyway.
    ~JournalEmptier();
    JournalEmptier(const JournalEmptier&) = delete;
    JournalEmptier& operator=(const JournalEmptier&) = delete;

    // Asks for the journal to be emptied a moment from now (a later request
    // moves the moment on). Never waits.
    void Request();

private:
    using Clock = std::chrono::steady_clock;
    void Run();
    bool EmptyOnce() const;

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Clock::time_point> due_;
    int failedAttempts_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is set up
};
