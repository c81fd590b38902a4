#pragma once
// The one failure type of the job database layer. Every failed statement,
// lock timeout, missing file or damaged page ends here, so callers can keep a
// single catch around their retry loops.

#include <stdexcept>
#include <string>

class EABSError : public std::runtime_error {
public:
    // `code` is SQLite's extended result code, or 0 when the failure was
    // found by this layer itself (closed query, unknown column, bad number).
    EABSError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}

    int Code() const { return code_; }
    // True when another connection held the lock longer than the busy timeout.
    bool IsBusy() const { return (code_ & 0xff) == 5 /*SQLITE_BUSY*/ || (code_ & 0xff) == 6 /*SQLITE_LOCKED*/; }

private:
    int code_;
};
