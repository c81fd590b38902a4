// A move killed at any moment loses no file and leaves no cut file under a
// real name: a child process moves many files and is killed by SIGKILL at
// random moments, again and again, until every file has arrived. A move
// across file systems killed after the copy arrived but before the source
// went leaves the file in both places: the next run finishes that move
// instead of storing the file a second time under a prefixed name.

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
using workertest::Entries;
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

// The child: the worker's own move for every file left in the source. With
// `dieBeforeRemoval` it also kills itself now and then in the one moment
// that leaves a file twice, which random kills hit only rarely.
[[noreturn]] void MoveEverythingAndExit(const std::string& source, const std::string& dest, bool dieBeforeRemoval) {
    if (dieBeforeRemoval) {
        workerfiles::SetCopyFaultHook([random = std::mt19937(static_cast<unsigned>(::getpid()))](
                                          workerfiles::CopyStep step) mutable {
            if (step == workerfiles::CopyStep::RemoveSource && random() % 4 == 0) ::raise(SIGKILL);
            return false;
        });
    }
    TThPrintFile22 worker(true, nullptr);
    worker.FSettings.sourceDir = source;
    worker.FSettings.destDir = dest;
    // A file met twice would be stored again under a prefixed name.
    worker.FSettings.whenTargetExists = WhenTargetExists::AddPrefix;
    workerfiles::FolderListing listing(source);
    workerfiles::FolderEntry entry;
    while (listing.Next(entry)) {
        FileRecord record;
        record.FileName = entry.Name;
        worker.MoveFileToDest(dest, record, TThPrintFile22::MoveMode::Move);
    }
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
KillOutcome MoveUnderFire(const std::string& source, const std::string& dest, bool sameFileSystem,
                          int firstPauseMicros, int growthMicros) {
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
        if (child == 0) MoveEverythingAndExit(source, dest, !sameFileSystem);
        std::this_thread::sleep_for(
            std::chrono::microseconds(delays(random) + round * growthMicros + catchUpMicros));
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
                EXPECT_FALSE(sameFileSystem) << name << " twice on one file system";
                if (leftTwice.insert(name).second) ++outcome.duplicates;
            } else {
                leftTwice.erase(name);
            }
        }
        catchUpMicros = Entries(source).size() < leftBefore ? 0 : std::min<int64_t>(std::max<int64_t>(catchUpMicros * 2, 1000), 2000000);
        for (const auto& name : Entries(source)) EXPECT_TRUE(files.count(name)) << "stray source entry " << name;
        for (const auto& name : Entries(dest)) {
            EXPECT_TRUE(files.count(name) || workerfiles::IsTemporaryName(name)) << "stray destination entry " << name;
        }
        if (::testing::Test::HasFailure()) return outcome;
    }
    EXPECT_TRUE(Entries(source).empty()) << "the moves made no progress";
    EXPECT_TRUE(leftTwice.empty()) << "a file left twice was never finished";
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
    const KillOutcome outcome = MoveUnderFire(source.Path(), dest.Path(), true, 300, 5);
    EXPECT_GT(outcome.kills, 0);
}

TEST(WorkerMoveKilled, AcrossFileSystemsNoFileIsLostOrCutOrLeftTwice) {
    TempDir source("quorvex-src");
    OtherFileSystemDir dest;
    REQUIRE_OTHER_FILE_SYSTEM(dest);
    const KillOutcome outcome = MoveUnderFire(source.Path(), dest.Path(), false, 3000, 100);
    EXPECT_GT(outcome.kills, 0);
    EXPECT_GT(outcome.duplicates, 0) << "no kill left a file twice: the finishing was never tried";
}
