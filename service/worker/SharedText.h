/*
 * Guards one string with a mutex so a reader on one thread never sees another thread's write half
 * done.
 */
#pragma once
// A text written by one thread and read by another, always seen whole.

#include <mutex>
#include <string>

class SharedText {
public:
    SharedText() = default;
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    // Returns a copy made under the lock, still valid after another thread sets a new text.
    std::string Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void Set(std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = std::move(text);
    }
    SharedText& operator=(std::string text) {
        Set(std::move(text));
        return *this;
    }
    bool Empty() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};
