#pragma once
// A service module on a temporary hive, job database and log folder, with a
// settable clock and a timer the test reads by hand.

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQORPrinterService.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "Tregistrydatas2.h"

// What the tests reach inside the service module, whose friend this is.
struct ServiceModuleTestAccess {
    static LockedList<TThPrintFile22*>& RunningWorkers(TQORTPrnSrv& module) { return *module.FRunningWorkers; }
    static void MasterLogTextLines(TQORTPrnSrv& module, const std::string& text) { module.MasterLogTextLines(text); }
    // The tick's check for active jobs that lost their row, now.
    static void RestoreLostJobRows(TQORTPrnSrv& module) {
        std::lock_guard<std::mutex> lock(module.FRunningWorkers->Lock);
        module.FNextLostRowCheck = 0;
        module.RestoreLostJobRows();
    }
};

namespace servicetest {

constexpr const char* kAppKey = "QOR Zaze Dirirad Service3";

class ManualTimer : public SchedulerTimer {
public:
    void SetInterval(int milliseconds) override { interval = milliseconds; }
    void SetEnabled(bool value) override { enabled = value; }
    bool Enabled() const override { return enabled; }
    std::atomic<int> interval{0};
    std::atomic<bool> enabled{false};
};

// One row of JobDatas as stored; an unset column reads as nullopt.
struct JobRow {
    std::optional<std::string> active, name, status, stopNow, sonstig, startedAt, startNextAt;
};

struct StatsRow {
    std::string key, day;
    std::vector<long long> counters;  // ITOTALFILES ... IOTHERMOVED in table order
};

inline void RunTool(const std::vector<std::string>& args) {
    const testsupport::ProgramResult result = testsupport::RunProgram(args);
    ASSERT_EQ(result.exitCode, 0) << args.front() << ": " << result.err;
}

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUORVEX_REGISTRY", (dir / "registry.db").c_str(), 1);
        RunTool({QUORVEX_DB_TOOL, "create", dir.Path()});
        TRegistryDatas2 store(kAppKey);
        store.WriteBaseValue("FRONTEND_PATH", dir.Path());
        store.WriteBaseValue("MASTERLOGENABLED", "YES");
        store.WriteBaseValue("MASTERLOGFILE", MasterLog());
        store.WriteBaseValue("MASTERERRORLOGENABLED", "YES");
        store.WriteBaseValue("MASTERERRORLOGFILE", ErrorLog());
    }
    void TearDown() override {
        module.reset();
        unsetenv("QUORVEX_REGISTRY");
    }

    std::string MasterLog() const { return dir / "master.log"; }
    std::string ErrorLog() const { return dir / "error.log"; }
    std::string Database() const { return dir / "dest.ABS"; }

    TQORTPrnSrv& Module() {
        if (!module) {
            auto t = std::make_unique<ManualTimer>();
            timer = t.get();
            module = std::make_unique<TQORTPrnSrv>(std::move(t));
        }
        return *module;
    }

    // The module's list of running workers; its lock is the caller's to take.
    LockedList<TThPrintFile22*>& WorkerList() { return ServiceModuleTestAccess::RunningWorkers(Module()); }

    void AddJob(const std::string& key, const std::map<std::string, std::string>& values) {
        TRegistryDatas2 store(kAppKey);
        ASSERT_TRUE(store.CreateJob(key));
        for (const auto& [name, value] : values) ASSERT_TRUE(store.WriteJobValue(key, name, value));
    }

    void Sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << statement << ": " << message;
    }

    std::map<std::string, JobRow> JobRows() {
        std::map<std::string, JobRow> rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT SREGNAME, ACTIVE, SNAME, SSTATUS, STOPNOW, SONSTIG, STARTEDAT, STARTNEXTAT "
                           "FROM JobDatas",
                           -1, &st, nullptr);
        auto text = [&](int col) -> std::optional<std::string> {
            if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string key = text(0).value_or("");
            EXPECT_EQ(rows.count(key), 0u) << "two rows for job " << key;
            rows[key] = JobRow{text(1), text(2), text(3), text(4), text(5), text(6), text(7)};
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    std::vector<StatsRow> StatsRows() {
        std::vector<StatsRow> rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT SREGNAME, SDATE, ITOTALFILES, ITIFFTOTAL, ITIFFPRINTED, IPAGESPRINTED, "
                           "ITIFFMOVED, IOTHERTOTAL, IOTHERMOVED FROM JobStats ORDER BY SREGNAME, SDATE",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            StatsRow row;
            row.key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            row.day = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            for (int c = 2; c < 9; ++c) row.counters.push_back(sqlite3_column_int64(st, c));
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    testsupport::TempDir dir{"quorvex-service"};
    // Tests that run the real program drop it and use the real clock.
    std::unique_ptr<testsupport::FakeClock> clock =
        std::make_unique<testsupport::FakeClock>(testsupport::At(2026, 12, 12, 10, 0, 0));
    std::unique_ptr<TQORTPrnSrv> module;
    ManualTimer* timer = nullptr;
};

// Another process holding the job database's write lock while it lives, or
// until a generous safety bound: code that waits for the lock to go then
// fails its test instead of hanging it.
class ForeignWriteLock {
public:
    explicit ForeignWriteLock(const std::string& database, int safetySeconds = 120) {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            sqlite3* db = nullptr;
            char ok = 'n';
            if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                ok = 'y';
            }
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            pollfd waitForRelease{release[0], POLLIN, 0};
            while (poll(&waitForRelease, 1, safetySeconds * 1000) < 0) {
            }
            // Ends without any exit check: the thread sanitizer would report
            // the parent's threads, copied as finished into this process.
            raise(SIGKILL);
        }
        close(ready[1]);
        close(release[0]);
        releaseFd_ = release[1];
        char ok = 'n';
        if (read(ready[0], &ok, 1) != 1 || ok != 'y') {
            close(ready[0]);
            throw std::runtime_error("the lock holder could not lock the database");
        }
        close(ready[0]);
    }
    ~ForeignWriteLock() { Release(); }
    // True when the lock was still held until now.
    bool Release() {
        if (pid_ <= 0) return false;
        int status = 0;
        const bool held = waitpid(pid_, &status, WNOHANG) == 0;
        close(releaseFd_);
        if (held) waitpid(pid_, &status, 0);
        pid_ = -1;
        return held;
    }

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
};

}  // namespace servicetest
