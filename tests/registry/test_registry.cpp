/*
 * Exercises TRegistry, a hive of keys and typed values kept in one database file, only through its
 * public calls: opening and creating keys by backslash paths, reading and writing string and
 * integer values, deleting whole trees, and reporting failure through LastError or
 * ERegistryException. Each test gets its own temporary folder and a hive path inside it that no
 * test creates in advance. Several tests open two TRegistry objects on one file, or fork writers,
 * to check that separate connections see each other's changes and keep each other's locks. Damaged
 * hives are built by running SQL on the keys and vals tables directly, then TRegistry must refuse
 * them and leave their bytes unchanged.
 */
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HeldFiles.h"
#include "HiveFixtures.h"
#include "Registry.h"
#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::RunSql;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Returns the permission bits of path, including setuid, setgid and sticky (mask 07777), or 0 when
// stat fails, so a missing file never matches an expected mode such as 0600.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Runs call and returns the message of an ERegistryException it throws, or the marker "(no error)"
// when it returns normally; exceptions of other types are not caught and fail the test.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ERegistryException& error) {
        return error.what();
    }
    return "(no error)";
}

class RegistryTest : public ::testing::Test {
protected:
    TempDir dir_{"quorvex-registry"};
    // Declared after dir_ so it is built from an already constructed TempDir; swapping the two
    // members would read dir_ before it exists.
    std::string hive_ = dir_ / "hive.db";
};

// None of var, var/lib or var/lib/quorvex exists beforehand, so TRegistry must create all three,
// each owner-only, and every hive file including the -shm file must be 0600.
TEST_F(RegistryTest, HiveIsOwnerOnlyInNewFoldersAndLeavesExistingFoldersAlone) {
    const std::string nested = dir_ / "var/lib/quorvex/registry.db";
    TRegistry reg(nested);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Q", true)) << reg.LastError();
    reg.WriteString("V", "x");
    EXPECT_EQ(ModeOf(nested), 0600u);
    // The write-ahead log holds the same data until it is checkpointed.
    EXPECT_EQ(ModeOf(nested + "-wal"), 0600u);
    EXPECT_EQ(ModeOf(nested + "-shm"), 0600u);
    EXPECT_EQ(ModeOf(dir_ / "var/lib/quorvex"), 0700u);
    EXPECT_EQ(ModeOf(dir_ / "var"), 0700u);

    const std::string shared = dir_ / "shared";
    // The chmod after mkdir sets the mode exactly whatever the umask; a folder that already
    // existed must keep 0755 while only the hive file inside is restricted.
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    TRegistry other(shared + "/registry.db");
    ASSERT_TRUE(other.OpenKey("X", true)) << other.LastError();
    EXPECT_EQ(ModeOf(shared), 0755u);
    EXPECT_EQ(ModeOf(shared + "/registry.db"), 0600u);
}

// Lookups on a hive that does not exist report absence (false, empty string) with an empty
// LastError, and none of them may create the file.
TEST_F(RegistryTest, ReadingAHiveNeverWrittenFindsNothingAndCreatesNoFile) {
    TRegistry reg(hive_);
    EXPECT_FALSE(reg.OpenKey("SOFTWARE", false));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE"));
    EXPECT_FALSE(reg.DeleteKey("SOFTWARE"));
    EXPECT_EQ(reg.LastError(), "");
    EXPECT_EQ(reg.ReadString("X"), "");
    EXPECT_FALSE(std::filesystem::exists(hive_));
}

// RegistryHivePath takes the path from QUORVEX_REGISTRY and falls back to kDefaultRegistryHive
// when it is unset; a default-constructed TRegistry uses that path. The earlier value is saved so
// it can be put back for later tests.
TEST_F(RegistryTest, HivePathComesFromTheEnvironment) {
    const char* before = std::getenv("QUORVEX_REGISTRY");
    const std::string saved = before != nullptr ? before : "";
    setenv("QUORVEX_REGISTRY", hive_.c_str(), 1);
    EXPECT_EQ(RegistryHivePath(), hive_);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", true));
    }
    EXPECT_TRUE(std::filesystem::exists(hive_));
    unsetenv("QUORVEX_REGISTRY");
    EXPECT_EQ(RegistryHivePath(), kDefaultRegistryHive);
    if (before != nullptr) setenv("QUORVEX_REGISTRY", saved.c_str(), 1);
}

// Reopening with other case reaches the same key and overwrites the same value, but the stored
// name keeps its first spelling: "Name", not the later "NAME".
TEST_F(RegistryTest, NamesIgnoreCaseButKeepTheCaseTheyWereMadeWith) {
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Quorvex\\Jobs", true));
    reg.WriteString("Name", "first");
    ASSERT_TRUE(reg.OpenKey("software\\QUORVEX\\jobs", true));
    reg.WriteString("NAME", "second");
    EXPECT_EQ(reg.ReadString("nAmE"), "second");

    const std::vector<RegValueInfo> values = reg.GetValues();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Name");
    EXPECT_EQ(values[0].text, "second");

    ASSERT_TRUE(reg.OpenKey("SOFTWARE", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Quorvex"});
}

// Leading, trailing and doubled backslashes and case differences all resolve to one key; a single
// subkey under SOFTWARE afterwards shows that no spelling made a second key.
TEST_F(RegistryTest, PathSpellingsNameTheSameKey) {
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.CreateKey("SOFTWARE\\X"));
    for (const std::string path : {"SOFTWARE\\X", "\\SOFTWARE\\X\\", "SOFTWARE\\\\X", "software\\x"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(reg.OpenKey(path, false));
        EXPECT_EQ(strcasecmp(reg.CurrentPath().c_str(), "SOFTWARE\\X"), 0) << reg.CurrentPath();
    }
    ASSERT_TRUE(reg.OpenKey("SOFTWARE", false));
    EXPECT_EQ(reg.GetKeyNames().size(), 1u);

    // A 256-character key name is refused (OpenKey returns false with a message, CreateKey throws)
    // while 255 characters is accepted.
    const std::string tooLong(256, 'k');
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\" + tooLong, true));
    EXPECT_NE(reg.LastError(), "");
    EXPECT_NE(ErrorOf([&] { reg.CreateKey(tooLong); }), "(no error)");
    EXPECT_TRUE(reg.OpenKey("SOFTWARE\\" + std::string(255, 'k'), true));
}

// Order compares names case-folded: digits sort before letters, "10" before "9" because '1' is
// less than '9', and "a1" after "A" and "B2" after "b" because an equal prefix puts the longer
// name last.
TEST_F(RegistryTest, SubkeysAreListedInCaseInsensitiveOrder) {
    TRegistry reg(hive_);
    for (const char* name : {"b", "A", "c", "B2", "a1", "10", "9"})
        ASSERT_TRUE(reg.CreateKey(std::string("R\\") + name));
    ASSERT_TRUE(reg.OpenKey("R", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"10", "9", "A", "a1", "b", "B2", "c"}));
}

TEST_F(RegistryTest, ReadsCheckTheValueType) {
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("T", true));
    // 4294967295 is the largest 32-bit unsigned value; it must come back without sign loss.
    reg.WriteInteger("Number", 4294967295u);
    reg.WriteString("Text", " 5 ");

    EXPECT_EQ(reg.ReadInteger("Number"), 4294967295u);
    EXPECT_EQ(reg.ReadString("Text"), " 5 ");
    // GetDataType finds values case-insensitively and returns nullopt, not a type, for a missing
    // name.
    EXPECT_EQ(reg.GetDataType("number"), RegValueType::DWord);
    EXPECT_EQ(reg.GetDataType("Missing"), std::nullopt);
    // The wrong typed reader throws this exact message, while a missing value gives the empty
    // default (empty string or 0) without throwing.
    EXPECT_EQ(ErrorOf([&] { reg.ReadString("Number"); }), "Invalid data type for 'Number'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Text"); }), "Invalid data type for 'Text'");
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.ReadInteger("Missing"), 0u);

    // A value changes type when written with the other one.
    reg.WriteString("Number", "now text");
    EXPECT_EQ(reg.ReadString("Number"), "now text");
    EXPECT_TRUE(reg.DeleteValue("NUMBER"));
    EXPECT_FALSE(reg.ValueExists("Number"));
    EXPECT_FALSE(reg.DeleteValue("Number"));
}

TEST_F(RegistryTest, ValuesOtherProgramsWroteInOddShapesAreForeignTypes) {
    {
        // Scoped so this registry is gone before RunSql edits the file; it only makes key T exist.
        TRegistry reg(hive_);
        ASSERT_TRUE(reg.OpenKey("T", true));
    }
    // type 3 (binary), a number type holding text, a number out of range
    RunSql(hive_,
           "INSERT INTO vals SELECT id, 'Binary', 3, x'0102' FROM keys WHERE name='T';"
           "INSERT INTO vals SELECT id, 'TextNumber', 4, 'abc' FROM keys WHERE name='T';"
           "INSERT INTO vals SELECT id, 'Huge', 4, 4294967296 FROM keys WHERE name='T';");
    // A new TRegistry opened after the edit reads the inserted rows; each must be reported as
    // Other and refused by both typed readers.
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("T", false));
    for (const std::string name : {"Binary", "TextNumber", "Huge"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(reg.GetDataType(name), RegValueType::Other);
        EXPECT_EQ(ErrorOf([&] { reg.ReadString(name); }), "Invalid data type for '" + name + "'");
        EXPECT_EQ(ErrorOf([&] { reg.ReadInteger(name); }), "Invalid data type for '" + name + "'");
    }
}

// Writes need a key that opened successfully; with none open, or after a failed OpenKey, they
// throw this message naming the value.
TEST_F(RegistryTest, WritingWithoutAnOpenKeyFails) {
    TRegistry reg(hive_);
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("ACTIVE", "NO"); }), "Failed to set data for 'ACTIVE'");
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("N", 1); }), "Failed to set data for 'N'");
}

// DeleteKey matches names case-insensitively and removes every descendant key and its values,
// while the sibling Keep\Me survives. Deleting an already deleted key, the empty path or the root
// path returns false.
TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree) {
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("A\\B\\C", true));
    reg.WriteString("Deep", "x");
    ASSERT_TRUE(reg.OpenKey("A", false));
    reg.WriteString("Top", "y");
    ASSERT_TRUE(reg.CreateKey("Keep\\Me"));

    EXPECT_TRUE(reg.DeleteKey("a"));
    EXPECT_FALSE(reg.KeyExists("A"));
    EXPECT_FALSE(reg.KeyExists("A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists("Keep\\Me"));
    EXPECT_FALSE(reg.DeleteKey("A"));
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_FALSE(reg.DeleteKey("\\"));

    // Made again, the keys start empty: nothing of the old tree survives.
    ASSERT_TRUE(reg.OpenKey("A\\B\\C", true));
    EXPECT_TRUE(reg.GetValues().empty());
    ASSERT_TRUE(reg.OpenKey("A", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"B"});
    EXPECT_TRUE(reg.GetValues().empty());
}

// Deleting the key through a second registry leaves holder pointing at a key that no longer
// exists: reads come back empty and writes throw rather than recreating it.
TEST_F(RegistryTest, AnOpenKeyDeletedElsewhereReadsEmptyAndRefusesWrites) {
    TRegistry holder(hive_);
    ASSERT_TRUE(holder.OpenKey("Jobs\\0", true));
    holder.WriteString("NAME", "fax");

    TRegistry other(hive_);
    ASSERT_TRUE(other.DeleteKey("Jobs\\0"));
    EXPECT_EQ(holder.ReadString("NAME"), "");
    EXPECT_TRUE(holder.GetValues().empty());
    EXPECT_EQ(ErrorOf([&] { holder.WriteString("ACTIVE", "NO"); }), "Failed to set data for 'ACTIVE'");

    // A new key of the same name is another key: the old handle stays dead.
    ASSERT_TRUE(other.CreateKey("Jobs\\0"));
    EXPECT_EQ(ErrorOf([&] { holder.WriteString("ACTIVE", "NO"); }), "Failed to set data for 'ACTIVE'");
    ASSERT_TRUE(other.OpenKey("Jobs\\0", false));
    EXPECT_TRUE(other.GetValues().empty());
}

// A zero-length file is taken as a new hive, unlike the files refused in the test below.
TEST_F(RegistryTest, AnEmptyFileBecomesAHive) {
    WriteFile(hive_, "");
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("K", true)) << reg.LastError();
    reg.WriteString("V", "x");
    EXPECT_EQ(reg.ReadString("V"), "x");
}

// One recipe for a damaged hive: a label for SCOPED_TRACE and a function that builds the bad file
// at the path given.
struct BadHive {
    const char* what;
    std::function<void(const std::string&)> make;
};

TEST_F(RegistryTest, FilesThatAreNotAHiveGiveClearErrorsAndStayUntouched) {
    const std::vector<BadHive> cases = {
        {"garbage", [](const std::string& p) { WriteFile(p, std::string(5000, '\x5a') + "not a database"); }},
        {"another program's database", [](const std::string& p) { RunSql(p, "CREATE TABLE orders(id INTEGER);"); }},
        {"hive marker without tables",
         [](const std::string& p) { RunSql(p, "PRAGMA application_id=1364346183; PRAGMA user_version=1;"); }},
        {"unknown format version",
         [](const std::string& p) {
             // Recipes that start from a valid hive let a temporary TRegistry create key K, which
             // makes the tables, and then tamper with the file through RunSql.
             TRegistry(p).CreateKey("K");
             RunSql(p, "PRAGMA user_version=99;");
         }},
        {"foreign trigger",
         [](const std::string& p) {
             TRegistry(p).CreateKey("K");
             RunSql(p, "CREATE TRIGGER t AFTER INSERT ON vals BEGIN DELETE FROM keys; END;");
         }},
        {"root key missing",
         [](const std::string& p) {
             TRegistry(p).CreateKey("K");
             RunSql(p, "DELETE FROM keys WHERE id=1;");
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Each case gets its own file so that one damaged file cannot affect the next.
        const std::string path = dir_ / ("bad" + std::to_string(i) + ".db");
        cases[i].make(path);
        // Snapshot of the bytes; refusing the file must not repair, migrate or otherwise write it.
        const std::string before = ReadFile(path);

        TRegistry reg(path);
        EXPECT_FALSE(reg.OpenKey("K", true));
        // The message must name the file so the damaged hive can be found.
        EXPECT_NE(reg.LastError().find(path), std::string::npos) << reg.LastError();
        EXPECT_FALSE(reg.KeyExists("K"));
        EXPECT_NE(reg.LastError(), "");
        EXPECT_NE(ErrorOf([&] { reg.CreateKey("K"); }), "(no error)");
        EXPECT_EQ(ErrorOf([&] { reg.WriteString("V", "x"); }), "Failed to set data for 'V'");
        EXPECT_EQ(ReadFile(path), before);
    }
}

// Each child writes its own values, one registry object per write as the
// settings store does; the parent then looks for every one of them.
// Each TRegistry has its own connection; making one must not drop the locks
// another one of the process holds on the hive.
TEST_F(RegistryTest, ASecondRegistryKeepsTheLocksOfTheFirst) {
    // The lock check runs both before and after the second registry opens and closes a key, so it
    // catches a lock lost by opening or closing another connection to the same file.
    TRegistry first(hive_);
    ASSERT_TRUE(first.OpenKey("SOFTWARE\\Q", true)) << first.LastError();
    first.WriteString("V", "x");
    ASSERT_TRUE(testsupport::HoldsLockOn(hive_));
    TRegistry second(hive_);
    ASSERT_TRUE(second.OpenKey("SOFTWARE\\Q", false)) << second.LastError();
    EXPECT_EQ(second.ReadString("V"), "x");
    second.CloseKey();
    EXPECT_TRUE(testsupport::HoldsLockOn(hive_));
}

// Two forked children each open a fresh TRegistry for every write to the shared key, so their
// writes interleave. A child exits with 1 if any write threw or the key failed to open. Every 50th
// write also creates a subkey: 300 / 50 = 6 per child, 12 in all.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNoWrite) {
    constexpr int kWritesPerProcess = 300;
    {
        // The shared key is made before forking so both children only open it.
        TRegistry reg(hive_);
        ASSERT_TRUE(reg.CreateKey("Shared"));
    }
    std::vector<pid_t> children;
    for (const char* prefix : {"A", "B"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kWritesPerProcess; ++i) {
                try {
                    TRegistry reg(hive_);
                    if (!reg.OpenKey("Shared", false)) {
                        ++failures;
                        continue;
                    }
                    reg.WriteString(prefix + std::to_string(i), std::to_string(i));
                    if (i % 50 == 0) reg.CreateKey(std::string("Shared\\") + prefix + std::to_string(i));
                } catch (...) {
                    ++failures;
                }
            }
            // _exit ends the child at once, without atexit handlers or gtest's own teardown, and
            // reports success only if every write worked.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // One 240-second deadline covers both children; polling with WNOHANG lets a hung writer be
    // killed so the test fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    for (const pid_t pid : children) {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Kills the child still running and reaps it so no zombie is left; done stays 0, so the
        // assertion below fails.
        if (done == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
        ASSERT_EQ(done, pid) << "writer did not finish in time";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("Shared", false));
    // 2 children × 300 writes = 600 distinct values; a lost write shows as a smaller count or a
    // failed read below.
    EXPECT_EQ(reg.GetValues().size(), 2u * kWritesPerProcess);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kWritesPerProcess; ++i) {
            ASSERT_EQ(reg.ReadString(prefix + std::to_string(i)), std::to_string(i)) << prefix << i;
        }
    }
    EXPECT_EQ(reg.GetKeyNames().size(), 2u * (kWritesPerProcess / 50));
}

}  // namespace
