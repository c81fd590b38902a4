#pragma once

#include <stdexcept>
#include <string>

// A failure of the hive file itself (cannot be opened, not a hive, damaged,
// locked too long). `busy` marks a lock held by another process, which the
// transaction runner retries until its time budget is spent.
class HiveError : public std::runtime_error {
public:
    HiveError(const std::string& text, bool busy = false) : std::runtime_error(text), busy_(busy) {}
    bool Busy() const { return busy_; }

private:
    bool busy_;
};
