#pragma once
// The service module with its scheduler driven by hand: the test thread plays
// the main thread, running the ticks and the workers' termination handlers.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "CThPrintFile22.h"
#include "ServiceTestFixture.h"
#include "TThread.h"

namespace servicetest {

class SchedulerFixture : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        SetMainThreadDispatcher([this](std::function<void()> task) {
            std::lock_guard<std::mutex> lock(queueMutex_);
            queue_.push_back(std::move(task));
        });
    }
    void TearDown() override {
        // Let every run end and its handler run before the module goes.
        WaitForIdle();
        SetMainThreadDispatcher(nullptr);
        ServiceFixture::TearDown();
    }

    // Runs the termination handlers queued so far on this thread.
    void Pump() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(queueMutex_);
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    // Until some worker's termination handler waits to be pumped.
    bool WaitForQueuedHandler() {
        return testsupport::WaitUntil([this] {
            std::lock_guard<std::mutex> lock(queueMutex_);
            return !queue_.empty();
        });
    }

    size_t RunningWorkers() {
        std::lock_guard<std::mutex> lock(WorkerList().Lock);
        return WorkerList().Items.size();
    }

    // Until no worker runs (handlers pumped), or a generous bound.
    bool WaitForIdle(std::chrono::seconds bound = std::chrono::seconds(60)) {
        if (!module) return true;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            if (RunningWorkers() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Tick() { Module().TimerLauf2Timer(); }

    // A move job between two new folders of the test folder.
    void AddMoveJob(const std::string& key, const std::string& name, std::map<std::string, std::string> extra = {}) {
        const std::string in = dir / ("in" + key);
        const std::string out = dir / ("out" + key);
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        std::map<std::string, std::string> values = {
            {"NAME", name},           {"TYP", "1"},
            {"ACTIVE", "YES"},        {"INTERVALART", "0"},
            {"INTERVAL", "15"},       {"IMGDIR", in},
            {"PRINTEDDIR", out},      {"FILEFILTER", "ALL Files (*.*)"},
            {"LOGFILEACTIVE", "YES"}, {"LOGFILE", dir / ("job" + key + ".log")},
        };
        for (const auto& [k, v] : extra) values[k] = v;
        AddJob(key, values);
    }

    void SetDue(const std::string& key, const std::string& startNextAt) {
        Sql("UPDATE JobDatas SET STARTNEXTAT='" + startNextAt + "' WHERE SREGNAME='" + key + "'");
    }

    void StartService() {
        bool started = true;
        Module().ServiceStart(started);
    }

private:
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace servicetest
