#pragma once
// A private cupsd for a test binary: its own folder under /tmp, its own
// Unix socket, queues that print into folders through the test backend of
// scripts/cupsd. Starting it points this process's libcups at it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunProgram.h"

namespace testcupsd {

class PrivateCupsd {
public:
    // Null with the reason when the daemon cannot be started.
    static std::unique_ptr<PrivateCupsd> Start(std::string& whyNot);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    const std::string& Base() const { return base_; }
    std::string Socket() const { return base_ + "/cups.sock"; }

    // kind: "pdf", "ps" or "raw"; extra options go to lpadmin. Returns the
    // queue's output folder. Failures are test failures (ADD_FAILURE) and
    // give "".
    std::string AddQueue(const std::string& name, const std::string& kind,
                         const std::vector<std::string>& lpadminOptions = {});
    // Replaces the backend's orders for the queue (see scripts/cupsd).
    void Control(const std::string& name, const std::vector<std::string>& orders);
    // Runs a client program (lpadmin, cupsdisable, ...) against the daemon;
    // a failure is a test failure.
    bool Client(const std::vector<std::string>& argv);
    std::vector<std::string> OutputFiles(const std::string& queue) const;

private:
    explicit PrivateCupsd(std::string base) : base_(std::move(base)) {}
    std::string base_;
};

// The process's daemon, started at first use and stopped at the end of the
// test program. Null with the reason when it cannot be started.
PrivateCupsd* SharedCupsd(std::string& whyNot);

}  // namespace testcupsd

// Gives the shared daemon, or skips the test when there is none, unless
// CI=true, where a missing daemon is a failure.
#define QUORVEX_REQUIRE_CUPSD(var)                                          \
    std::string var##_why;                                                  \
    ::testcupsd::PrivateCupsd* var = ::testcupsd::SharedCupsd(var##_why);   \
    if (var == nullptr) {                                                   \
        if (::testcupsd::MustHaveCupsd()) FAIL() << "cupsd: " << var##_why; \
        GTEST_SKIP() << "no private cupsd: " << var##_why;                  \
    }

namespace testcupsd {
bool MustHaveCupsd();
}
