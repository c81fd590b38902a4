// A hot folder whose file system comes back under another device number
// (mounted again through another loop device, as another disk order at boot
// does) with the record of a move a kill cut short: the next run settles the
// move from its record, stores nothing twice and leaves no record. A record
// whose folder is gone for good is reported once and removed.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "WorkerCopyFaults.h"
#include "WorkerFiles.h"
#include "test_worker_support.h"

using testsupport::TempDir;
using testsupport::WriteFile;
using workerfiles::CopyStep;
using workertest::Entries;
using workertest::OtherFileSystemDir;
using workertest::RemountableFileSystem;

namespace {

// A child moves the folder's files and is killed at `step`: the first file
// is left with the record of its move.
void KillMovesAt(const std::string& source, const std::string& dest, const std::string& logs, CopyStep step,
                 bool hardLink) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        workerfiles::SetCopyFaultHook([step, hardLink](CopyStep now) {
            if (now == CopyStep::RenameWithoutReplace) return hardLink;
            if (now == step) ::raise(SIGKILL);
            return false;
        });
        workertest::MakeWorker(source, dest, logs)->RunMoveJob(true);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the step was never reached";
    ASSERT_EQ(workertest::MoveRecordsLeft().size(), 1u);
}

}  // namespace

TEST(RemountedHotFolder, AMoveCutShortIsSettledFromItsRecordAfterTheDeviceNumberChanged) {
    const struct {
        const char* what;
        bool hardLink;  // within the remounted file system; else a copy to another one
        CopyStep step;
    } cases[] = {
        {"copy placed, source not yet removed", false, CopyStep::RemoveSource},
        {"copy recorded, not yet placed", false, CopyStep::RenameIntoPlace},
        {"second name made, first not yet removed", true, CopyStep::RemoveSource},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemountableFileSystem fs;
        REQUIRE_OTHER_FILE_SYSTEM(fs);
        TempDir otherDest("quorvex-dst"), logs("quorvex-log");
        const std::string in = fs.Path() + "/in";
        const std::string dest = c.hardLink ? fs.Path() + "/out" : otherDest.Path();
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(dest);
        const std::map<std::string, std::string> contents = {{"a.tif", std::string(100 * 1024, 'a')},
                                                             {"b.tif", std::string(100 * 1024, 'b')}};
        for (const auto& [name, content] : contents) WriteFile(in + "/" + name, content);
        KillMovesAt(in, dest, logs.Path(), c.step, c.hardLink);
        if (::testing::Test::HasFatalFailure()) return;

        const uint64_t before = workertest::DeviceOf(in);
        ASSERT_TRUE(fs.Remount()) << fs.Problem();
        ASSERT_NE(workertest::DeviceOf(in), before) << "the file system came back under the same device number";

        auto next = workertest::MakeWorker(in, dest, logs.Path());
        next->FStart.settings.whenTargetExists = WhenTargetExists::AddPrefix;  // a file met twice would be stored twice
        next->RunMoveJob(true);
        EXPECT_EQ(next->FErrorText.Get(), "");
        EXPECT_TRUE(Entries(in).empty());
        EXPECT_EQ(Entries(dest), (std::set<std::string>{"a.tif", "b.tif"}));
        for (const auto& [name, content] : contents) EXPECT_EQ(testsupport::ReadFile(dest + "/" + name), content);
        EXPECT_TRUE(workertest::RecordFolderEntries().empty());
    }
}

// The hot folder of a move cut short is removed for good: the record can
// match nothing any more. The next run of any job reports it once in the
// master error log and removes it; the placed copy stays, the only copy left.
TEST(RemountedHotFolder, ARecordWhoseFolderIsGoneIsReportedOnceAndRemoved) {
    OtherFileSystemDir dest;
    REQUIRE_OTHER_FILE_SYSTEM(dest);
    TempDir root("quorvex-gone"), logs("quorvex-log");
    const std::string gone = root / "gone";
    const std::string other = root / "other";
    std::filesystem::create_directory(gone);
    std::filesystem::create_directory(other);
    WriteFile(gone + "/fax.tif", "fax");
    KillMovesAt(gone, dest.Path(), logs.Path(), CopyStep::RemoveSource, false);
    if (::testing::Test::HasFatalFailure()) return;
    std::filesystem::remove_all(gone);

    std::mutex mutex;
    std::vector<std::string> reported;
    const auto reporter = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        reported.push_back(line);
    };
    for (int run = 0; run < 2; ++run) {
        auto worker = workertest::MakeWorker(other, dest.Path(), logs.Path(), reporter);
        worker->RunMoveJob(true);
        EXPECT_EQ(worker->FErrorText.Get(), "");
    }
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("'" + gone + "/fax.tif' to '" + dest.Path() + "/fax.tif' matches no file any more"),
              std::string::npos)
        << reported[0];
    EXPECT_TRUE(workertest::RecordFolderEntries().empty());
    EXPECT_EQ(Entries(dest.Path()), std::set<std::string>{"fax.tif"});
}
