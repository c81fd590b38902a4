#pragma once
// Collects what the settings store reports while it lives (in place of its
// message boxes or standard error); reports from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "Tregistrydatas2.h"

namespace testsupport {

class StoreReports {
public:
    StoreReports() {
        TRegistryDatas2::SetErrorReporter([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(text);
        });
    }
    ~StoreReports() { TRegistryDatas2::SetErrorReporter(nullptr); }
    StoreReports(const StoreReports&) = delete;
    StoreReports& operator=(const StoreReports&) = delete;

    std::vector<std::string> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> reports_;
};

}  // namespace testsupport
