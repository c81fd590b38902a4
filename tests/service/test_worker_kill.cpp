// A move killed at any moment loses no file and leaves no cut file under a
// real name: a child process moves many files and is killed by SIGKILL at
// random moments, again and again, until every file has arrived; and a
// child is killed exactly at each step of a move that gives the file two
// names (a copy across file systems, a move by hard link). A kill between
// the second name's arrival and the source's removal leaves the file in
// both places: the next run finishes that move, from the service's own
// record of it, instead of storing the file a second time under a prefixed
// name; and no record outlives the next run.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "WorkerCopyFaults.h"
#include "WorkerFiles.h"
#include "test_worker_support.h"

using testsupport::TempDir;
using testsupport::WriteFile;
using workerfiles::CopyStep;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::MoveRecordsLeft;
using workertest::OtherFileSystemDir;

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string data(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

uint64_t Checksum(const std::string& data) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : data) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// How the moves of a test give a file its new name.
enum class MoveKind {
    Rename,    // one file system: one rename, never two names
    HardLink,  // one file system that cannot rename without replacing
    Copy,      // another file system
};

// The worker's own move for every file left in the source, as a run does it:
// first the moves cut short whose source has gone, then each file.
void MoveEverything(const std::string& source, const std::string& dest) {
    WorkerStart start;
    start.settings.sourceDir = source;
    start.settings.destDir = dest;
    // A file met twice would be stored again under a prefixed name.
    start.settings.whenTargetExists = WhenTargetExists::AddPrefix;
    TestWorker worker(true, std::move(start), MasterErrorReporter());
    worker.SettleInterruptedMoves();
    workerfiles::FolderListing listing(source);
    workerfiles::FolderEntry entry;
    while (listing.Next(entry)) {
        FileRecord record;
        record.FileName = entry.Name;
        worker.MoveFileToDest(dest, record, TestWorker::MoveMode::Move);
    }
}

// The child: with `dieBeforeRemoval` it also kills itself now and then in
// the one moment that leaves a file twice, which random kills hit only rarely.
[[noreturn]] void MoveEverythingAndExit(const std::string& source, const std::string& dest, MoveKind kind,
                                        bool dieBeforeRemoval) {
    workerfiles::SetCopyFaultHook(
        [kind, dieBeforeRemoval, random = std::mt19937(static_cast<unsigned>(::getpid()))](CopyStep step) mutable {
            if (step == CopyStep::RenameWithoutReplace) return kind == MoveKind::HardLink;
            if (dieBeforeRemoval && step == CopyStep::RemoveSource && random() % 4 == 0) ::raise(SIGKILL);
            return false;
        });
    MoveEverything(source, dest);
    ::_exit(0);
}

struct KillOutcome {
    int kills = 0;
    int duplicates = 0;  // files found in both places after a kill
};

// Runs children until the source is empty; checks the folders after each kill.
// Moves on one file system take microseconds, copies milliseconds: the
// pauses before the kill start below `firstPauseMicros` and grow by
// `growthMicros` a round, so that every round gets further.
KillOutcome MoveUnderFire(const std::string& source, const std::string& dest, MoveKind kind, int firstPauseMicros,
                          int growthMicros) {
    std::set<std::string> leftTwice;  // by the kill before, for the next run to finish
    std::mt19937 random(20240305);
    std::map<std::string, uint64_t> files;
    std::uniform_int_distribution<size_t> sizes(0, 400 * 1024);
    for (int i = 0; i < 80; ++i) {
        std::string content(sizes(random), '\0');
        for (auto& c : content) c = static_cast<char>(random());
        const std::string name = "fax" + std::to_string(i) + ".tif";
        WriteFile(source + "/" + name, content);
        files[name] = Checksum(content);
    }

    KillOutcome outcome;
    std::uniform_int_distribution<int> delays(0, firstPauseMicros);
    // A slow machine (or a sanitizer build, where a child starts slowly) may
    // make no progress before the kill: then the pause doubles until it does.
    int64_t catchUpMicros = 0;
    for (int round = 0; round < 400 && !Entries(source).empty(); ++round) {
        const size_t leftBefore = Entries(source).size();
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return outcome;
        }
        if (child == 0) MoveEverythingAndExit(source, dest, kind, kind != MoveKind::Rename);
        std::this_thread::sleep_for(std::chrono::microseconds(delays(random) + round * growthMicros + catchUpMicros));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) ++outcome.kills;

        for (const auto& [name, checksum] : files) {
            const bool inSource = workerfiles::EntryExists(source + "/" + name);
            const bool inDest = workerfiles::EntryExists(dest + "/" + name);
            if (inSource) {
                EXPECT_EQ(Checksum(ReadWhole(source + "/" + name)), checksum) << "source " << name;
            }
            if (inDest) {
                EXPECT_EQ(Checksum(ReadWhole(dest + "/" + name)), checksum) << "destination " << name;
            }
            EXPECT_TRUE(inSource || inDest) << name << " lost in round " << round;
            if (inSource && inDest) {
                // Only a kill between the copy's arrival and the removal of the
                // source can leave a file twice, both whole.
                EXPECT_NE(kind, MoveKind::Rename) << name << " twice after a rename";
                if (leftTwice.insert(name).second) ++outcome.duplicates;
            } else {
                leftTwice.erase(name);
            }
        }
        catchUpMicros = Entries(source).size() < leftBefore
                            ? 0
                            : std::min<int64_t>(std::max<int64_t>(catchUpMicros * 2, 1000), 2000000);
        for (const auto& name : Entries(source)) EXPECT_TRUE(files.count(name)) << "stray source entry " << name;
        for (const auto& name : Entries(dest)) {
            EXPECT_TRUE(files.count(name) || workerfiles::IsTemporaryName(name)) << "stray destination entry " << name;
        }
        if (::testing::Test::HasFailure()) return outcome;
    }
    EXPECT_TRUE(Entries(source).empty()) << "the moves made no progress";
    EXPECT_TRUE(leftTwice.empty()) << "a file left twice was never finished";
    // The next run, undisturbed, settles what the last kill left.
    MoveEverything(source, dest);
    EXPECT_TRUE(workertest::RecordFolderEntries().empty()) << "a record or claim outlived the next run";
    std::set<std::string> delivered;
    for (const auto& name : Entries(dest)) {
        if (!workerfiles::IsTemporaryName(name)) delivered.insert(name);
    }
    EXPECT_EQ(delivered.size(), files.size()) << "every file once, under its own name";
    ::testing::Test::RecordProperty("kills", outcome.kills);
    ::testing::Test::RecordProperty("duplicates", outcome.duplicates);
    return outcome;
}

}  // namespace

TEST(WorkerMoveKilled, OnOneFileSystemEveryFileIsInExactlyOnePlace) {
    TempDir source("quorvex-src");
    TempDir dest("quorvex-dst");
    const KillOutcome outcome = MoveUnderFire(source.Path(), dest.Path(), MoveKind::Rename, 300, 5);
    EXPECT_GT(outcome.kills, 0);
}

TEST(WorkerMoveKilled, ByHardLinkNoFileIsLostOrLeftTwice) {
    TempDir source("quorvex-src");
    TempDir dest("quorvex-dst");
    const KillOutcome outcome = MoveUnderFire(source.Path(), dest.Path(), MoveKind::HardLink, 3000, 100);
    EXPECT_GT(outcome.kills, 0);
    EXPECT_GT(outcome.duplicates, 0) << "no kill left a file twice: the finishing was never tried";
}

TEST(WorkerMoveKilled, AcrossFileSystemsNoFileIsLostOrCutOrLeftTwice) {
    TempDir source("quorvex-src");
    OtherFileSystemDir dest;
    REQUIRE_OTHER_FILE_SYSTEM(dest);
    const KillOutcome outcome = MoveUnderFire(source.Path(), dest.Path(), MoveKind::Copy, 3000, 100);
    EXPECT_GT(outcome.kills, 0);
    EXPECT_GT(outcome.duplicates, 0) << "no kill left a file twice: the finishing was never tried";
}

// A child killed exactly at each step of a move that gives the file two
// names; then the move job's next run. Each step leaves its own state, and
// every one ends with each file once in the destination, whole, under its
// own name, and no record.
TEST(WorkerMoveKilled, AtEveryStepTheNextRunLeavesEachFileOnceAndNoRecord) {
    OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    const struct {
        MoveKind kind;
        CopyStep step;
        const char* what;
        bool bothPlaces;  // the killed file is whole in both places before the next run
        bool recordLeft;  // the kill leaves the record of the move
    } cases[] = {
        {MoveKind::Copy, CopyStep::WriteData, "copy: writing the data", false, false},
        {MoveKind::Copy, CopyStep::SyncCopy, "copy: before the flush", false, false},
        {MoveKind::Copy, CopyStep::RenameIntoPlace, "copy: recorded, before it gets its name", false, true},
        {MoveKind::Copy, CopyStep::RemoveSource, "copy: placed, before the source goes", true, true},
        {MoveKind::Copy, CopyStep::RemoveRecord, "copy: source gone, before the record goes", false, true},
        {MoveKind::HardLink, CopyStep::RenameIntoPlace, "link: recorded, before the second name", false, true},
        {MoveKind::HardLink, CopyStep::RemoveSource, "link: second name, before the first goes", true, true},
        {MoveKind::HardLink, CopyStep::RemoveRecord, "link: first name gone, before the record goes", false, true},
    };
    const std::string names[] = {"a.tif", "b.tif", "c.tif"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source("quorvex-src");
        TempDir sameFs("quorvex-dst");
        TempDir logs("quorvex-log");
        std::filesystem::remove_all(otherFs.Path());
        std::filesystem::create_directory(otherFs.Path());
        const std::string dest = c.kind == MoveKind::Copy ? otherFs.Path() : sameFs.Path();
        std::map<std::string, std::string> contents;
        for (const auto& name : names) {
            contents[name] = std::string(300 * 1024, name[0]);  // a copy writes it in several pieces
            WriteFile(source / name, contents[name]);
        }

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            workerfiles::SetCopyFaultHook([&c](CopyStep step) {
                if (step == CopyStep::RenameWithoutReplace) return c.kind == MoveKind::HardLink;
                if (step == c.step) ::raise(SIGKILL);
                return false;
            });
            MoveEverything(source.Path(), dest);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the step was never reached";

        // The file in hand when the kill came is the first the listing gave.
        int inBoth = 0;
        for (const auto& name : names) {
            const bool inSource = workerfiles::EntryExists(source / name);
            const bool inDest = workerfiles::EntryExists(dest + "/" + name);
            EXPECT_TRUE(inSource || inDest) << name;
            if (inSource) {
                EXPECT_EQ(testsupport::ReadFile(source / name), contents[name]) << name;
            }
            if (inDest) {
                EXPECT_EQ(testsupport::ReadFile(dest + "/" + name), contents[name]) << name;
            }
            inBoth += inSource && inDest;
        }
        EXPECT_EQ(inBoth, c.bothPlaces ? 1 : 0);
        EXPECT_EQ(MoveRecordsLeft().size(), c.recordLeft ? 1u : 0u);

        auto worker = workertest::MakeWorker(source.Path(), dest, logs.Path());
        worker->FStart.settings.whenTargetExists = WhenTargetExists::AddPrefix;
        worker->RunMoveJob(true);
        EXPECT_EQ(worker->FErrorText.Get(), "");
        EXPECT_TRUE(Entries(source.Path()).empty());
        EXPECT_EQ(Entries(dest), std::set<std::string>(std::begin(names), std::end(names)));
        for (const auto& name : names) EXPECT_EQ(testsupport::ReadFile(dest + "/" + name), contents[name]) << name;
        EXPECT_TRUE(workertest::RecordFolderEntries().empty());
        // The finished move counts as a move of this run, with its line.
        const auto lines = workertest::LogLines(*worker);
        EXPECT_EQ(CountLinesContaining(lines, "FILE MOVED TO           : '"), worker->FCounters.otherMoved);
        EXPECT_EQ(worker->FCounters.otherMoved, worker->FCounters.otherTotal);
    }
}
