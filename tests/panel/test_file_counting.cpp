// The counting threads: what they count, how the count reaches its job's
// row, and that rows can be sorted and deleted and the window closed while
// they run.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtTest/QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "DialogFixture.h"
#include "GridReading.h"
#include "PanelHarness.h"
#include "QtPrinters.h"
#include "StalledFolder.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "models/CThCountFiles.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

// n plain files in `folder` (made if missing).
void MakeFiles(const std::string& folder, int n, const std::string& prefix = "f") {
    // Succeeds when the folder already exists, so files can be added to a filled folder.
    fs::create_directories(folder);
    // Names are prefix, index and ".tif", e.g. n=3 gives f0.tif, f1.tif and f2.tif; another prefix
    // adds files without overwriting these.
    for (int i = 0; i < n; ++i) WriteFile(folder + "/" + prefix + std::to_string(i) + ".tif", "x");
}

TEST(FileCountingTest, CountsEveryEntryThatIsNotAFolderWithoutEnteringSubfolders) {
    TempDir dir("quorvex-count");
    const std::string source = dir / "in";
    MakeFiles(source, 3);
    WriteFile(source + "/.hidden", "x");
    fs::create_directories(source + "/sub1");
    MakeFiles(source + "/sub2", 5);
    // The link to a folder is not counted; the broken link below it is counted as an entry.
    fs::create_symlink(source + "/sub1", source + "/link-to-folder");
    fs::create_symlink(source + "/gone", source + "/broken-link");
    // A false flag lets the count run; a true flag, as with stop below, makes it return 0.
    const std::atomic<bool> go{false};
    // 3 files, the hidden one and the broken link; folders and the link to one are not counted.
    EXPECT_EQ(ThCountFiles::CountSourceFiles(source, go), 5);
    // A missing folder, a plain file and an empty path each count 0 instead of failing.
    EXPECT_EQ(ThCountFiles::CountSourceFiles(dir / "missing", go), 0);
    EXPECT_EQ(ThCountFiles::CountSourceFiles(source + "/f0.tif", go), 0);  // a file is no folder
    EXPECT_EQ(ThCountFiles::CountSourceFiles("", go), 0);
    const std::atomic<bool> stop{true};
    EXPECT_EQ(ThCountFiles::CountSourceFiles(source, stop), 0);
}

TEST(FileCountingTest, TheJobsRowShowsTheCountWithItsHint) {
    PanelHarness harness;
    const std::string source = harness.folder / "in";
    MakeFiles(source, 3);
    WriteFile(source + "/.hidden", "x");
    fs::create_directories(source + "/sub1");
    fs::create_directories(source + "/sub2");
    // The job exists before the window is made, so the window gives it a counting thread from the
    // start.
    harness.AddJob("0", {{"NAME", "Faxes"}, {"IMGDIR", source}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const JobGridModel& grid = *window.GridModel();
    // Counts arrive asynchronously, so the hint is polled: three files plus .hidden make 4, and
    // the two subfolders add nothing.
    ASSERT_TRUE(Eventually([&] { return ShownHint(grid, jobcol::kSourceFiles, 0) == QString("Found 4 files"); }))
        << ShownHint(grid, jobcol::kSourceFiles, 0).toStdString();
    EXPECT_EQ(ShownValue(grid, jobcol::kSourceFiles, 0), 4);
    // The displayed text reads "4 files", while ShownValue gives the number itself.
    EXPECT_EQ(grid.index(0, jobcol::kSourceFiles).data().toString(), "4 files");
}

TEST(FileCountingTest, AFolderMadeLaterIsCountedOnceItExists) {
    PanelHarness harness;
    const std::string source = harness.folder / "later";
    harness.AddJob("0", {{"IMGDIR", source}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const JobGridModel& grid = *window.GridModel();
    // A missing folder still yields a hint, "Found 0 files", not an empty one.
    ASSERT_TRUE(Eventually([&] { return ShownHint(grid, jobcol::kSourceFiles, 0) == QString("Found 0 files"); }))
        << ShownHint(grid, jobcol::kSourceFiles, 0).toStdString();
    // The thread counts again later, so files made after the window opened still show.
    MakeFiles(source, 2);
    ASSERT_TRUE(Eventually([&] { return ShownValue(grid, jobcol::kSourceFiles, 0) == 2; }))
        << ShownValue(grid, jobcol::kSourceFiles, 0);
    EXPECT_EQ(ShownHint(grid, jobcol::kSourceFiles, 0), "Found 2 files");
}

TEST(FileCountingTest, SortingAndDeletingRowsWhileCountingKeepsEachCountOnItsJob) {
    // Job i's folder holds i files, so a count on the wrong row shows.
    constexpr int kJobs = 12;
    PanelHarness harness;
    for (int i = 0; i < kJobs; ++i) {
        const std::string source = harness.folder / ("in" + std::to_string(i));
        MakeFiles(source, i);
        // Names use (i*7)%12, which visits every value 0 to 11 once, so sorting by name gives an
        // order unlike the keys; e.g. key 1 is named "Job 7".
        harness.AddJob(std::to_string(i), {{"NAME", "Job " + std::to_string((i * 7) % kJobs)}, {"IMGDIR", source}});
    }
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    JobGridModel& grid = *window.GridModel();
    // A row counts as counted once its hint is not empty.
    const auto allCounted = [&] {
        for (int r = 0; r < grid.rowCount(); ++r) {
            if (ShownHint(grid, jobcol::kSourceFiles, r).isEmpty()) return false;
        }
        return true;
    };
    ASSERT_TRUE(Eventually([&] { return allCounted(); }));

    // The count column comes both ways: descending, then ascending.
    const int columns[] = {jobcol::kName, jobcol::kSourceFiles, jobcol::kSourceFiles, jobcol::kCreated};
    // 24 rounds cycle through the four columns, with odd rounds descending; each fourth round (3,
    // 7, ..., 23) removes a row, six in all, and round 3 removes row 3 of the current order.
    for (int round = 0; round < 24; ++round) {
        window.JobGrid()->sortByColumn(columns[round % 4], round % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        if (round % 4 == 3) window.RemoveJobRow(grid.JobAt(round % grid.rowCount()).key.toStdString());
        QTest::qWait(35);  // let counts arrive between the changes
    }
    EXPECT_EQ(grid.rowCount(), kJobs - 6);
    // One thread per remaining row; the threads of removed rows end asynchronously, so the count
    // is polled.
    ASSERT_TRUE(Eventually([&] { return window.CountThreads()->Count() == kJobs - 6; }))
        << window.CountThreads()->Count();
    for (int r = 0; r < grid.rowCount(); ++r) {
        // Each job's key equals the number of files in its folder by construction.
        const int job = grid.JobAt(r).key.toInt();
        EXPECT_EQ(ShownValue(grid, jobcol::kSourceFiles, r), job) << "job " << job;
        EXPECT_EQ(ShownHint(grid, jobcol::kSourceFiles, r), QString("Found %1 files").arg(job)) << "job " << job;
    }
}

TEST(FileCountingTest, ACountOfADeletedJobNeverReachesTheNewJobThatTakesItsKey) {
    PanelHarness harness;
    MakeFiles(harness.folder / "old", 5);
    MakeFiles(harness.folder / "new", 1);
    harness.AddJob("0", {{"IMGDIR", harness.folder / "old"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    JobGridModel& grid = *window.GridModel();
    ASSERT_TRUE(Eventually([&] { return ShownValue(grid, jobcol::kSourceFiles, 0) == 5; }))
        << ShownValue(grid, jobcol::kSourceFiles, 0);
    // Without handling events the old thread's next count waits in the mail.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    window.RemoveJobRow("0");
    harness.AddJob("0", {{"IMGDIR", harness.folder / "new"}});
    // The key "0" is reused for a job whose folder holds one file.
    window.AddJobRow("0");
    const int row = grid.RowOfJob("0");
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents();
        // Each pass delivers queued results; a value of 5 would be the deleted job's count
        // reaching the new row.
        ASSERT_NE(ShownValue(grid, jobcol::kSourceFiles, row), 5) << "pass " << i;
        QTest::qWait(10);
    }
    ASSERT_TRUE(Eventually([&] { return ShownValue(grid, jobcol::kSourceFiles, row) == 1; }))
        << ShownValue(grid, jobcol::kSourceFiles, row);
}

TEST(FileCountingTest, ClosingTheWindowWithFiftyRowsEndsEveryCountingThread) {
    // The baseline leaves out threads that earlier tests still have alive.
    const int before = ThCountFiles::LiveThreads();
    PanelHarness harness;
    MakeFiles(harness.folder / "in", 3);
    for (int i = 0; i < 50; ++i) harness.AddJob(std::to_string(i), {{"IMGDIR", harness.folder / "in"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    EXPECT_EQ(window.GridModel()->rowCount(), 50);
    EXPECT_EQ(window.CountThreads()->Count(), 50);
    EXPECT_EQ(ThCountFiles::LiveThreads(), before + 50);
    harness.CloseWindow();
    // All 50 threads have ended by the time CloseWindow returns.
    EXPECT_EQ(ThCountFiles::LiveThreads(), before);
}

TEST(FileCountingTest, AnEditedSourceFolderIsCountedAnewAndTheOldOneNoMore) {
    PanelHarness harness;
    const std::string before = harness.folder / "before";
    const std::string after = harness.folder / "after";
    MakeFiles(before, 5);
    MakeFiles(after, 2);
    fs::create_directories(harness.folder / "out");
    harness.AddJob("0", {{"NAME", "Archive"},
                         {"TYP", "1"},
                         {"ACTIVE", "YES"},
                         {"INTERVAL", "5"},
                         {"INTERVALART", "0"},
                         {"IMGDIR", before},
                         {"PRINTEDDIR", harness.folder / "out"},
                         {"FILEFILTER", "ALL Files (*.*)"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    // The status timer is stopped before the edit and stays stopped for the rest of the test.
    window.StatusTimer()->stop();
    const JobGridModel& grid = *window.GridModel();
    ASSERT_TRUE(Eventually([&] { return ShownValue(grid, jobcol::kSourceFiles, 0) == 5; }))
        << ShownValue(grid, jobcol::kSourceFiles, 0);

    // Edit acts on the selected row, so row 0 is selected first.
    window.JobGrid()->selectRow(0);
    WhenModalShows<TMoveJobSettingsWnd>([&](TMoveJobSettingsWnd& dialog) {
        dialog.ed_SrcDir->setText(QString::fromStdString(after));
        dialog.btnSave->click();
    });
    // Opens the move job dialog modally; the handler registered above changes the source folder
    // and saves.
    window.JobButtonRow().EditButton()->click();
    ASSERT_EQ(harness.Settings().ReadJobValue("0", "IMGDIR"), after);
    ASSERT_TRUE(Eventually([&] { return ShownValue(grid, jobcol::kSourceFiles, 0) == 2; }))
        << ShownValue(grid, jobcol::kSourceFiles, 0);
    EXPECT_EQ(ShownHint(grid, jobcol::kSourceFiles, 0), "Found 2 files");
    // Only one thread remains: the old folder's thread is replaced, not joined by a second.
    ASSERT_TRUE(Eventually([&] { return window.CountThreads()->Count() == 1; })) << window.CountThreads()->Count();
    // Nine more files in the old folder must not change the shown count of 2 during the following
    // 600 ms.
    MakeFiles(before, 9, "more");
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(100);
        EXPECT_EQ(ShownValue(grid, jobcol::kSourceFiles, 0), 2);
    }
}

// A job whose source folder's server is gone: its thread never returns from
// the listing. Closing the window must neither wait for it nor lose the
// placement.
TEST(FileCountingTest, ClosingWithAThreadBlockedInTheFileSystemWritesThePlacementAndGoesOn) {
    const int before = ThCountFiles::LiveThreads();
    PanelHarness harness;
    StalledFolder stalled(harness.folder / "stalled");
    // Not ready without root or /dev/fuse; under CI that is a failure, elsewhere the test is
    // skipped.
    if (!stalled.Ready()) {
        if (std::getenv("CI") != nullptr) FAIL() << stalled.Error();
        GTEST_SKIP() << "no FUSE mount here: " << stalled.Error();
    }
    MakeFiles(harness.folder / "in", 2);
    // Job 1's ordinary folder shows that counting proceeds while job 0's listing blocks.
    harness.AddJob("0", {{"IMGDIR", stalled.Path()}});
    harness.AddJob("1", {{"IMGDIR", harness.folder / "in"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.StatusTimer()->stop();
    const JobGridModel& grid = *window.GridModel();
    ASSERT_TRUE(Eventually([&] { return ShownValue(grid, jobcol::kSourceFiles, grid.RowOfJob("1")) == 2; }));
    // Job 0's listing never returns, so its hint stays empty.
    EXPECT_TRUE(ShownHint(grid, jobcol::kSourceFiles, grid.RowOfJob("0")).isEmpty()) << "the stalled job was counted";
    // Resized by 40 by 30, so the size written on close has to come from this window.
    window.resize(window.width() + 40, window.height() + 30);
    const std::string width = std::to_string(window.width());
    const std::string height = std::to_string(window.height());
    // CloseWindow has to return despite the blocked thread.
    harness.CloseWindow();
    EXPECT_EQ(harness.Root("WndWidth"), width);
    EXPECT_EQ(harness.Root("WndHeight"), height);
    EXPECT_EQ(harness.Root("PanRightVisible"), "YES");
    // The blocked thread is still alive after the close: the baseline plus one.
    EXPECT_EQ(ThCountFiles::LiveThreads(), before + 1) << "the blocked thread goes on by itself";
    // Once its call fails, the thread ends on its own.
    stalled.Release();
    EXPECT_TRUE(Eventually([&] { return ThCountFiles::LiveThreads() == before; }));
}

}  // namespace
