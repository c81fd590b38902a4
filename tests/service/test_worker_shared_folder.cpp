// Two jobs whose hot folders are one folder (named "in" and "in/", or
// through a link): each file is moved by exactly one of them, whole, and
// neither is switched off. A move under way belongs to its run while that
// run lives: the other job leaves the file alone even in the moment it has
// two names.

#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "WorkerCopyFaults.h"
#include "WorkerFiles.h"
#include "test_worker_support.h"

using testsupport::TempDir;
using testsupport::WriteFile;
using workerfiles::CopyStep;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::HoldKind;
using workertest::LogLines;
using workertest::OtherFileSystemDir;
using workertest::OtherProcessHolding;

namespace {

// Clears the process-wide fault hook when the test ends.
struct HookReset {
    ~HookReset() { workerfiles::SetCopyFaultHook(nullptr); }
};

// One hot folder and the three ways a job can name it.
struct SharedFolder {
    TempDir root{"quorvex-shared"};
    std::string in = root / "in";
    std::string inWithSlash = in + "/";
    std::string viaLink = root / "link";
    std::string sameFsDest = root / "out";
    SharedFolder() {
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(sameFsDest);
        std::filesystem::create_directory_symlink(in, viaLink);
    }
};

}  // namespace

// Job B runs while job A's file has both names: A's copy (or second name) is
// in place, A's source not yet removed. B leaves the file to A, A finishes
// the move, and both jobs stay on.
TEST(SharedHotFolder, ASecondJobLeavesAFileWhoseMoveIsUnderWay) {
    OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    HookReset reset;
    enum class Kind { Copy, HardLink };
    for (const Kind kind : {Kind::Copy, Kind::HardLink}) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(kind == Kind::Copy ? "copy" : "hard link") +
                         (throughLink ? ", job B through a link" : ", job B with a trailing slash"));
            SharedFolder folder;
            TempDir logsA("quorvex-log"), logsB("quorvex-log");
            std::filesystem::remove_all(otherFs.Path());
            std::filesystem::create_directory(otherFs.Path());
            const std::string dest = kind == Kind::Copy ? otherFs.Path() : folder.sameFsDest;
            const std::string content(200 * 1024, 'f');
            WriteFile(folder.in + "/fax.tif", content);

            auto jobA = workertest::MakeWorker(folder.in, dest, logsA.Path());
            auto jobB = workertest::MakeWorker(throughLink ? folder.viaLink : folder.inWithSlash, dest, logsB.Path());
            bool bRan = false;
            workerfiles::SetCopyFaultHook([&](CopyStep step) {
                if (step == CopyStep::RenameWithoutReplace) return kind == Kind::HardLink;
                if (step == CopyStep::RemoveSource && !bRan) {
                    bRan = true;
                    EXPECT_TRUE(workerfiles::EntryExists(dest + "/fax.tif")) << "A's copy is not placed yet";
                    jobB->RunMoveJob(true);
                }
                return false;
            });
            jobA->RunMoveJob(true);
            workerfiles::SetCopyFaultHook(nullptr);

            ASSERT_TRUE(bRan);
            EXPECT_EQ(jobA->FErrorText.Get(), "");
            EXPECT_EQ(jobB->FErrorText.Get(), "");
            EXPECT_TRUE(Entries(folder.in).empty());
            EXPECT_EQ(Entries(dest), std::set<std::string>{"fax.tif"});
            EXPECT_EQ(testsupport::ReadFile(dest + "/fax.tif"), content);
            EXPECT_TRUE(workertest::RecordFolderEntries().empty());
            EXPECT_EQ(jobA->FCounters.otherMoved, 1);
            EXPECT_EQ(jobB->FCounters.otherMoved, 0);
            const auto linesB = LogLines(*jobB);
            EXPECT_EQ(CountLinesContaining(linesB, "FILE MOVED TO"), 0);
            EXPECT_EQ(CountLinesContaining(linesB, "FILE TAKEN BY OTHER RUN : '"), 1);
        }
    }
}

// Three jobs on one hot folder ("in", "in/" and a link), moving across file
// systems while new files keep arriving: run after run, as the scheduler
// starts them, until the folder is empty. Every file ends up once, whole,
// in the destination; no job fails; no record or claim is left.
TEST(SharedHotFolder, JobsOnOneFolderSplitItsFilesWithNothingLostOrDoubled) {
    OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    SharedFolder folder;
    TempDir logs("quorvex-log");
    constexpr int kFiles = 240;
    std::map<std::string, std::string> contents;
    for (int i = 0; i < kFiles; ++i) {
        contents["f" + std::to_string(i) + ".tif"] =
            std::string(static_cast<size_t>(20 * 1024 + i * 97), char('a' + i % 26));
    }

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        int i = 0;
        for (const auto& [name, content] : contents) {
            // Whole when it appears, as a fax program delivers it.
            WriteFile(folder.root / ("." + name), content);
            std::filesystem::rename(folder.root / ("." + name), folder.in + "/" + name);
            if (++i % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        writing = false;
    });
    std::atomic<int> failures{0};
    std::atomic<int> moved{0};
    std::atomic<int> met{0};  // files one job found in another's hands, or gone
    const auto job = [&](const std::string& source, int index) {
        for (int run = 0; run < 1000; ++run) {
            const bool last = !writing;
            auto worker = workertest::MakeWorker(source, otherFs.Path(), logs.Path());
            worker->FStart.settings.logFile = logs.Path() + "/job" + std::to_string(index) + ".log";
            worker->FJobLog->FFileName = worker->FStart.settings.logFile;
            worker->RunMoveJob(true);
            moved += worker->FCounters.otherMoved;
            const auto lines = LogLines(*worker);
            met += CountLinesContaining(lines, "FILE TAKEN BY OTHER RUN") +
                   CountLinesContaining(lines, "FILE LEFT THE FOLDER");
            std::filesystem::remove(worker->FStart.settings.logFile);
            if (!worker->FErrorText.Get().empty()) {
                ++failures;
                ADD_FAILURE() << source << ": " << worker->FErrorText.Get();
                return;
            }
            if (last && Entries(folder.in).empty()) return;
        }
    };
    std::thread a(job, folder.in, 0), b(job, folder.inWithSlash, 1), c(job, folder.viaLink, 2);
    writer.join();
    a.join();
    b.join();
    c.join();

    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(Entries(folder.in).empty());
    std::set<std::string> expected;
    for (const auto& [name, content] : contents) expected.insert(name);
    EXPECT_EQ(Entries(otherFs.Path()), expected);
    for (const auto& [name, content] : contents) {
        EXPECT_EQ(testsupport::ReadFile(otherFs.Path() + "/" + name), content) << name;
    }
    EXPECT_EQ(moved, kFiles) << "a file counted as moved by two jobs";
    EXPECT_GT(met, 0) << "the jobs never met on a file";
    ::testing::Test::RecordProperty("met", met.load());
    EXPECT_TRUE(workertest::RecordFolderEntries().empty());
}

// A file whose move met a writer waits for the run's common attempts, and
// stays that run's meanwhile: a second job on the folder leaves it (a printed
// fax taken now would be printed twice), and the first job moves it once the
// writer is gone.
TEST(SharedHotFolder, AFileWaitingForItsWriterStaysWithItsRun) {
    SharedFolder folder;
    TempDir logsA("quorvex-log"), logsB("quorvex-log");
    WriteFile(folder.in + "/fax.tif", "printed");
    auto jobA = workertest::MakeWorker(folder.in, folder.sameFsDest, logsA.Path());
    auto jobB = workertest::MakeWorker(folder.inWithSlash, folder.sameFsDest, logsB.Path());
    FileRecord record;
    record.FileName = "fax.tif";
    {
        OtherProcessHolding writer(folder.in + "/fax.tif", HoldKind::OpenForWriting);
        EXPECT_EQ(jobA->MoveFileToDest(folder.sameFsDest, record, TestWorker::MoveMode::Move), FileResult::SourceHeld);
    }
    jobB->RunMoveJob(true);
    EXPECT_EQ(jobB->FErrorText.Get(), "");
    EXPECT_EQ(jobB->FCounters.otherMoved, 0);
    EXPECT_EQ(CountLinesContaining(LogLines(*jobB), "FILE TAKEN BY OTHER RUN : '"), 1);
    EXPECT_EQ(Entries(folder.in), std::set<std::string>{"fax.tif"});

    EXPECT_EQ(jobA->MoveFileToDest(folder.sameFsDest, record, TestWorker::MoveMode::Move), FileResult::Moved);
    EXPECT_TRUE(Entries(folder.in).empty());
    EXPECT_EQ(Entries(folder.sameFsDest), std::set<std::string>{"fax.tif"});
    jobA.reset();
    EXPECT_TRUE(workertest::RecordFolderEntries().empty());
}
