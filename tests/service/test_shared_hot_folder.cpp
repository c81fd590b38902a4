// A user's own faxes in a sticky hot folder that a print job shares: what
// the user does with them (takes one away while it prints, sends a name at
// the file system's limit twice, leases one) never switches the job off,
// and nothing is printed twice.

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "cupsd_fixture.h"
#include "test_print_support.h"

using printtest::MakePrintWorker;
using testsupport::WaitUntil;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::LogLines;

namespace {

class SharedFolderUser : public printtest::SharedHotFolderTest {
protected:
    std::string NewQueue(testcupsd::PrivateCupsd& cupsd) {
        static std::atomic<int> counter{0};
        const std::string name = "shq" + std::to_string(++counter);
        cupsd.AddQueue(name, "raw");
        return name;
    }

    // A fresh worker for each run, as the scheduler starts each run.
    void StartRun(const std::string& printer) {
        worker_ = MakePrintWorker(source_, dest_, logs_, printer);
        worker_->FStart.settings.whenTargetExists = WhenTargetExists::AddPrefix;
        worker_->Resume();
    }
    void Run(const std::string& printer) {
        StartRun(printer);
        worker_->WaitFor();
    }
    void ExpectJobOn() {
        EXPECT_EQ(worker_->FErrorText.Get(), "");
        EXPECT_EQ(CountLinesContaining(LogLines(*worker_), "ERROR"), 0);
    }
};

}  // namespace

// The user removes or renames a fax while it prints: the run says that it
// left the folder, naming the source, and goes on; the job stays on.
TEST_F(SharedFolderUser, AFaxItsOwnerTakesAwayWhileItPrintsStopsNothing) {
    REQUIRE_OTHER_USER(user);
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd);
    const struct {
        const char* what;
        std::function<int()> takeAway;
    } cases[] = {
        {"removed", [&] { return ::unlink(In("fax.tif").c_str()); }},
        {"renamed", [&] { return ::rename(In("fax.tif").c_str(), In("kept.tif").c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(logs_ + "/job.log");
        UserWritesFax("fax.tif", 30);
        StartRun(queue);
        // Its printing has begun: the pages take seconds.
        EXPECT_TRUE(WaitUntil(
            [&] { return CountLinesContaining(LogLines(*worker_), "Found file              : " + In("fax.tif")) > 0; },
            std::chrono::seconds(60)));
        AsUser(c.takeAway);
        worker_->WaitFor();

        ExpectJobOn();
        EXPECT_EQ(CountLinesContaining(LogLines(*worker_),
                                       "FILE LEFT THE FOLDER    : '" + In("fax.tif") + "' DURING THE RUN"),
                  1);
        EXPECT_EQ(Entries(dest_).count("fax.tif"), 0u);
        EXPECT_TRUE(Entries(worker_->FStart.settings.errorDir).empty());
        std::filesystem::remove(In("kept.tif"));
    }
}

// The same fax name at the file system's limit sent twice: the second copy
// is stored under the prefixed name cut to fit, and each prints once.
TEST_F(SharedFolderUser, ANameAtTheLimitSentTwiceIsStoredUnderAShortenedPrefixedName) {
    REQUIRE_OTHER_USER(user);
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd);
    const std::string name = std::string(251, 'n') + ".tif";
    for (int copy = 0; copy < 2; ++copy) {
        UserWritesFax(name);
        Run(queue);
        ExpectJobOn();
        EXPECT_EQ(worker_->FCounters.tiffPrinted, 1);
        EXPECT_TRUE(Entries(source_).empty());
    }
    const auto stored = Entries(dest_);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.count(name), 1u);
    for (const std::string& entry : stored) {
        if (entry == name) continue;
        EXPECT_EQ(entry.size(), 255u) << entry;
        EXPECT_TRUE(workertest::EndsWith(entry, "_" + std::string(236, 'n') + ".tif")) << entry;
    }
}

// The user's write lease on a fax, with the destination on another file
// system (whose copy would need to open it): a writer's hold, for a print
// job and a move job alike. The fax waits, the job stays on, and the first
// run after the lease is given up takes it.
TEST_F(SharedFolderUser, AFaxUnderItsOwnersLeaseWaitsForALaterRun) {
    REQUIRE_OTHER_USER(user);
    QUORVEX_REQUIRE_CUPSD(cupsd);
    workertest::OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    const std::string queue = NewQueue(*cupsd);
    dest_ = otherFs.Path();
    const std::string held = "FILE HELD BY A WRITER   : '" + In("leased.tif") + "', LEFT FOR THE NEXT RUN";
    UserWritesFax("leased.tif");
    UserWritesFax("free.tif");
    {
        workertest::OtherProcessHolding lease(In("leased.tif"), workertest::HoldKind::WriteLease, &user);
        Run(queue);
        ExpectJobOn();
        EXPECT_EQ(CountLinesContaining(LogLines(*worker_), held), 1);
        EXPECT_EQ(Entries(source_), std::set<std::string>{"leased.tif"});
        EXPECT_EQ(Entries(dest_), std::set<std::string>{"free.tif"});

        auto mover = workertest::MakeWorker(source_, dest_, logs_);
        mover->Resume();
        mover->WaitFor();
        EXPECT_EQ(mover->FErrorText.Get(), "");
        EXPECT_EQ(CountLinesContaining(LogLines(*mover), held), 2);
        EXPECT_EQ(Entries(source_), std::set<std::string>{"leased.tif"});
    }
    Run(queue);
    ExpectJobOn();
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 1);
    EXPECT_TRUE(Entries(source_).empty());
    EXPECT_EQ(Entries(dest_), (std::set<std::string>{"free.tif", "leased.tif"}));
}
