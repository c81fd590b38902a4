// The manager starts a program as root (or the registered account) only
// when nobody else could have replaced it: the program and every folder
// above it belong to root or that account and nobody else may write them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "RunFolder.h"
#include "RunProgram.h"
#include "ServiceManager.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramResult;
using testsupport::RunProgram;

// Tests that `start` refuses a registered program whose path another user could have changed, and
// still starts it from a layout nobody else can write. Each test has its own TempDir holding the
// hive and the run folder, which SetUp names through environment variables. Each test registers
// the echo service under kName with quorvex-sc and checks the exit code and error text of `start`.
// FolderWithProgram builds each folder layout. The first test has the other user actually replace
// the program and also reads the manager's error in-process through TServiceManager. The second
// test walks a table of layouts, creating, starting and deleting the one service name per case.
constexpr const char* kName = "EchoSvc";

class ProgramTrust : public ::testing::Test {
protected:
    void SetUp() override {
        user = testsupport::UnprivilegedUser();
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);  // the other user may reach the folders below
        // These variables name this test's hive, run folder and service name, and are set before
        // any tool run or manager call in the test.
        setenv("QUORVEX_REGISTRY", hive.c_str(), 1);
        setenv("QUORVEX_RUNDIR", run.c_str(), 1);
        setenv("ECHO_SERVICE_NAME", kName, 1);
        // The pid path computed here is what TearDown reads, so it must come from the same run
        // folder and name that the service uses.
        files = RunFilesOf(run, kName);
    }
    void TearDown() override {
        // Kills a service left running by a failed assertion so it cannot outlive the test.
        // std::atoi gives 0 for empty or non-numeric text, so with no pid recorded nothing is
        // killed.
        if (const int pid = std::atoi(testsupport::ReadFile(files.pid).c_str()); pid > 0) kill(pid, SIGKILL);
    }

    // The arguments are taken by value so the tool's path can be put in front as the first
    // argument. Callers pass only the sc command and its operands.
    ProgramResult Sc(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUORVEX_SC_PATH);
        return RunProgram(arguments);
    }
    // A folder of root's with the echo service in it as `Quorvex`.
    std::string FolderWithProgram(const std::string& name, mode_t folderMode, uid_t owner = 0, gid_t group = 0) {
        // The folder is made 0700 and owned by the test process first, so the copy and chmod below
        // succeed. The owner, group and requested mode are applied last. For example, ("shared",
        // 0775, 0, user.gid) ends as root and the user's group, rwxrwxr-x. mkdir is expected to
        // succeed, so each name may be used once per test.
        const std::string folder = dir / name;
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
        fs::copy_file(ECHO_SERVICE_PATH, folder + "/Quorvex");
        // 0755 leaves the program itself not writable by group or others, so in layouts that only
        // change the folder, the folder is the one untrusted level.
        EXPECT_EQ(::chmod((folder + "/Quorvex").c_str(), 0755), 0);
        EXPECT_EQ(::chown(folder.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(folder.c_str(), folderMode), 0);
        return folder;
    }

    testsupport::OtherUser user;
    testsupport::TempDir dir{"quorvex-trust"};
    std::string hive = dir / "hive.db";
    std::string run = dir / "run";
    ServiceRunFiles files;
};

TEST_F(ProgramTrust, AProgramAGroupMemberReplacedIsNotStartedAndTheErrorNamesThePath) {
    REQUIRE_OTHER_USER(user);
    // Root's folder, writable by the other user's group: the panel's folder
    // as a print room may share it.
    const std::string shared = FolderWithProgram("shared", 0775, 0, user.gid);
    const std::string program = shared + "/Quorvex";
    const std::string marker = dir / "ran-as-root";
    // `create` succeeds even though the folder is group-writable: trust is judged at start, not at
    // registration.
    ASSERT_EQ(Sc({"create", kName, "binPath=", program}).exitCode, 0);

    // The other user can replace a file owned by root here because rename needs write permission
    // on the folder, not on the file, and the folder has no sticky bit. The lambda returns 1 if
    // chmod fails and 2 if rename fails.
    ASSERT_EQ(testsupport::RunAsUser(user,
                                     [&] {
                                         const std::string script = shared + "/replacement";
                                         // If the manager ever ran the replacement, this marker
                                         // file would appear.
                                         testsupport::WriteFile(script, "#!/bin/sh\ntouch '" + marker + "'\n");
                                         if (::chmod(script.c_str(), 0755) != 0) return 1;
                                         return ::rename(script.c_str(), program.c_str()) == 0 ? 0 : 2;
                                     }),
              0);

    const ProgramResult started = Sc({"start", kName});
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_NE(started.err.find("Access denied"), std::string::npos) << started.err;
    EXPECT_NE(started.err.find("'" + program + "'"), std::string::npos) << started.err;
    EXPECT_NE(started.err.find("'" + shared + "' may be written by other users"), std::string::npos) << started.err;

    // The manager's own error, as the panel reads it.
    auto manager = TServiceManager::Open(hive, run);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->StartService(kName));
    EXPECT_EQ(ScmGetLastError(), ScmError::AccessDenied);
    EXPECT_NE(ScmGetLastErrorDetail().find("'" + shared + "' may be written by other users"), std::string::npos)
        << ScmGetLastErrorDetail();
    ::usleep(200 * 1000);
    EXPECT_FALSE(fs::exists(marker)) << "the replaced program ran";
    ServiceStatus status;
    ASSERT_TRUE(manager->QueryServiceStatus(kName, status));
    EXPECT_EQ(status.currentState, ServiceState::Stopped);

    // The same program in a folder of root's that nobody else may write starts.
    const std::string safe = FolderWithProgram("safe", 0755);
    // The registration still points into the shared folder, so it is deleted and created again
    // with the safe path.
    ASSERT_EQ(Sc({"delete", kName}).exitCode, 0);
    ASSERT_EQ(Sc({"create", kName, "binPath=", safe + "/Quorvex"}).exitCode, 0);
    const ProgramResult good = Sc({"start", kName});
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(Sc({"stop", kName}).exitCode, 0);
}

TEST_F(ProgramTrust, EveryLevelOfThePathMustBeRootsOrTheAccountsAndWritableByNobodyElse) {
    REQUIRE_OTHER_USER(user);
    // untrusted is a substring of the error, matched together with the registered path.
    struct Case {
        const char* name;
        std::function<std::string()> place;  // the registered path
        std::string account;
        const char* untrusted;  // the level the error names; nullptr when it starts
    };
    // The account is passed as ".\name", the form that `obj=` takes.
    const std::string intruder = testsupport::kTestUserName;
    const Case cases[] = {
        {"root's folder", [&] { return FolderWithProgram("root", 0755) + "/Quorvex"; }, "", nullptr},
        {"sticky folder for all, root's program", [&] { return FolderWithProgram("sticky", 01777) + "/Quorvex"; }, "",
         nullptr},
        {"the account's own folder, run as the account",
         [&] { return FolderWithProgram("own", 0755, user.uid, user.gid) + "/Quorvex"; }, ".\\" + intruder, nullptr},
        {"the other user's folder", [&] { return FolderWithProgram("theirs", 0755, user.uid, user.gid) + "/Quorvex"; },
         "", "theirs' belongs to user"},
        {"writable by all, not sticky", [&] { return FolderWithProgram("open", 0777) + "/Quorvex"; }, "",
         "open' may be written by other users"},
        {"the program writable by its group",
         [&] {
             const std::string program = FolderWithProgram("gwprog", 0755) + "/Quorvex";
             EXPECT_EQ(::chmod(program.c_str(), 0775), 0);
             return program;
         },
         "", "gwprog/Quorvex' may be written by other users"},
        {"the program the other user's",
         [&] {
             const std::string program = FolderWithProgram("userprog", 0755) + "/Quorvex";
             EXPECT_EQ(::chown(program.c_str(), user.uid, user.gid), 0);
             return program;
         },
         "", "userprog/Quorvex' belongs to user"},
        {"a link in root's folder to a program its group may write",
         [&] {
             const std::string target = FolderWithProgram("target", 0755) + "/Quorvex";
             EXPECT_EQ(::chmod(target.c_str(), 0775), 0);
             const std::string link = FolderWithProgram("link", 0755) + "/Quorvex";
             fs::remove(link);
             fs::create_symlink(target, link);
             return link;
         },
         "", "target/Quorvex' may be written by other users"},
        {"a link in root's folder into a group-writable one",
         [&] {
             const std::string target = FolderWithProgram("linked", 0775, 0, user.gid);
             const std::string link = FolderWithProgram("links", 0755) + "/Quorvex";
             fs::remove(link);
             fs::create_symlink(target + "/Quorvex", link);
             return link;
         },
         "", "linked' may be written by other users"},
    };
    // Each case creates, starts, checks and then deletes kName, so the next case can register the
    // same name. An ASSERT on delete stops the loop rather than carrying a stale registration
    // forward.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = c.place();
        std::vector<std::string> create{"create", kName, "binPath=", program};
        // obj= is added only for a case with an account; otherwise the service is registered
        // without one. That is why "theirs" fails but "own" starts, although both folders have the
        // same owner.
        if (!c.account.empty()) create.insert(create.end(), {"obj=", c.account});
        ASSERT_EQ(Sc(create).exitCode, 0);
        const ProgramResult started = Sc({"start", kName});
        if (c.untrusted == nullptr) {
            EXPECT_EQ(started.exitCode, 0) << started.err;
            EXPECT_EQ(Sc({"stop", kName}).exitCode, 0);
        } else {
            EXPECT_EQ(started.exitCode, 1);
            // The error quotes the path as registered, which is the link itself in the symlink
            // cases. The untrusted part names the level that failed, such as the link's target or
            // its folder, so the check follows the link.
            EXPECT_NE(started.err.find("'" + program + "' is not started"), std::string::npos) << started.err;
            EXPECT_NE(started.err.find(c.untrusted), std::string::npos) << started.err;
        }
        ASSERT_EQ(Sc({"delete", kName}).exitCode, 0);
    }
}

}  // namespace
