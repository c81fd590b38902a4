// Choosing the destination folder of a file and moving it there.

#include <chrono>
#include <optional>

#include "Paths.h"
#include "Strings.h"

#include "OtherUser.h"
#include "WorkerCopyFaults.h"
#include "WorkerTargetNames.h"
#include "WorkerFiles.h"
#include "test_worker_support.h"

using testsupport::At;
using testsupport::FakeClock;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::FindLine;
using workertest::HoldKind;
using workertest::LogLines;
using workertest::MakeWorker;
using Problem = TestWorker::Destination::Problem;
using workertest::OtherProcessHolding;

using enum FileResult;

namespace {

// 2024-03-05 14:07:09: date "20240305", time "1407", hour "14".
const TDateTime kMoment = At(2024, 3, 5, 14, 7, 9);
// The moment written as one 14-digit string; prefixed names below are this stamp, an underscore
// and the original name, e.g. "20240305140709_a.tif".
const char* const kStamp = "20240305140709";

// Creates the folder and, in it, empty files f0 to f(count-1); used to bring a destination
// subfolder up to or past its file limit.
void FillWithFiles(const std::string& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) WriteFile(folder + "/f" + std::to_string(i), "");
}

// Members are initialised in declaration order, so the three temporary folders exist before
// worker_ is built from their paths; the fake clock stays at kMoment for every test.
class Destinations : public ::testing::Test {
protected:
    TempDir source_{"quorvex-src"};
    TempDir dest_{"quorvex-dst"};
    TempDir logs_{"quorvex-log"};
    FakeClock clock_{kMoment};
    std::unique_ptr<TestWorker> worker_ = MakeWorker(source_.Path(), dest_.Path(), logs_.Path());

    // Writes the file into the source folder and returns a record holding only its name, the way a
    // run would find it there.
    FileRecord Record(const std::string& name, const std::string& content = "image") {
        WriteFile(source_ / name, content);
        FileRecord record;
        record.FileName = name;
        return record;
    }
};

}  // namespace

TEST_F(Destinations, FolderFollowsTheSubfolderSettings) {
    const struct {
        bool createSubDirs;
        bool daySubDirs;
        const char* format;
        std::optional<int32_t> maxFiles;
        const char* expected;  // below the destination; "" is the destination itself
    } cases[] = {
        {true, false, "%INC_NR%", {}, "0"},  // first: the day folder below would count as number 20240305
        {false, true, "x", {}, ""},
        {false, false, "x", {}, ""},
        {true, true, "printed-%DATE%-%TIME%-%INC_NR%", 1, "20240305"},
        {true, false, "printed-%DATE%-%TIME%-%INC_NR%", 900, "printed-20240305-1407-0"},
        {true, false, "%HOUR%h-%DATE%", {}, "14h-20240305"},
        {true, false, "%DATE%_%DATE%", 0, "20240305_20240305"},
        {true, false, "%date%", {}, "%date%"},
    };
    // All cases share one destination folder, so folders made by earlier cases stay for later
    // ones; the "%INC_NR%" case runs first because the day folder "20240305" made by the fourth
    // case would otherwise be taken as number 20240305.
    for (const auto& c : cases) {
        worker_->FStart.settings.subfolders = {c.createSubDirs, c.daySubDirs, c.format, c.maxFiles};
        // An empty expected text means the destination itself. E.g. with createSubDirs false, the
        // daily flag and format are ignored and dest_ is returned.
        const std::string expected = *c.expected ? dest_ / c.expected : dest_.Path();
        EXPECT_EQ(worker_->GetDestinationDir().path, expected) << c.format;
        // The chosen folder is also created by the call, not only named.
        EXPECT_TRUE(workerfiles::DirectoryExists(expected)) << c.format;
        EXPECT_TRUE(worker_->FErrorText.Empty());
    }
}

// With daily folders on, the format "box" is ignored and the limit of 2 is not applied: the day
// folder already holds 5 files and is still chosen.
TEST_F(Destinations, DayFoldersHaveNoFileLimit) {
    worker_->FStart.settings.subfolders.create = true;
    worker_->FStart.settings.subfolders.daily = true;
    worker_->FStart.settings.subfolders.format = "box";
    worker_->FStart.settings.subfolders.maxFiles = 2;
    FillWithFiles(dest_ / "20240305", 5);
    EXPECT_EQ(worker_->GetDestinationDir().path, dest_ / "20240305");
}

// A format without %INC_NR% cannot move on to a next folder, so reaching the limit is an error.
// Only files count: box holds 2 files and 3 folders, so a limit of 3 is not reached, while 2 and 1
// are. 0, no value and negative values mean no limit.
TEST_F(Destinations, AFullPatternFolderWithoutNumberIsReportedUnlessThereIsNoLimit) {
    worker_->FStart.settings.subfolders.create = true;
    worker_->FStart.settings.subfolders.format = "box";
    FillWithFiles(dest_ / "box", 2);
    for (int i = 0; i < 3; ++i) std::filesystem::create_directory(dest_ / ("box/sub" + std::to_string(i)));
    const struct {
        std::optional<int32_t> maxFiles;  // as the settings read "0", "", "abc", "-3", "3", " 2 ", "2", "1"
        bool full;
    } cases[] = {{0, false}, {{}, false}, {{}, false}, {-3, false}, {3, false}, {2, true}, {2, true}, {1, true}};
    for (const auto& c : cases) {
        // The error text stays on the worker between calls, so each case clears it before checking
        // what this call set.
        worker_->FErrorText = "";
        worker_->FStart.settings.subfolders.maxFiles = c.maxFiles;
        const TestWorker::Destination result = worker_->GetDestinationDir();
        if (c.full) {
            EXPECT_EQ(result.problem, Problem::MaxFilesReached) << c.maxFiles.value_or(-1);
            EXPECT_EQ(worker_->FErrorText.Get(), "Max. files in dest directory reached " + dest_ / "box");
        } else {
            EXPECT_TRUE(result.Usable());
            EXPECT_EQ(result.path, dest_ / "box") << c.maxFiles.value_or(-1);
        }
    }
}

// 899 files under a limit of 900 keep folder 0; the 900th file fills it, so number 1 is created. A
// second call returns 1 again because that folder is still empty.
TEST_F(Destinations, NumberedFoldersFillUpOneAfterTheOther) {
    worker_->FStart.settings.subfolders.create = true;
    worker_->FStart.settings.subfolders.format = "printed-%DATE%-%TIME%-%INC_NR%";
    worker_->FStart.settings.subfolders.maxFiles = 900;
    FillWithFiles(dest_ / "printed-20240305-1407-0", 899);
    EXPECT_EQ(worker_->GetDestinationDir().path, dest_ / "printed-20240305-1407-0");
    WriteFile(dest_ / "printed-20240305-1407-0/f899", "");
    EXPECT_EQ(worker_->GetDestinationDir().path, dest_ / "printed-20240305-1407-1");
    EXPECT_TRUE(workerfiles::DirectoryExists(dest_ / "printed-20240305-1407-1"));
    EXPECT_EQ(worker_->GetDestinationDir().path, dest_ / "printed-20240305-1407-1");
}

// Each case fails to create its subfolder: a file blocks the day folder, a missing parent level is
// not created, and "../" or a leading "/" would leave the destination. Each case gives the same
// code and a text naming the destination.
TEST_F(Destinations, SubfolderThatCannotBeCreatedIsReported) {
    const struct {
        bool daySubDirs;
        const char* format;
    } cases[] = {{true, ""}, {false, "missing-level/%DATE%"}, {false, "../escape-%DATE%"}, {false, "/abs-%DATE%"}};
    WriteFile(dest_ / "20240305", "a file, not a folder");
    worker_->FStart.settings.subfolders.create = true;
    for (const auto& c : cases) {
        worker_->FErrorText = "";
        worker_->FStart.settings.subfolders.daily = c.daySubDirs;
        worker_->FStart.settings.subfolders.format = c.format;
        EXPECT_EQ(worker_->GetDestinationDir().problem, Problem::CantCreateSubdir) << c.format;
        EXPECT_EQ(worker_->FErrorText.Get(), "Can't create subdir on " + dest_.Path());
    }
    // The "../" case has made nothing beside the destination folder.
    EXPECT_FALSE(workerfiles::EntryExists(dest_.Path() + "/../escape-20240305"));
}

// Only folders whose name is the pattern's text with digits in place of %INC_NR% count. E.g. for
// "p-%INC_NR%-s", p-3-s and p-10-s give 10, while p-40-x, p--s, q-50-s and the file p-99-s are
// skipped. In the fourth case the 20-digit number, above the uint64_t maximum, is not counted.
TEST_F(Destinations, HighestNumberCountsOnlyMatchingFolders) {
    const struct {
        const char* name;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        uint64_t expected;
    } cases[] = {
        {"p-%INC_NR%-s", {"p-3-s", "p-10-s", "p-40-x", "p--s", "q-50-s"}, {"p-99-s"}, 10},
        {"%INC_NR%", {"4", "12", "12a", "-20", "x"}, {"77"}, 12},
        {"%INC_NR%-x", {"5-x", "6"}, {}, 0},
        {"p%INC_NR%", {"p5", "pabc", "p-7", "p", "p99999999999999999999"}, {}, 5},
        {"p%INC_NR%", {}, {}, 0},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so entries of one case never count in another.
        TempDir folder;
        for (const auto& name : c.folders) std::filesystem::create_directory(folder / name);
        for (const auto& name : c.files) WriteFile(folder / name, "");
        const std::string name = c.name;
        // The third argument is where %INC_NR% stands in the pattern, as Pos reports it.
        EXPECT_EQ(worker_->FindHighestIncNr(folder.Path(), name, Pos("%INC_NR%", name)), c.expected) << c.name;
    }
}

// With only the number as format and a limit of 2, each folder takes two files before the next
// number is made: files 0 to 4 land in 0, 0, 1, 1, 2.
TEST_F(Destinations, NumberOnlyPatternWithLimitCountsUp) {
    worker_->FStart.settings.subfolders.create = true;
    worker_->FStart.settings.subfolders.format = "%INC_NR%";
    worker_->FStart.settings.subfolders.maxFiles = 2;
    std::vector<std::string> chosen;
    for (int file = 0; file < 5; ++file) {
        const std::string dir = worker_->GetDestinationDir().path;
        // Strips the destination path and its separator, leaving only the subfolder name.
        chosen.push_back(dir.substr(dest_.Path().size() + 1));
        WriteFile(dir + "/f" + std::to_string(file), "");
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"0", "0", "1", "1", "2"}));
}

// CheckOnly answers Pending and changes nothing, not even the record's flags; the following Move
// of the same record then really moves it.
TEST_F(Destinations, MoveAndCheckOnly) {
    FileRecord record = Record("a.tif", "abc");
    EXPECT_EQ(worker_->MoveFileToDest(dest_.Path(), record, TestWorker::MoveMode::CheckOnly), Pending);
    EXPECT_FALSE(record.IsMoved);
    EXPECT_FALSE(record.HasError);
    EXPECT_EQ(Entries(source_.Path()), std::set<std::string>{"a.tif"});
    EXPECT_TRUE(Entries(dest_.Path()).empty()) << "the write test leaves nothing behind";

    EXPECT_EQ(worker_->MoveFileToDest(dest_.Path(), record, TestWorker::MoveMode::Move), Moved);
    EXPECT_TRUE(record.IsMoved);
    EXPECT_FALSE(record.HasError);
    EXPECT_TRUE(Entries(source_.Path()).empty());
    EXPECT_EQ(ReadFile(dest_ / "a.tif"), "abc");
    EXPECT_GE(FindLine(LogLines(*worker_), "FILE MOVED TO           : '" + dest_ / "a.tif" + "'"), 0);
    EXPECT_TRUE(worker_->FErrorText.Empty());
}

// In every case the old a.tif stays. Keep refuses at once; AddPrefix stores the file under the
// stamped name, unless that name is taken too, and then it refuses the same way.
TEST_F(Destinations, ExistingTargetIsNeverReplaced) {
    const struct {
        WhenTargetExists whenTargetExists;
        bool prefixedExists;
        FileResult expected;
    } cases[] = {{WhenTargetExists::Keep, false, ExistsInDestination},
                 {WhenTargetExists::AddPrefix, true, ExistsInDestination},
                 {WhenTargetExists::AddPrefix, false, Moved}};
    const std::string prefixedName = std::string(kStamp) + "_a.tif";
    for (const auto& c : cases) {
        // A fresh destination per case, so a prefixed file stored by one case cannot block the
        // next.
        TempDir dest;
        WriteFile(dest / "a.tif", "old");
        if (c.prefixedExists) WriteFile(dest / prefixedName, "older");
        FileRecord record = Record("a.tif", "new");
        worker_->FStart.settings.whenTargetExists = c.whenTargetExists;
        worker_->FErrorText = "";
        EXPECT_EQ(worker_->MoveFileToDest(dest.Path(), record, TestWorker::MoveMode::Move), c.expected);
        EXPECT_EQ(ReadFile(dest / "a.tif"), "old");
        if (c.expected == Moved) {
            EXPECT_EQ(ReadFile(dest / prefixedName), "new");
            EXPECT_GE(FindLine(LogLines(*worker_), "FILE MOVED TO           : '" + dest / prefixedName + "'"), 0);
        } else {
            EXPECT_EQ(ReadFile(source_ / "a.tif"), "new");
            EXPECT_TRUE(record.HasError);
            EXPECT_FALSE(record.IsMoved);
            EXPECT_EQ(worker_->FErrorText.Get(), "FILE EXISTS ALLREADY IN DESTINATON DIRECTORY");
            EXPECT_GE(FindLine(LogLines(*worker_),
                               "ERROR: FILE EXISTS ALLREADY IN DESTINATON DIRECTORY  '" + dest / "a.tif" + "'"),
                      0);
        }
        // Removes the source left by a refused case; after a move it is already gone, and remove
        // just returns false.
        std::filesystem::remove(source_ / "a.tif");
    }
}

// A name at the file system's limit sent twice: the prefixed name is cut to
// fit, keeping the prefix and the extension, never inside a UTF-8 character.
TEST(PrefixedName, CutsTheNameBeforeItsExtensionToFit) {
    // The prefix is 15 bytes: the 14-digit stamp and an underscore.
    const std::string prefix = std::string(kStamp) + "_";
    const std::string ae = "\xc3\xa4";  // one character, two bytes
    std::string umlauts;
    for (int i = 0; i < 125; ++i) umlauts += ae;
    // The umlaut case is "x", 125 two-byte characters and ".tif", 255 bytes in all. With the
    // 15-byte prefix and ".tif", 236 bytes remain; "x" takes 1, and 235 bytes hold 117 whole
    // characters, so the result is 254 bytes and no character is split.
    std::string cutUmlauts;
    for (int i = 0; i < 117; ++i) cutUmlauts += ae;
    const struct {
        const char* what;
        std::string name, expected;
    } cases[] = {
        {"short", "a.tif", prefix + "a.tif"},
        {"at the limit", std::string(251, 'x') + ".tif", prefix + std::string(236, 'x') + ".tif"},
        {"no extension", std::string(255, 'y'), prefix + std::string(240, 'y')},
        {"cut inside a character", "x" + umlauts + ".tif", prefix + "x" + cutUmlauts + ".tif"},
        {"an extension longer than the room", "a." + std::string(253, 'e'), prefix + "a." + std::string(238, 'e')},
        {"only an extension", "." + std::string(254, 'h'), prefix + "." + std::string(239, 'h')},
    };
    for (const auto& c : cases) {
        // The last argument is the limit in bytes. E.g. 251 'x' and ".tif" are 255 bytes; the
        // prefix adds 15, so 15 'x' are cut, leaving 236. An extension too long to keep whole is
        // itself cut from its end, as in the fifth and sixth cases.
        const std::string prefixed = workerfiles::PrefixedName(prefix, c.name, 255);
        EXPECT_EQ(prefixed, c.expected) << c.what;
        EXPECT_LE(prefixed.size(), 255u) << c.what;
    }
}

TEST_F(Destinations, ALongNameSentTwiceIsStoredUnderAShortenedPrefixedName) {
    workertest::OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    const std::string name = std::string(251, 'n') + ".tif";
    const std::string prefixed = std::string(kStamp) + "_" + std::string(236, 'n') + ".tif";
    worker_->FStart.settings.whenTargetExists = WhenTargetExists::AddPrefix;
    // The second destination lies on another file system, where a rename fails, so the move there
    // cannot be a plain rename; the shortened prefixed name must work both ways.
    for (const std::string& dest : {dest_.Path(), otherFs.Path()}) {
        SCOPED_TRACE(dest);
        WriteFile(dest + "/" + name, "first");
        FileRecord record = Record(name, "second");
        EXPECT_EQ(worker_->MoveFileToDest(dest, record, TestWorker::MoveMode::Move), Moved);
        EXPECT_EQ(worker_->FErrorText.Get(), "");
        EXPECT_EQ(ReadFile(dest + "/" + prefixed), "second");
        EXPECT_EQ(ReadFile(dest + "/" + name), "first");
        EXPECT_TRUE(Entries(source_.Path()).empty());
    }
}

// A folder that does not exist gives MoveFailed with code 1002. A destination already marked as
// failed gives SubdirMissing, and the log names it by its marker. In both cases the source keeps
// its content and the record is marked with an error.
TEST_F(Destinations, DestinationFailuresHaveTheirCodesAndLeaveTheSource) {
    const struct {
        TestWorker::Destination dest;
        std::string logged;  // the folder as the job log names it
        FileResult expected;
        std::string message;
    } cases[] = {
        {dest_ / "missing", dest_ / "missing", MoveFailed, "FILE CAN NOT BE MOVED TO DESTINATON DIRECTORY (1002)"},
        {TestWorker::Destination::Failed(Problem::CantCreateSubdir), "THF_CANTCREATESUBDIR", SubdirMissing,
         "CAN'T CREATE SUBDIRECTORY IN IN DESTINATON FOLDER"},
    };
    for (const auto& c : cases) {
        FileRecord record = Record("a.tif", "keep");
        worker_->FErrorText = "";
        EXPECT_EQ(worker_->MoveFileToDest(c.dest, record, TestWorker::MoveMode::Move), c.expected) << c.logged;
        EXPECT_EQ(worker_->FErrorText.Get(), c.message);
        EXPECT_TRUE(record.HasError);
        EXPECT_EQ(ReadFile(source_ / "a.tif"), "keep");
        // The log line joins the message and the folder and file name as "ERROR: <message>,
        // '<folder>/a.tif'".
        EXPECT_GE(FindLine(LogLines(*worker_), "ERROR: " + c.message + ", '" + c.logged + "/a.tif'"), 0) << c.logged;
    }
    EXPECT_FALSE(workerfiles::EntryExists(dest_ / "a.tif"));
}

TEST_F(Destinations, TheWriteTestNeverUsesAnEntryPreparedUnderAForeseeableName) {
    // The names an older write test used: a folder that cannot be removed,
    // and a link that would make the test write wherever it points.
    const std::string leftover = dest_ / (workerfiles::kTemporaryPrefix + std::string(kStamp) + "_tmpFile.txt");
    // The leftover is a folder holding one file, so it cannot be taken away as an empty entry.
    FillWithFiles(leftover, 1);
    TempDir elsewhere;
    const std::string bait = dest_ / (std::string(kStamp) + "_tmpFile.txt");
    // A link under the stamped name pointing into another folder; writing through it would create
    // "written" there.
    ASSERT_EQ(::symlink((elsewhere / "written").c_str(), bait.c_str()), 0);

    FileRecord record = Record("a.tif", "fax");
    EXPECT_EQ(worker_->MoveFileToDest(dest_.Path(), record, TestWorker::MoveMode::Move), Moved);
    EXPECT_EQ(ReadFile(dest_ / "a.tif"), "fax");
    EXPECT_TRUE(workertest::Entries(elsewhere.Path()).empty());
    // The destination ends with the fax and both prepared entries, none of them replaced or
    // removed.
    EXPECT_EQ(workertest::Entries(dest_.Path()),
              (std::set<std::string>{"a.tif", ExtractFileName(leftover), ExtractFileName(bait)}));
}

// The full folder comes back as a destination with a problem; moving to it answers SubdirMissing
// but keeps the max-files text, not the subdirectory text seen above.
TEST_F(Destinations, FullPatternFolderEndsAMoveWithItsOwnText) {
    worker_->FStart.settings.subfolders.create = true;
    worker_->FStart.settings.subfolders.format = "box";
    worker_->FStart.settings.subfolders.maxFiles = 1;
    FillWithFiles(dest_ / "box", 1);
    FileRecord record = Record("a.tif");
    const TestWorker::Destination dest = worker_->GetDestinationDir();
    EXPECT_EQ(worker_->MoveFileToDest(dest, record, TestWorker::MoveMode::Move), SubdirMissing);
    EXPECT_EQ(worker_->FErrorText.Get(), "Max. files in dest directory reached " + dest_ / "box");
    EXPECT_TRUE(workerfiles::EntryExists(source_ / "a.tif"));
}

// A file held by a writer (a fax still arriving) is not moved: no error is
// set, so the job stays on, and the run tries it again with its other held
// files. A reader's lock of any kind holds nothing.
TEST_F(Destinations, OnlyAFileHeldByAWriterWaitsForALaterRun) {
    const struct {
        HoldKind kind;
        FileResult expected;
    } cases[] = {{HoldKind::OpenForWriting, SourceHeld},
                 {HoldKind::OfdWriteLock, SourceHeld},
                 {HoldKind::FlockExclusive, Moved},
                 {HoldKind::OpenForReading, Moved},
                 {HoldKind::FlockShared, Moved}};
    // Both modes run every kind of hold: a writer's hold gives SourceHeld in each mode, and the
    // other holds give Moved, or Pending when only checking.
    for (const auto mode : {TestWorker::MoveMode::CheckOnly, TestWorker::MoveMode::Move}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(workertest::HoldKindName(c.kind));
            FileRecord record = Record("fax.tif", "being written");
            worker_->FErrorText = "";
            FileResult result;
            {
                // The other process holds the file only inside this block, so cleanup below does
                // not race with it.
                OtherProcessHolding other(source_ / "fax.tif", c.kind);
                result = worker_->MoveFileToDest(dest_.Path(), record, mode);
            }
            const FileResult expected =
                c.expected == Moved && mode == TestWorker::MoveMode::CheckOnly ? Pending : c.expected;
            EXPECT_EQ(result, expected);
            EXPECT_EQ(worker_->FErrorText.Get(), "");
            EXPECT_FALSE(record.HasError);
            if (c.expected == SourceHeld) {
                EXPECT_FALSE(record.IsMoved);
                EXPECT_EQ(ReadFile(source_ / "fax.tif"), "being written");
                EXPECT_TRUE(Entries(dest_.Path()).empty());
            } else if (mode == TestWorker::MoveMode::Move) {
                EXPECT_EQ(ReadFile(dest_ / "fax.tif"), "being written");
                std::filesystem::remove(dest_ / "fax.tif");
            }
            // Removes the source whether or not it was moved, so the next case's Record starts
            // alone.
            std::filesystem::remove(source_ / "fax.tif");
        }
    }
}

// A file that left the source folder during the run (its owner removed or
// renamed it) is no reason to stop the job: the line names the source, in
// either mode and for the error folder too.
TEST_F(Destinations, ASourceFileThatLeftTheFolderIsSaidAndStopsNothing) {
    for (const auto mode : {TestWorker::MoveMode::CheckOnly, TestWorker::MoveMode::Move}) {
        // A record for a name never written, as if it had been removed after the run listed it.
        FileRecord record;
        record.FileName = "gone.tif";
        worker_->FErrorText = "";
        EXPECT_EQ(worker_->MoveFileToDest(dest_.Path(), record, mode), SourceGone);
        EXPECT_EQ(worker_->FErrorText.Get(), "");
        EXPECT_FALSE(record.HasError);
        EXPECT_FALSE(record.IsMoved);
    }
    const auto lines = LogLines(*worker_);
    // One line per mode, each naming the path in the source folder; no ERROR line is written for
    // it in either mode.
    EXPECT_EQ(CountLinesContaining(lines, "FILE LEFT THE FOLDER    : '" + source_ / "gone.tif" + "' DURING THE RUN"),
              2);
    EXPECT_EQ(CountLinesContaining(lines, "ERROR"), 0);
}

TEST_F(Destinations, MoveToAnotherFileSystemFailingHalfwayLeavesTheFileInTheSource) {
    workertest::OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    FileRecord record = Record("fax.tif", std::string(400 * 1024, 'z'));
    // The hook makes the copy fail when it writes the data; the log below shows this failure
    // reported as "No space left on device".
    workerfiles::SetCopyFaultHook([](workerfiles::CopyStep step) { return step == workerfiles::CopyStep::WriteData; });
    const FileResult result = worker_->MoveFileToDest(otherFs.Path(), record, TestWorker::MoveMode::Move);
    // The hook is cleared right after the call, before any assertion can return early, so the
    // retry below and other tests copy without faults.
    workerfiles::SetCopyFaultHook(nullptr);
    EXPECT_EQ(result, MoveFailed);
    EXPECT_EQ(worker_->FErrorText.Get(), "FILE CAN NOT BE MOVED TO DESTINATON DIRECTORY (1003)");
    // The system's reason follows the line of the failure.
    const auto lines = LogLines(*worker_);
    // The index of the failure line; if no line matches, find_if gives end(), the index equals the
    // size, and the ASSERT_LT below fails instead of reading past the end.
    const auto failure =
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& line) {
                         return line.find("ERROR: FILE CAN NOT BE MOVED TO DESTINATON DIRECTORY (1003), '") !=
                                std::string::npos;
                     }) -
        lines.begin();
    ASSERT_LT(failure + 1, static_cast<long>(lines.size()));
    EXPECT_NE(lines[failure + 1].find("ERROR REASON            : write copy: No space left on device"),
              std::string::npos)
        << lines[failure + 1];
    EXPECT_EQ(ReadFile(source_ / "fax.tif"), std::string(400 * 1024, 'z'));
    // The failed copy leaves no partial file on the other file system.
    EXPECT_TRUE(Entries(otherFs.Path()).empty());

    // The same record moves on the next attempt, so the failure left nothing that blocks a retry.
    EXPECT_EQ(worker_->MoveFileToDest(otherFs.Path(), record, TestWorker::MoveMode::Move), Moved);
    EXPECT_EQ(ReadFile(otherFs.Path() + "/fax.tif"), std::string(400 * 1024, 'z'));
}

TEST_F(Destinations, CountingAndRemovingEmptySubfolders) {
    FillWithFiles(dest_ / "full", 3);
    std::filesystem::create_directories(dest_ / "full/inner");
    std::filesystem::create_directories(dest_ / "empty");
    std::filesystem::create_directories(dest_ / "onlyfolders/inner");
    // Only files count: "full" holds three files and the folder "inner", giving 3. A missing
    // folder gives 0.
    EXPECT_EQ(worker_->CountFiles(dest_ / "full"), 3);
    EXPECT_EQ(worker_->CountFiles(dest_ / "missing"), 0);

    // Only "empty" goes: "onlyfolders" stays although it holds just an empty folder, and the
    // missing folder and the failure marker change nothing here.
    for (const char* name : {"full", "empty", "onlyfolders", "missing"}) worker_->RemoveDirIfEmpty(dest_ / name);
    worker_->RemoveDirIfEmpty("THF_CANTCREATESUBDIR");
    EXPECT_EQ(Entries(dest_.Path()), (std::set<std::string>{"full", "onlyfolders"}));

    // The configured destination folder stays even when empty.
    TempDir emptyDest;
    worker_->FStart.settings.destDir = emptyDest.Path();
    // The configured destination is kept even when written with a trailing separator.
    worker_->RemoveDirIfEmpty(emptyDest.Path() + "/");
    EXPECT_TRUE(workerfiles::DirectoryExists(emptyDest.Path()));
}

// What a folder is decides how it is opened, not where its text starts: the
// configured error folder below the destination folder is used as
// configured, like the same folder anywhere else, while a generated
// subfolder of that kind is refused.
TEST_F(Destinations, AnErrorFolderBelowTheDestinationIsAConfiguredFolder) {
    const testsupport::OtherUser user = testsupport::UnprivilegedUser();
    REQUIRE_OTHER_USER(user);
    TempDir elsewhere{"quorvex-err"};
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string delivered;  // where the file arrives
    } cases[] = {
        {"a link to a folder elsewhere",
         [&](const std::string& path) { ASSERT_EQ(::symlink(elsewhere.Path().c_str(), path.c_str()), 0); },
         elsewhere.Path()},
        {"a folder of another user",
         [&](const std::string& path) {
             // Giving the folder to another user needs the right to change ownership, which
             // REQUIRE_OTHER_USER checks above.
             ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
             ASSERT_EQ(::chown(path.c_str(), user.uid, user.gid), 0);
         },
         dest_ / "errors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(dest_ / "errors");
        // Written with a trailing separator, as a settings dialog may leave it.
        worker_->FStart.settings.errorDir = dest_ / "errors/";
        // An empty answer: the configured error folder is not taken for a generated subfolder,
        // though it lies below the destination.
        EXPECT_EQ(worker_->GeneratedSubfolder(worker_->FStart.settings.errorDir), "");
        FileRecord record = Record("broken.tif", "not an image");
        // In the link case the file arrives in the folder the link points to; in the other case,
        // in the other user's folder.
        EXPECT_EQ(worker_->MoveFileToDest(worker_->FStart.settings.errorDir, record, TestWorker::MoveMode::Move), Moved)
            << worker_->FErrorText.Get();
        EXPECT_EQ(ReadFile(c.delivered + "/broken.tif"), "not an image");
        std::filesystem::remove(c.delivered + "/broken.tif");

        // The same entry as a generated subfolder is still refused.
        worker_->FStart.settings.subfolders.create = true;
        worker_->FStart.settings.subfolders.daily = false;
        worker_->FStart.settings.subfolders.format = "errors";
        // The error folder now points elsewhere, so dest_/errors is only a generated subfolder
        // named by the format, and it is refused.
        worker_->FStart.settings.errorDir = elsewhere / "other";
        EXPECT_EQ(worker_->GetDestinationDir().problem, Problem::CantCreateSubdir);
        worker_->FStart.settings.subfolders.create = false;
        // Removes the link itself, not its target, or the now empty folder, so the next case can
        // make the entry again.
        std::filesystem::remove(dest_ / "errors");
    }
}

// Only the service's own record makes a file count as moved by a move cut
// short (see test_worker_kill.cpp). A file in the destination that merely
// looks like such a leftover (a whole copy with the source's time and bytes,
// the source itself under a second name) is another file: the source is
// stored beside it under the prefixed name, or stays with code 10.
TEST_F(Destinations, AFileThatOnlyLooksLikeAMovedCopyIsAnotherFile) {
    const std::string content(100000, 'f');
    const std::string prefixed = std::string(kStamp) + "_fax.tif";
    for (const bool hardLink : {false, true}) {
        for (const auto when : {WhenTargetExists::AddPrefix, WhenTargetExists::Keep}) {
            for (const auto mode : {TestWorker::MoveMode::Move, TestWorker::MoveMode::CheckOnly}) {
                SCOPED_TRACE(std::string(hardLink ? "hard link" : "copy with times") +
                             (when == WhenTargetExists::AddPrefix ? ", prefix" : ", no prefix") +
                             (mode == TestWorker::MoveMode::Move ? ", move" : ", check"));
                FileRecord record = Record("fax.tif", content);
                if (hardLink) {
                    // A hard link gives the destination the very inode of the source under the
                    // same name.
                    ASSERT_EQ(::link((source_ / "fax.tif").c_str(), (dest_ / "fax.tif").c_str()), 0);
                } else {
                    // cp -p copies the content along with mode, owner and times, so the
                    // destination file matches the source in time and bytes.
                    ASSERT_EQ(testsupport::RunProgram({"cp", "-p", source_ / "fax.tif", dest_ / "fax.tif"}).exitCode,
                              0);
                }
                worker_->FStart.settings.whenTargetExists = when;
                worker_->FErrorText = "";

                const FileResult result = worker_->MoveFileToDest(dest_.Path(), record, mode);
                // In all eight combinations the look-alike file in the destination keeps its
                // content.
                EXPECT_EQ(ReadFile(dest_ / "fax.tif"), content);
                // Keep refuses in both modes. With the prefix, Move stores the source beside the
                // look-alike and empties the source folder, and CheckOnly answers Pending.
                if (when == WhenTargetExists::Keep) {
                    EXPECT_EQ(result, ExistsInDestination);
                    EXPECT_EQ(ReadFile(source_ / "fax.tif"), content);
                } else if (mode == TestWorker::MoveMode::Move) {
                    EXPECT_EQ(result, Moved);
                    EXPECT_EQ(ReadFile(dest_ / prefixed), content);
                    EXPECT_TRUE(Entries(source_.Path()).empty());
                } else {
                    EXPECT_EQ(result, Pending);
                    EXPECT_EQ(ReadFile(source_ / "fax.tif"), content);
                }
                // Recreates the destination empty and removes the source, so the next combination
                // starts from an empty destination.
                std::filesystem::remove_all(dest_.Path());
                std::filesystem::create_directory(dest_.Path());
                std::filesystem::remove(source_ / "fax.tif");
            }
        }
    }
}

// A destination that is the source folder itself, by its path or through a
// link (the destination folder or a print job's error folder), holds the file
// already: code 10 whatever the prefix setting, and the file stays where and
// what it is, the same inode under its own name.
TEST_F(Destinations, ADestinationThatIsTheSourceFolderLeavesTheFileAsItIs) {
    TempDir links("quorvex-links");
    const std::string viaLink = links / "to-source";
    ASSERT_EQ(::symlink(source_.Path().c_str(), viaLink.c_str()), 0);
    const struct {
        const char* what;
        std::string dest;
        bool asErrorFolder;
    } places[] = {
        {"the source folder", source_.Path(), false},
        {"the source folder with a trailing separator", source_.Path() + "/", false},
        {"a link to the source folder", viaLink, false},
        {"the error folder, set to the source folder", source_.Path(), true},
    };
    for (const auto& place : places) {
        for (const auto when : {WhenTargetExists::AddPrefix, WhenTargetExists::Keep}) {
            for (const auto mode : {TestWorker::MoveMode::CheckOnly, TestWorker::MoveMode::Move}) {
                SCOPED_TRACE(std::string(place.what) +
                             (when == WhenTargetExists::AddPrefix ? ", prefix" : ", no prefix") +
                             (mode == TestWorker::MoveMode::Move ? ", move" : ", check"));
                FileRecord record = Record("fax.tif", "the only copy");
                struct stat before {};
                ASSERT_EQ(::stat((source_ / "fax.tif").c_str(), &before), 0);
                worker_->FStart.settings.whenTargetExists = when;
                // For the error-folder case the destination setting points elsewhere and only the
                // error folder is the source folder; in the other cases the destination setting is
                // the place itself.
                worker_->FStart.settings.errorDir = place.asErrorFolder ? place.dest : "";
                worker_->FStart.settings.destDir = place.asErrorFolder ? dest_.Path() : place.dest;
                worker_->FErrorText = "";

                EXPECT_EQ(worker_->MoveFileToDest(place.dest, record, mode), ExistsInDestination);
                EXPECT_EQ(Entries(source_.Path()), std::set<std::string>{"fax.tif"});
                struct stat after {};
                ASSERT_EQ(::stat((source_ / "fax.tif").c_str(), &after), 0);
                // The same inode with a single link shows that no second name was made for it, not
                // even a prefixed one beside it.
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_nlink, 1u);
                EXPECT_EQ(ReadFile(source_ / "fax.tif"), "the only copy");
                EXPECT_EQ(worker_->FErrorText.Get(), "FILE EXISTS ALLREADY IN DESTINATON DIRECTORY");
                const auto lines = LogLines(*worker_);
                ASSERT_FALSE(lines.empty());
                // The refusal is the last log line, naming the file joined to the destination as
                // given.
                EXPECT_TRUE(
                    workertest::EndsWith(lines.back(), "ERROR: FILE EXISTS ALLREADY IN DESTINATON DIRECTORY  '" +
                                                           workerfiles::JoinPath(place.dest, "fax.tif") + "'"))
                    << lines.back();
            }
        }
    }
    // The real destination folder is never touched.
    EXPECT_TRUE(Entries(dest_.Path()).empty());
}

// A local user who may read a fax and write the destination copies it there
// with its times before the run. The service never takes that copy for its
// own work: with the prefix the fax is stored beside it, without it the fax
// stays (10); the user's file is left as it is.
TEST_F(Destinations, AUsersTimedCopyInTheDestinationNeverCostsTheFax) {
    const testsupport::OtherUser user = testsupport::UnprivilegedUser();
    REQUIRE_OTHER_USER(user);
    // The other user must be able to enter the source folder and read the fax (0644 below), and to
    // write the destination.
    ASSERT_EQ(::chmod(source_.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dest_.Path().c_str(), 0777), 0);  // an archive others may write
    const std::string prefixed = std::string(kStamp) + "_fax.tif";
    for (const auto when : {WhenTargetExists::AddPrefix, WhenTargetExists::Keep}) {
        SCOPED_TRACE(when == WhenTargetExists::AddPrefix ? "prefix" : "no prefix");
        FileRecord record = Record("fax.tif", "the fax");
        ASSERT_EQ(::chmod((source_ / "fax.tif").c_str(), 0644), 0);
        const auto copied = testsupport::RunProgram(
            testsupport::AsUser(user, {"cp", "--preserve=timestamps", source_ / "fax.tif", dest_ / "fax.tif"}));
        ASSERT_EQ(copied.exitCode, 0) << copied.err;
        struct stat theirs {};
        ASSERT_EQ(::stat((dest_ / "fax.tif").c_str(), &theirs), 0);
        // The copy belongs to the other user, not to the service.
        ASSERT_EQ(theirs.st_uid, user.uid);
        worker_->FStart.settings.whenTargetExists = when;

        const FileResult result = worker_->MoveFileToDest(dest_.Path(), record, TestWorker::MoveMode::Move);
        struct stat left {};
        ASSERT_EQ(::stat((dest_ / "fax.tif").c_str(), &left), 0);
        // The user's file keeps its inode and owner, so the service neither replaced it nor wrote
        // into it under its own name.
        EXPECT_EQ(left.st_ino, theirs.st_ino);
        EXPECT_EQ(left.st_uid, user.uid);
        EXPECT_EQ(ReadFile(dest_ / "fax.tif"), "the fax");
        if (when == WhenTargetExists::AddPrefix) {
            EXPECT_EQ(result, Moved);
            EXPECT_EQ(ReadFile(dest_ / prefixed), "the fax");
            EXPECT_TRUE(Entries(source_.Path()).empty());
        } else {
            EXPECT_EQ(result, ExistsInDestination);
            EXPECT_EQ(ReadFile(source_ / "fax.tif"), "the fax");
        }
        // dest_ is the fixture's folder and lives across the loop, so every entry is removed here.
        for (const auto& name : Entries(dest_.Path())) std::filesystem::remove(dest_ / name);
        std::filesystem::remove(source_ / "fax.tif");
    }
}
