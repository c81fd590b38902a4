// CService against the real service manager: registrations in a temporary
// hive, the real service program under a temporary run folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ServiceHarness.h"
#include "ports/CService.h"

namespace {

// Taken from the harness, so these tests and ServiceHarness refer to the same registration.
constexpr const char* kName = ServiceHarness::kServiceName;
constexpr const char* kDisplay = "QOR Zaze Dirirad Service";

// A fresh CService for each reading, so no FLastError from an earlier object's call carries into
// the next reading.
std::string StateOf(const char* name = kName) { return CService().GetStateText(name); }

// Used after a control rather than a single reading, since the state text may reach its new value
// only after the control returns; false if WaitUntil gives up first.
bool WaitForStateText(const std::string& text) {
    return testsupport::WaitUntil([&] { return StateOf() == text; });
}

TEST(ServiceWrapperTest, InstallRegistersUnderRootOnDemandAndRefusesTakenNames) {
    ServiceHarness harness;
    CService service;
    // Before Install the name is unknown: ServiceExists is false and GetStateText gives an empty
    // string, not a state word.
    EXPECT_FALSE(service.ServiceExists(kName));
    EXPECT_EQ(service.GetStateText(kName), "");  // not registered: empty, not "undefined"
    // FLastError is streamed into the assertion message, so a failed install shows the manager's
    // reason.
    ASSERT_TRUE(service.Install(kDisplay, kName, harness.program)) << service.FLastError;
    EXPECT_TRUE(service.ServiceExists(kName));
    EXPECT_EQ(service.GetStateText(kName), "stopped");
    const auto config = harness.Registration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->displayName, kDisplay);
    EXPECT_EQ(config->binaryPath, harness.program);
    EXPECT_EQ(config->account, "LocalSystem");  // root
    EXPECT_EQ(config->startType, ServiceStartType::Demand);
    // A plain Install registers the service as its own process and as interactive; the install
    // with an account below leaves the interactive flag off.
    EXPECT_EQ(config->serviceType, kServiceOwnProcess | kServiceInteractiveProcess);

    // Each clash has its own message: the same service name fails with one, and a new name
    // carrying a display name already in use fails with another.
    EXPECT_FALSE(service.Install(kDisplay, kName, harness.program));
    EXPECT_EQ(service.FLastError, "The specified service already exists");
    EXPECT_FALSE(service.Install(kDisplay, "OtherName", harness.program));
    EXPECT_EQ(service.FLastError, "The display name already exists in the service control manager");
}

TEST(ServiceWrapperTest, AccountsAreLinuxUsersAndThePasswordIsKeptNowhere) {
    ServiceHarness harness;
    const std::string password = "Secret-4711-password";
    {
        CService service;
        // An unknown user and a user qualified by another domain are refused with the same
        // message, and neither leaves a registration behind.
        EXPECT_FALSE(service.InstallWithAccount(kDisplay, kName, harness.program, "nobody-such-user-xyz", password));
        EXPECT_EQ(service.FLastError, "Invalid service account");
        EXPECT_FALSE(service.InstallWithAccount(kDisplay, kName, harness.program, "OTHERDOMAIN\\root", password));
        EXPECT_EQ(service.FLastError, "Invalid service account");
        EXPECT_FALSE(service.ServiceExists(kName));
    }
    CService service;
    // The account is stored exactly as given, prefix included.
    ASSERT_TRUE(service.InstallWithAccount(kDisplay, kName, harness.program, ".\\nobody", password))
        << service.FLastError;
    const auto config = harness.Registration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->account, ".\\nobody");
    EXPECT_EQ(config->serviceType, kServiceOwnProcess);  // not interactive
    // Neither the hive nor anything in the start folder holds the password.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.panel.folder.Path())) {
        // The service program itself is skipped; every other regular file under the panel folder
        // must not contain the password text.
        if (!entry.is_regular_file() || entry.path() == harness.program) continue;
        EXPECT_EQ(testsupport::ReadFile(entry.path()).find(password), std::string::npos) << entry.path();
    }
}

TEST(ServiceWrapperTest, RemovalNamesItsRefusals) {
    ServiceHarness harness;
    CService service;
    // Removing an unregistered name and removing a running service fail with different messages,
    // so the two refusals can be told apart.
    EXPECT_FALSE(service.RemoveService(kName));
    EXPECT_EQ(service.FLastError, "Service couldn't removed, not installed?");
    ASSERT_TRUE(service.Install(kDisplay, kName, harness.program));
    ASSERT_TRUE(service.Start(kName)) << service.FLastError;
    ASSERT_TRUE(WaitForStateText("running"));
    EXPECT_FALSE(service.RemoveService(kName));
    EXPECT_EQ(service.FLastError, "Removing Service failed");
    ASSERT_TRUE(service.Stop(kName));
    // After Stop the service may still be leaving the running state, so removal is retried until
    // it succeeds rather than tried once.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return service.RemoveService(kName); }));
    EXPECT_FALSE(service.ServiceExists(kName));
}

// Start, pause, continue and stop act only in the states they are meant for;
// a refused control leaves the previous text.
TEST(ServiceWrapperTest, ControlsFollowTheServiceState) {
    ServiceHarness harness;
    CService service;
    ASSERT_TRUE(service.Install(kDisplay, kName, harness.program));
    // On a stopped service, Stop and Pause return false without setting FLastError: a control that
    // does not fit the state is a plain refusal, not an error.
    EXPECT_FALSE(service.Stop(kName));
    EXPECT_FALSE(service.Pause(kName));
    EXPECT_EQ(service.FLastError, "");

    ASSERT_TRUE(service.Start(kName)) << service.FLastError;
    ASSERT_TRUE(WaitForStateText("running"));
    // Start is refused on a running service but continues a paused one, as shown a few lines
    // below.
    EXPECT_FALSE(service.Start(kName));
    ASSERT_TRUE(service.Pause(kName));
    ASSERT_TRUE(WaitForStateText("paused"));
    EXPECT_FALSE(service.Pause(kName));
    ASSERT_TRUE(service.Start(kName));  // continues
    ASSERT_TRUE(WaitForStateText("running"));
    ASSERT_TRUE(service.Pause(kName));
    ASSERT_TRUE(WaitForStateText("paused"));
    ASSERT_TRUE(service.Stop(kName));  // a paused service stops too
    ASSERT_TRUE(WaitForStateText("stopped"));
    // A second Stop is refused quietly, like the controls tried before the first Start.
    EXPECT_FALSE(service.Stop(kName));
    EXPECT_EQ(service.FLastError, "");
}

TEST(ServiceWrapperTest, AStartTheManagerRefusesCarriesItsReason) {
    ServiceHarness harness;
    CService service;
    // Install accepts a path to a program that does not exist; only Start reports it, and the
    // service stays stopped.
    ASSERT_TRUE(service.Install(kDisplay, kName, harness.panel.folder / "no-such-program"));
    EXPECT_FALSE(service.Start(kName));
    EXPECT_EQ(service.FLastError, "The service binary file could not be found.");
    EXPECT_EQ(service.GetStateText(kName), "stopped");
    // A program in a folder others may write: the manager's detail names it.
    const std::string shared = harness.panel.folder / "shared";
    // mkdir's mode is narrowed by the process umask, so chmod afterwards sets the folder to 0777
    // exactly.
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string replaceable = shared + "/Quorvex";
    std::filesystem::copy_file(harness.program, replaceable);
    // The first registration still holds both the name and the display name, so it must be removed
    // before reinstalling with the copied program.
    ASSERT_TRUE(service.RemoveService(kName)) << service.FLastError;
    ASSERT_TRUE(service.Install(kDisplay, kName, replaceable));
    EXPECT_FALSE(service.Start(kName));
    // The general refusal and the manager's detail are joined by a CRLF line break, and the detail
    // names the writable folder.
    EXPECT_EQ(service.FLastError, "Access denied\r\nThe service program '" + replaceable +
                                      "' is not started, since users other than root and the service's user "
                                      "could replace it: '" +
                                      shared + "' may be written by other users");
    EXPECT_EQ(service.GetStateText(kName), "stopped");
    // The wrapper's controls name no service that is not registered.
    CService fresh;
    EXPECT_FALSE(fresh.Start("NotRegistered"));
    EXPECT_EQ(fresh.FLastError, "");
}

// A run folder or a hive the user cannot use: the manager cannot be opened.
// Nothing is changed and the previous text stays.
TEST(ServiceWrapperTest, AManagerThatCannotBeOpenedLeavesTheTextAlone) {
    ServiceHarness harness;
    ASSERT_TRUE(CService().Install(kDisplay, kName, harness.program));
    const std::string blocked = harness.panel.folder / "not-a-folder";
    testsupport::WriteFile(blocked, "");
    // A regular file stands where the run folder is expected; the variable is set before the next
    // CService is made and put back before the hive case.
    setenv("QUORVEX_RUNDIR", blocked.c_str(), 1);
    CService service;
    // A sentinel value shows that none of the failing calls below overwrites FLastError.
    service.FLastError = "earlier";
    // A fixed text, not the empty string, so an unopenable manager is told apart from an
    // unregistered service.
    EXPECT_EQ(service.GetStateText(kName), "cant open service manager");
    EXPECT_FALSE(service.Install(kDisplay, "Another", harness.program));
    EXPECT_FALSE(service.Start(kName));
    EXPECT_FALSE(service.RemoveService(kName));
    EXPECT_EQ(service.FLastError, "earlier");
    setenv("QUORVEX_RUNDIR", harness.runFolder.c_str(), 1);

    const std::string unreadableHive = harness.panel.folder / "hive-is-a-folder";
    std::filesystem::create_directory(unreadableHive);
    // A folder where the hive file is expected also makes the manager unopenable; once the
    // variable points back at the real hive the state is "stopped" again, so the registration was
    // left untouched.
    setenv("QUORVEX_REGISTRY", unreadableHive.c_str(), 1);
    EXPECT_EQ(CService().GetStateText(kName), "cant open service manager");
    setenv("QUORVEX_REGISTRY", harness.panel.hive.c_str(), 1);
    EXPECT_EQ(CService().GetStateText(kName), "stopped");
}

}  // namespace
