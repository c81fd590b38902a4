// A print job's moves against what earlier runs and other people left in
// the destination: only the service's own record of a move cut short spares
// a fax its printing; a copy that merely looks like it is another file.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>

#include "WorkerCopyFaults.h"
#include "WorkerFiles.h"
#include "cupsd_fixture.h"
#include "test_print_support.h"

using printtest::MakePrintWorker;
using printtest::WriteFax;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::LogLines;

namespace {

class PrintMoves : public printtest::PrintWorkerTest {
protected:
    std::string NewQueue(testcupsd::PrivateCupsd& cupsd) {
        static std::atomic<int> counter{0};
        const std::string name = "pmq" + std::to_string(++counter);
        cupsd.AddQueue(name, "raw");
        return name;
    }

    // One run of a fresh worker, as the scheduler starts each run.
    std::unique_ptr<TestWorker> Run(const std::string& printer) {
        auto worker = MakePrintWorker(source_, dest_, logs_, printer);
        worker->FStart.settings.destDir = dest_;
        worker->FStart.settings.whenTargetExists = WhenTargetExists::AddPrefix;
        worker->Resume();
        worker->WaitFor();
        return worker;
    }
};

}  // namespace

// An administrator copies a fax printed today back into the hot folder with
// its times (cp -p) to print it again: it is printed again and stored beside
// the first under the prefixed name.
TEST_F(PrintMoves, AFaxCopiedBackWithItsTimesIsPrintedAgain) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd);
    WriteFax(In("fax.tif"), 2);
    EXPECT_EQ(Run(queue)->FCounters.pagesPrinted, 2);
    ASSERT_EQ(Entries(dest_), std::set<std::string>{"fax.tif"});
    ASSERT_EQ(testsupport::RunProgram({"cp", "-p", dest_ + "/fax.tif", In("fax.tif")}).exitCode, 0);
    std::filesystem::remove(logs_ + "/job.log");  // the next run's lines alone

    const auto again = Run(queue);
    EXPECT_EQ(again->FErrorText.Get(), "");
    EXPECT_EQ(again->FCounters.tiffPrinted, 1);
    EXPECT_EQ(again->FCounters.pagesPrinted, 2);
    EXPECT_TRUE(Entries(source_).empty());
    const auto stored = Entries(dest_);
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& name : stored) {
        EXPECT_TRUE(name == "fax.tif" || workertest::EndsWith(name, "_fax.tif")) << name;
        EXPECT_EQ(testsupport::ReadFile(dest_ + "/" + name), testsupport::ReadFile(dest_ + "/fax.tif"));
    }
    EXPECT_EQ(CountLinesContaining(LogLines(*again), "Found file              : " + In("fax.tif")), 1);
}

// A run killed after the fax was printed and copied to the destination on
// another file system, before the source went: the next run finishes that
// move from its record and does not print the fax again, also when the hot
// folder's file system has come back under another device number meanwhile.
TEST_F(PrintMoves, AFaxLeftByAKilledMoveIsNotPrintedAgain) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd);
    for (const bool remounted : {false, true}) {
        SCOPED_TRACE(remounted ? "hot folder mounted again" : "same mount");
        workertest::OtherFileSystemDir otherFs;
        REQUIRE_OTHER_FILE_SYSTEM(otherFs);
        std::optional<workertest::RemountableFileSystem> hotFs;
        if (remounted) {
            hotFs.emplace();
            REQUIRE_OTHER_FILE_SYSTEM(*hotFs);
            source_ = hotFs->Path() + "/in";
            std::filesystem::create_directory(source_);
        }
        std::filesystem::remove(logs_ + "/job.log");
        dest_ = otherFs.Path();
        WriteFax(In("fax.tif"));
        WriteFax(In("new.tif"), 2);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            workerfiles::SetCopyFaultHook([](workerfiles::CopyStep step) {
                if (step == workerfiles::CopyStep::RemoveSource) ::raise(SIGKILL);
                return false;
            });
            auto killed = MakePrintWorker(source_, dest_, logs_);
            FileRecord record;
            record.FileName = "fax.tif";
            killed->MoveFileToDest(dest_, record, TestWorker::MoveMode::Move);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(Entries(dest_), std::set<std::string>{"fax.tif"});
        ASSERT_EQ(Entries(source_), (std::set<std::string>{"fax.tif", "new.tif"}));
        if (remounted) {
            const uint64_t before = workertest::DeviceOf(source_);
            ASSERT_TRUE(hotFs->Remount()) << hotFs->Problem();
            ASSERT_NE(workertest::DeviceOf(source_), before);
        }

        const auto next = Run(queue);
        EXPECT_EQ(next->FErrorText.Get(), "");
        EXPECT_TRUE(Entries(source_).empty());
        EXPECT_EQ(Entries(dest_), (std::set<std::string>{"fax.tif", "new.tif"}));
        EXPECT_EQ(next->FCounters.tiffPrinted, 1);
        EXPECT_EQ(next->FCounters.pagesPrinted, 2);
        EXPECT_TRUE(workertest::RecordFolderEntries().empty());
        const auto lines = LogLines(*next);
        EXPECT_EQ(CountLinesContaining(lines, "Found file              : " + In("fax.tif")), 0);
        if (!remounted) {
            // Finished when the pass reaches the file; after a remount, before the pass.
            EXPECT_EQ(CountLinesContaining(lines, "FILE MOVED TO           : '" + dest_ + "/fax.tif'"), 1);
        }
        source_ = root_ / "in";
    }
}

// The records folder cannot take a move's record (its file system read-only
// or full). With the destination on another file system, which needs that
// record, the fax is not printed and the line says why, at every
// activation; with the destination on the same file system (one rename, no
// record) it is printed and moved.
TEST_F(PrintMoves, AFaxWhoseMoveCannotBeRecordedIsNotPrinted) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd);
    using Kind = workertest::UnwritableRecordFolder::Kind;
    const std::string sameFileSystem = dest_;
    for (const auto& [kind, why] :
         {std::pair{Kind::ReadOnly, "Read-only file system"}, std::pair{Kind::Full, "No space left on device"}}) {
        SCOPED_TRACE(why);
        workertest::OtherFileSystemDir otherFs;
        REQUIRE_OTHER_FILE_SYSTEM(otherFs);
        workertest::UnwritableRecordFolder unwritable(kind);
        REQUIRE_OTHER_FILE_SYSTEM(unwritable);
        WriteFax(In("fax.tif"), 2);
        dest_ = otherFs.Path();
        for (int activation = 0; activation < 2; ++activation) {
            SCOPED_TRACE(activation);
            std::filesystem::remove(logs_ + "/job.log");
            const auto run = Run(queue);
            EXPECT_EQ(run->FCounters.pagesPrinted, 0);
            EXPECT_EQ(run->FErrorText.Get(), "FILE CAN NOT BE MOVED TO DESTINATON DIRECTORY (1002)");
            const auto lines = LogLines(*run);
            EXPECT_EQ(CountLinesContaining(lines, "ERROR REASON            : records of moves under way: "), 1);
            EXPECT_EQ(CountLinesContaining(lines, why), 1);
            EXPECT_EQ(Entries(source_), std::set<std::string>{"fax.tif"});
            EXPECT_TRUE(Entries(dest_).empty());
        }

        dest_ = sameFileSystem;
        const auto run = Run(queue);
        EXPECT_EQ(run->FErrorText.Get(), "");
        EXPECT_EQ(run->FCounters.pagesPrinted, 2);
        EXPECT_TRUE(Entries(source_).empty());
        EXPECT_EQ(Entries(dest_), std::set<std::string>{"fax.tif"});
        std::filesystem::remove(dest_ + "/fax.tif");
    }
}

// Two print jobs whose hot folders are one folder ("in" and "in/") run at
// once: each fax is printed by one of them, once, and moved once.
TEST_F(PrintMoves, TwoPrintJobsOnOneFolderPrintEachFaxOnce) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = NewQueue(*cupsd);
    constexpr int kFaxes = 8;
    for (int i = 0; i < kFaxes; ++i) WriteFax(In("fax" + std::to_string(i) + ".tif"), 1 + i % 2);
    std::vector<std::unique_ptr<TestWorker>> jobs;
    for (const std::string& folder : {source_, source_ + "/"}) {
        auto job = MakePrintWorker(folder, dest_, logs_, queue);
        job->FStart.settings.logFile = logs_ + "/job" + std::to_string(jobs.size()) + ".log";
        job->FJobLog->FFileName = job->FStart.settings.logFile;
        jobs.push_back(std::move(job));
    }
    for (auto& job : jobs) job->Resume();
    for (auto& job : jobs) job->WaitFor();

    int printed = 0, pages = 0;
    for (const auto& job : jobs) {
        EXPECT_EQ(job->FErrorText.Get(), "");
        printed += job->FCounters.tiffPrinted;
        pages += job->FCounters.pagesPrinted;
    }
    EXPECT_EQ(printed, kFaxes);
    EXPECT_EQ(pages, kFaxes + kFaxes / 2);
    EXPECT_TRUE(Entries(source_).empty());
    std::set<std::string> expected;
    for (int i = 0; i < kFaxes; ++i) expected.insert("fax" + std::to_string(i) + ".tif");
    EXPECT_EQ(Entries(dest_), expected);
    EXPECT_TRUE(workertest::RecordFolderEntries().empty());
}
