// The settings store with one hive connection kept for its life, as the
// control panel uses it: what a save costs, what it leaves on disk, and what
// it does when the hive is removed or replaced, another process writes at the
// same time or the process is killed.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProgramIdentity.h"
#include "Registry.h"
#include "StoreReports.h"
#include "TestSupport.h"
#include "Tregistrydatas2.h"

// SQLite's syncs pass through these; each thread counts its own.
thread_local int syncsOfThisThread = 0;

extern "C" int fdatasync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++syncsOfThisThread;
    return real(fd);
}

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++syncsOfThisThread;
    return real(fd);
}

using testsupport::TempDir;

namespace {

const std::string kJobKey = "SOFTWARE\\" + std::string(identity::kSettingsKey) + "\\url\\7";

off_t SizeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The value as a program opening the hive now reads it.
std::string ReadFresh(const std::string& hive, const std::string& key, const std::string& name) {
    TRegistry reg(hive);
    if (!reg.OpenKey(key, false)) return "(no key)";
    return reg.ReadString(name);
}

// A job's save, as the panel makes it: some twenty values in one transaction.
TRegistryDatas2::NamedTexts SaveOf(const std::string& marker) {
    TRegistryDatas2::NamedTexts values;
    for (int i = 0; i < 20; ++i) values.emplace_back("VALUE" + std::to_string(i), marker + std::to_string(i));
    return values;
}

// Whether the store's journal is emptied (of its transactions) soon after
// its last commit, as it is before the hive may be replaced.
bool JournalEmptiedSoon(const std::string& hive) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SizeOf(hive + "-wal") > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return SizeOf(hive + "-wal") <= 0;
}

// Waits for a child up to a minute; false when it did not end well.
bool EndedWell(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class KeptHiveTest : public ::testing::Test {
protected:
    std::vector<std::string> Reports() { return reports_.All(); }

    TRegistryDatas2 Kept(const std::string& hive) {
        return TRegistryDatas2(identity::kSettingsKey, hive, HiveUse::KeepConnection);
    }

    TempDir dir_{"quorvex-kept-hive"};
    std::string hive_ = dir_ / "registry.db";
    testsupport::StoreReports reports_;
};

// The window's thread pays the commit's sync, and the journal header's when
// the journal was emptied since the last commit; the emptying itself (the
// checkpoint's syncs) happens on a thread of its own soon after.
TEST_F(KeptHiveTest, ASaveCostsOneSyncOrTwoAfterTheJournalWasEmptied) {
    {
        TRegistryDatas2 store = Kept(hive_);
        ASSERT_TRUE(store.CreateJob("7"));
        ASSERT_TRUE(JournalEmptiedSoon(hive_));
        const struct {
            const char* what;
            bool emptiedBefore;
            int syncs;
        } cases[] = {
            {"first save of an emptied journal", true, 2},
            {"save right after", false, 1},
            {"and another", false, 1},
            {"save after the journal was emptied", true, 2},
        };
        int round = 0;
        for (const auto& c : cases) {
            if (c.emptiedBefore) {
                ASSERT_TRUE(JournalEmptiedSoon(hive_)) << c.what;
            }
            const int before = syncsOfThisThread;
            ASSERT_TRUE(store.WriteJobValues("7", SaveOf("round" + std::to_string(++round))));
            EXPECT_EQ(syncsOfThisThread - before, c.syncs) << c.what;
        }
        EXPECT_GT(SizeOf(hive_ + "-wal"), 0);
        EXPECT_TRUE(JournalEmptiedSoon(hive_));
        EXPECT_EQ(ReadFresh(hive_, kJobKey, "VALUE3"), "round43");
        ASSERT_TRUE(store.WriteJobValues("7", SaveOf("last")));
    }
    // The last connection's close moved the last save into the file, and
    // removed the journal.
    EXPECT_EQ(SizeOf(hive_ + "-wal"), -1);
    EXPECT_EQ(ReadFresh(hive_, kJobKey, "VALUE3"), "last3");
    EXPECT_TRUE(Reports().empty());
}

// The hive is removed, or another file takes its path, while a store keeps
// a connection to the old file: the store's next call works on what the path
// names now, never on the file no one else will read.
TEST_F(KeptHiveTest, AStoreFollowsItsPathWhenTheHiveIsRemovedOrReplaced) {
    TRegistryDatas2 store = Kept(hive_);
    ASSERT_TRUE(store.CreateJob("7"));
    ASSERT_TRUE(store.WriteJobValues("7", SaveOf("old")));

    // Removed with its journal: the job is gone, and a save into it is said
    // to fail rather than written where it is lost.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive_ + suffix);
    EXPECT_EQ(store.ReadJobValue("7", "VALUE1"), "");
    EXPECT_EQ(store.GetFreeJobKeyName(), "0");  // makes the new, empty hive
    EXPECT_FALSE(store.WriteJobValues("7", SaveOf("lost")));
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_EQ(ReadFresh(hive_, kJobKey, "VALUE1"), "(no key)");

    // Replaced by another hive renamed over it.
    const std::string other = dir_ / "other.db";
    {
        TRegistryDatas2 maker(identity::kSettingsKey, other);
        ASSERT_TRUE(maker.CreateJob("7"));
        ASSERT_TRUE(maker.WriteJobValues("7", SaveOf("other")));
    }
    ASSERT_TRUE(store.CreateJob("9"));  // so that the store's connection is open now
    // Renamed once the journal is emptied: until then the new file would
    // be read with the journal's transactions (SQLite pairs them by name).
    ASSERT_TRUE(JournalEmptiedSoon(hive_));
    ASSERT_EQ(rename(other.c_str(), hive_.c_str()), 0);
    EXPECT_EQ(store.ReadJobValue("7", "VALUE1"), "other1");
    ASSERT_TRUE(store.WriteJobValues("7", SaveOf("new")));
    EXPECT_EQ(ReadFresh(hive_, kJobKey, "VALUE1"), "new1");
    store.CountJobs();
    EXPECT_EQ(store.FJobCount, 1);  // job "9" went with the old file
}

// Two panels: the second one's connection is on the new file when the first
// one learns of the replacement. The first lets its old connection go
// without removing the journal and index files at the path, which are now
// the new file's.
TEST_F(KeptHiveTest, LettingGoOfAReplacedHiveLeavesTheNewHivesJournalAlone) {
    TRegistryDatas2 first = Kept(hive_);
    ASSERT_TRUE(first.CreateJob("7"));
    ASSERT_TRUE(first.WriteJobValues("7", SaveOf("old")));

    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive_ + suffix);
    TRegistryDatas2 second = Kept(hive_);
    ASSERT_TRUE(second.CreateJob("7"));
    ASSERT_TRUE(second.WriteJobValues("7", SaveOf("second")));
    ASSERT_GT(SizeOf(hive_ + "-wal"), 0);

    EXPECT_EQ(first.ReadJobValue("7", "VALUE2"), "second2");
    EXPECT_GE(SizeOf(hive_ + "-wal"), 0);
    EXPECT_GT(SizeOf(hive_ + "-shm"), 0);
    ASSERT_TRUE(first.WriteJobValues("7", SaveOf("first")));
    EXPECT_EQ(second.ReadJobValue("7", "VALUE2"), "first2");
    EXPECT_EQ(ReadFresh(hive_, kJobKey, "VALUE2"), "first2");
    EXPECT_TRUE(Reports().empty());
}

// A panel killed right after a save: the committed save is in the journal,
// synced, and the next program to open the hive reads it from there.
TEST_F(KeptHiveTest, ASaveOutlivesAKillRightAfterIt) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TRegistryDatas2 store = Kept(hive_);
        const bool saved = store.CreateJob("7") && store.WriteJobValues("7", SaveOf("saved"));
        if (saved) kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_GT(SizeOf(hive_ + "-wal"), 0);  // no close moved the save into the file
    EXPECT_EQ(ReadFresh(hive_, kJobKey, "VALUE19"), "saved19");
}

// Two panels (each keeping its connection) and the service (a connection
// per call) save the same job at once, each its own values: no save is lost
// and none is reported as failed while another holds the lock. The panels
// save in bursts, so that their journals are emptied while the others write.
TEST_F(KeptHiveTest, TwoPanelsAndTheServiceSavingAtOnceLoseNothing) {
    constexpr int kSaves = 60;
    {
        TRegistryDatas2 store(identity::kSettingsKey, hive_);
        ASSERT_TRUE(store.CreateJob("7"));
    }
    std::vector<pid_t> children;
    for (const char* writer : {"panelA", "panelB", "service"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const bool service = std::string(writer) == "service";
            bool allSaved = true;
            {
                TRegistryDatas2 store(identity::kSettingsKey, hive_,
                                      service ? HiveUse::ConnectPerCall : HiveUse::KeepConnection);
                for (int i = 0; i < kSaves; ++i) {
                    if (service) std::this_thread::sleep_for(std::chrono::milliseconds(40));
                    if (!service && i > 0 && i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1300));
                    allSaved = store.WriteJobValues("7", {{writer + std::to_string(i), std::to_string(i)},
                                                          {std::string(writer) + "Last", std::to_string(i)}}) &&
                               allSaved;
                }
            }
            _exit(allSaved && Reports().empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) EXPECT_TRUE(EndedWell(pid));
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey(kJobKey, false));
    EXPECT_EQ(reg.GetValues().size(), 3u * (kSaves + 1));
    for (const std::string writer : {"panelA", "panelB", "service"}) {
        EXPECT_EQ(reg.ReadString(writer + "Last"), std::to_string(kSaves - 1));
        for (int i = 0; i < kSaves; ++i) ASSERT_EQ(reg.ReadString(writer + std::to_string(i)), std::to_string(i));
    }
}

}  // namespace
