// The run of a move job, on the worker's own thread where it can be.

#include <atomic>

#include "WorkerFiles.h"
#include "test_worker_support.h"

using testsupport::At;
using testsupport::FakeClock;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using workertest::ClockOverride;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::FindLine;
using workertest::HoldKind;
using workertest::LogLines;
using workertest::MakeWorker;
using workertest::OtherProcessHolding;

using enum FileResult;

namespace {

// Each test gets fresh source, destination and log folders and a worker over them; members are
// built in declaration order, so the three folders exist before MakeWorker reads their paths, and
// settings changed in a test body take effect before the run starts.
class MoveJob : public ::testing::Test {
protected:
    TempDir source_{"quorvex-src"};
    TempDir dest_{"quorvex-dst"};
    TempDir logs_{"quorvex-log"};
    std::unique_ptr<TestWorker> worker_ = MakeWorker(source_.Path(), dest_.Path(), logs_.Path());

    // Resume lets the run go on the worker's own thread and WaitFor blocks until it ends, so the
    // log, counters and folders are final once this returns.
    void RunOnItsThread() {
        worker_->Resume();
        worker_->WaitFor();
    }

    // Tests pick files by this order (first, middle, last) rather than by alphabet, since the
    // listing decides which file the run meets first.
    std::vector<std::string> ListingOrder() {
        std::vector<std::string> names;
        workerfiles::FolderListing listing(source_.Path());
        workerfiles::FolderEntry entry;
        while (listing.Next(entry)) names.push_back(entry.Name);
        return names;
    }
};

// The label is padded to the log's column width; the count is the files listed in one cycle, e.g.
// Found(3) for a first cycle of three files.
std::string Found(int count) { return "Found total             : " + std::to_string(count) + " files for MOVING"; }

}  // namespace

TEST_F(MoveJob, EmptySourceFolderWritesTheHeaderAndEnds) {
    RunOnItsThread();
    const auto lines = LogLines(*worker_);
    int at = 0;
    // FindLine searches from the index of the line matched before, so these lines must appear in
    // this order.
    for (const std::string& expected : std::vector<std::string>{
             "START MOVE JOB, NAME   : moves", "Search for new files in: " + source_.Path(),
             "Moving files to        : " + dest_.Path(), std::string("File filter is         : 'ALL Files (*.*)'"),
             "No more files in       : " + source_.Path(), std::string("Move files Job complete :moves")}) {
        at = FindLine(lines, expected, at);
        ASSERT_GE(at, 0) << expected;
    }
    // An empty folder logs no count line and leaves the counters at zero.
    EXPECT_EQ(CountLinesContaining(lines, "Found total"), 0);
    EXPECT_EQ(worker_->FCounters.otherTotal, 0);
    EXPECT_TRUE(worker_->FErrorText.Empty());
}

TEST_F(MoveJob, FilesArrivingDuringTheRunAreMovedInAFurtherCycleButNotANameAlreadyHandled) {
    for (const char* name : {"a.tif", "b.pdf", "c"}) WriteFile(source_ / name, name);
    std::atomic<bool> delivered{false};
    std::string repeatedName;
    // The clock is read on the worker's thread before every move: once the
    // first file has arrived in the destination, the delivering program
    // drops two new files and one with the name of the file already moved.
    ClockOverride clock([&] {
        // The clock runs on the worker's thread while the test thread reads `delivered` after the
        // run, hence the atomic; the flag also makes the drop happen only once.
        if (!delivered.load()) {
            const auto moved = Entries(dest_.Path());
            if (!moved.empty()) {
                repeatedName = *moved.begin();
                WriteFile(source_ / "d.tif", "d.tif");
                WriteFile(source_ / "e.jpg", "e.jpg");
                // A second file under a name this run already moved must stay in the source with
                // its new content, checked below.
                WriteFile(source_ / repeatedName, "second delivery");
                delivered.store(true);
            }
        }
        return At(2024, 3, 5, 10, 0, 0);
    });
    RunOnItsThread();

    ASSERT_TRUE(delivered.load());
    const auto lines = LogLines(*worker_);
    // The first cycle counts 3 files and the second only 2 (d.tif, e.tif): the repeated name is
    // not counted again, so the totals are 3 + 2 = 5.
    const int first = FindLine(lines, Found(3));
    const int second = FindLine(lines, Found(2), first + 1);
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    // The cycle after the second logs no count line, only the end line, because the one file left
    // carries a handled name.
    EXPECT_GT(FindLine(lines, "No more files in       : " + source_.Path(), second + 1), second);
    EXPECT_EQ(CountLinesContaining(lines, "Found total"), 2);
    EXPECT_EQ(worker_->FCounters.otherTotal, 5);
    EXPECT_EQ(worker_->FCounters.otherMoved, 5);
    EXPECT_TRUE(worker_->FErrorText.Empty());
    EXPECT_EQ(Entries(dest_.Path()), (std::set<std::string>{"a.tif", "b.pdf", "c", "d.tif", "e.jpg"}));
    EXPECT_EQ(Entries(source_.Path()), std::set<std::string>{repeatedName});
    EXPECT_EQ(ReadFile(source_ / repeatedName), "second delivery");
    EXPECT_EQ(ReadFile(dest_ / repeatedName), repeatedName);
}

TEST_F(MoveJob, FilterIsASubstringSearchForTheExtension) {
    const struct {
        const char* filter;
        const char* ext;
        bool passes;
    } cases[] = {
        {"*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", ".tif", true},
        {"*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", ".TIFF", true},
        {"*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", ".ti", true},
        {"*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", ".jp", true},
        {"*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", ".p", true},
        {"*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", ".txt", false},
        {"*.tiff;*.tif;*.jpg;*.jpeg;*.pdf", "", true},
        {"ALL Files (*.*)", ".txt", true},
        {"ALL Files (*.*)", "", true},
        {"*.PDF", ".pdf", true},
        {"", "", false},
        {"", ".tif", false},
        {"tif", ".tif", false},
    };
    // A filter passes an extension found in it as a substring, ignoring case: ".ti" and ".p" pass
    // on "*.tiff;...;*.pdf", "tif" fails ".tif" because the longer text is not inside it, an empty
    // extension passes any non-empty filter, "ALL Files (*.*)" passes even ".txt", and an empty
    // filter passes nothing.
    for (const auto& c : cases) {
        worker_->FStart.settings.fileFilter = c.filter;
        EXPECT_EQ(worker_->MatchesFileFilter(c.ext), c.passes) << c.filter << " / " << c.ext;
    }
}

TEST_F(MoveJob, ListingTakesMatchingFilesOnceAndSkipsFoldersAndSockets) {
    worker_->FStart.settings.fileFilter = "*.pdf";
    WriteFile(source_ / "a.pdf", "12345");
    WriteFile(source_ / "b.txt", "");
    WriteFile(source_ / "noext", "");
    std::filesystem::create_directory(source_ / "folder.pdf");
    // A socket cannot be carried to another file system; a failed move would
    // switch the job off, so it is left where it is.
    ASSERT_TRUE(workertest::BindUnixSocket(source_ / "sock.pdf"));

    // Two records: a.pdf, and noext, whose empty extension passes; b.txt fails the filter, while
    // folder.pdf and sock.pdf are skipped though their names match.
    EXPECT_EQ(worker_->ListFiles(false), 2);
    std::set<std::string> names;
    for (const auto& record : *worker_->FFiles) {
        names.insert(record->FileName);
        EXPECT_EQ(record->Result, Pending);
        EXPECT_EQ(record->DestDir, dest_.Path());
        EXPECT_EQ(record->PageCount, 1);
        if (record->FileName == "a.pdf") {
            EXPECT_EQ(record->FileSize, 5u);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.pdf", "noext"}));
    // Any record still Pending keeps this false.
    EXPECT_FALSE(worker_->AreAllFilesMoved());

    WriteFile(source_ / "c.pdf", "");
    // The second listing counts only c.pdf, the one new name, and appends it after the earlier
    // records.
    EXPECT_EQ(worker_->ListFiles(true), 1);
    // Named once a run, however often the folder is listed.
    EXPECT_EQ(CountLinesContaining(LogLines(*worker_), "SOCKET OR DEVICE LEFT   : '" + source_ / "sock.pdf'"), 1);
    EXPECT_EQ(worker_->FFiles->back()->FileName, "c.pdf");
    // Once every record is Moved, the run counts as complete.
    for (auto& record : *worker_->FFiles) record->Result = Moved;
    EXPECT_TRUE(worker_->AreAllFilesMoved());
}

// A file the delivering program still has open for writing waits for a later
// run with one line; the run moves the others and ends as usual, and the job
// stays on. The first run after the writer closed it moves it.
TEST_F(MoveJob, AFileStillBeingWrittenWaitsAndTheRunGoesOn) {
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) WriteFile(source_ / name, name);
    // The middle file is held, so files on both sides of it still move in the same pass.
    const auto order = ListingOrder();
    ASSERT_EQ(order.size(), 3u);
    {
        // The writer holds the file only inside this block, which ends after the run has finished.
        OtherProcessHolding writer(source_ / order[1], HoldKind::OpenForWriting);
        RunOnItsThread();
    }
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(Entries(dest_.Path()), (std::set<std::string>{order[0], order[2]}));
    EXPECT_EQ(Entries(source_.Path()), std::set<std::string>{order[1]});
    // All three count as found, but only the two free ones as moved.
    EXPECT_EQ(worker_->FCounters.otherTotal, 3);
    EXPECT_EQ(worker_->FCounters.otherMoved, 2);
    const auto lines = LogLines(*worker_);
    EXPECT_EQ(
        CountLinesContaining(lines, "FILE HELD BY A WRITER   : '" + source_ / order[1] + "', LEFT FOR THE NEXT RUN"),
        1);
    EXPECT_EQ(CountLinesContaining(lines, "ERROR"), 0);
    EXPECT_GE(FindLine(lines, "No more files in       : " + source_.Path()), 0);

    // A fresh worker over the same folders, with no writer left, moves the file that waited.
    auto next = MakeWorker(source_.Path(), dest_.Path(), logs_.Path());
    next->Resume();
    next->WaitFor();
    EXPECT_EQ(next->FErrorText.Get(), "");
    EXPECT_TRUE(Entries(source_.Path()).empty());
    EXPECT_EQ(ReadFile(dest_ / order[1]), order[1]);
}

// The files a writer holds are tried again together once the others are
// moved: one whose writer lets go meanwhile moves in the same run, each
// one still held gets one line, and the job stays on.
TEST_F(MoveJob, HeldFilesAreTriedAgainTogetherAtTheEndOfTheRun) {
    for (const char* name : {"free1.tif", "free2.tif", "late.tif", "held1.tif", "held2.tif"}) {
        WriteFile(source_ / name, name);
    }
    auto late = std::make_unique<OtherProcessHolding>(source_ / "late.tif", HoldKind::OpenForWriting);
    OtherProcessHolding held1(source_ / "held1.tif", HoldKind::OpenForWriting);
    // A lock on open file description counts as held, the same as a file open for writing.
    OtherProcessHolding held2(source_ / "held2.tif", HoldKind::OfdWriteLock);
    worker_->Resume();
    // The pass is over once the free files are moved; the common attempts
    // come after it, 500 ms apart.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Entries(dest_.Path()).size() == 2; }, std::chrono::seconds(30)));
    late.reset();
    worker_->WaitFor();

    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(Entries(dest_.Path()), (std::set<std::string>{"free1.tif", "free2.tif", "late.tif"}));
    EXPECT_EQ(Entries(source_.Path()), (std::set<std::string>{"held1.tif", "held2.tif"}));
    EXPECT_EQ(worker_->FCounters.otherTotal, 5);
    EXPECT_EQ(worker_->FCounters.otherMoved, 3);
    const auto lines = LogLines(*worker_);
    EXPECT_EQ(CountLinesContaining(lines, "FILE HELD BY A WRITER"), 2);
    for (const char* name : {"held1.tif", "held2.tif"}) {
        EXPECT_EQ(
            CountLinesContaining(lines, "FILE HELD BY A WRITER   : '" + source_ / name + "', LEFT FOR THE NEXT RUN"), 1)
            << name;
    }
    EXPECT_EQ(CountLinesContaining(lines, "ERROR"), 0);
    // The end line comes after late.tif's move line, so that file moved inside this run.
    EXPECT_GT(FindLine(lines, "No more files in       : " + source_.Path()),
              FindLine(lines, "FILE MOVED TO           : '" + dest_ / "late.tif'"));
}

TEST_F(MoveJob, DayFoldersFollowTheMomentOfEachMove) {
    worker_->FStart.settings.subfolders.create = true;
    worker_->FStart.settings.subfolders.daily = true;
    for (const char* name : {"a", "b", "c"}) WriteFile(source_ / name, name);
    // Midnight passes once the first file is in its day folder.
    ClockOverride clock([&] {
        const bool firstMoved =
            workerfiles::DirectoryExists(dest_ / "20240305") && !Entries(dest_ / "20240305").empty();
        // Until the first file sits in the 5 March folder the clock reads 23:59:59, afterwards
        // 00:00:01 on 6 March, giving one file in the first day folder and two in the next: the
        // folder follows the clock at each move.
        return firstMoved ? At(2024, 3, 6, 0, 0, 1) : At(2024, 3, 5, 23, 59, 59);
    });
    RunOnItsThread();
    EXPECT_TRUE(worker_->FErrorText.Empty());
    EXPECT_EQ(Entries(dest_ / "20240305").size(), 1u);
    EXPECT_EQ(Entries(dest_ / "20240306").size(), 2u);
    EXPECT_EQ(worker_->FCounters.otherMoved, 3);
}

TEST_F(MoveJob, AFullPatternFolderEndsTheRunWithAnError) {
    worker_->FStart.settings.subfolders.create = true;
    worker_->FStart.settings.subfolders.daily = false;
    worker_->FStart.settings.subfolders.format = "box";
    // With a fixed folder "box" and a limit of 2, the third file finds the folder full and ends
    // the run with an error naming it.
    worker_->FStart.settings.subfolders.maxFiles = 2;
    std::filesystem::create_directory(dest_ / "box");
    for (const char* name : {"a", "b", "c"}) WriteFile(source_ / name, name);
    RunOnItsThread();
    EXPECT_EQ(worker_->FErrorText.Get(), "Max. files in dest directory reached " + dest_ / "box");
    EXPECT_EQ(Entries(dest_ / "box").size(), 2u);
    EXPECT_EQ(Entries(source_.Path()).size(), 1u);
    // All three were listed; two moved and one stays in the source.
    EXPECT_EQ(worker_->FCounters.otherTotal, 3);
    EXPECT_EQ(worker_->FCounters.otherMoved, 2);
}

TEST_F(MoveJob, MaintenanceWindowStopsBeforeTheNextFile) {
    // The clock stands at 22:00, past the 21:30 maintenance start, so the run lists the file and
    // stops before moving it.
    FakeClock clock(At(2024, 3, 5, 22, 0, 0));
    worker_->FStart.hasMaintenance = true;
    worker_->FStart.maintenanceStart = At(2024, 3, 5, 21, 30, 0);
    WriteFile(source_ / "a", "a");
    RunOnItsThread();
    const auto lines = LogLines(*worker_);
    EXPECT_GT(FindLine(lines, "STOP - MAINTENANCE TIME"), FindLine(lines, Found(1)));
    EXPECT_TRUE(worker_->Terminated());
    EXPECT_GE(FindLine(lines, "Files left in           : " + source_.Path() + " (1)"), 0);
    EXPECT_EQ(Entries(source_.Path()), std::set<std::string>{"a"});
    // Here the total stays 0 although a count of one file was logged.
    EXPECT_EQ(worker_->FCounters.otherTotal, 0);
    EXPECT_TRUE(worker_->FErrorText.Empty());
}

// A stop request (the job switched off, the service stopping) ends the run
// after the file in hand, however long the backlog; the rest waits in place.
TEST_F(MoveJob, AStopRequestEndsTheRunAfterTheFileInHand) {
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) WriteFile(source_ / ("f" + std::to_string(i)), "fax");
    // The clock is read on the worker's thread before every move.
    ClockOverride clock([&] {
        // The stop is requested from the clock reading before each move once a file has arrived,
        // i.e. before the second move.
        if (!Entries(dest_.Path()).empty()) worker_->Terminate();
        return At(2024, 3, 5, 10, 0, 0);
    });
    RunOnItsThread();

    const size_t moved = Entries(dest_.Path()).size();
    EXPECT_GE(moved, 1u);
    // One or two files may have moved; each one still counts as a move.
    EXPECT_LE(moved, 2u);
    EXPECT_EQ(moved + Entries(source_.Path()).size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(worker_->FCounters.otherMoved, static_cast<int32_t>(moved));
    EXPECT_TRUE(worker_->FErrorText.Empty()) << "a stop is no failure: the job stays on";
    const auto lines = LogLines(*worker_);
    EXPECT_EQ(CountLinesContaining(lines, "Found total"), 1);
    EXPECT_GE(FindLine(lines, "Files left in           : " + source_.Path() + " (" +
                                  std::to_string(static_cast<size_t>(kFiles) - moved) + ")"),
              0);
    // A stopped run never logs that the folder is empty.
    EXPECT_EQ(CountLinesContaining(lines, "No more files in"), 0);
}

TEST_F(MoveJob, FailedSetUpMovesNothing) {
    WriteFile(source_ / "a", "a");
    // An error text set before the run is treated as a failed set-up, and the run logs it and
    // moves nothing.
    worker_->FErrorText = "DON'T FOUND DESTINATION DIRECTORY";
    worker_->RunMoveJob(false);
    const auto lines = LogLines(*worker_);
    const int aborted = FindLine(lines, "ERROR Job aborted      : 'DON'T FOUND DESTINATION DIRECTORY'");
    ASSERT_GE(aborted, 0);
    // The aborted line is followed at once by the version line.
    EXPECT_EQ(FindLine(lines, "Quorvex Version: 1.0.3.4"), aborted + 1);
    EXPECT_EQ(Entries(source_.Path()), std::set<std::string>{"a"});
    EXPECT_EQ(worker_->FCounters.otherTotal, 0);
}
