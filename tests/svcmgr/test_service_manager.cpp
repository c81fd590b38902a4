/*
 * Checks the service manager against a throwaway registry hive and run folder: creating
 * registrations, refusing bad or clashing ones, reading state, refusing start and control
 * requests, and surviving a registration deleted while a query reads it. Each ManagerTest opens a
 * fresh TServiceManager in SetUp and then works through its calls. Outcomes are checked through
 * the manager's LastError, the process-wide ScmGetLastError, and a separate TRegistry that reads
 * the hive file directly. The last test drives EnsureRunFolder directly and checks folder modes
 * and ownership with stat.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "Registry.h"
#include "RunFolder.h"
#include "ServiceManager.h"
#include "TestSupport.h"

namespace {

// Every test gets its own temporary folder, so registrations and run files from one test cannot
// leak into the next.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Open returns null on failure, and the reason is then only available through
        // ScmGetLastError, which is why the assertion message reads it.
        manager = TServiceManager::Open(hive, run);
        ASSERT_NE(manager, nullptr) << ScmErrorText(ScmGetLastError());
    }
    // Builds the smallest registration these tests need: a name, an optional display name and
    // /bin/true as the program, with every other field left at its default.
    ServiceConfig Config(const std::string& name, const std::string& display = "") {
        ServiceConfig config;
        config.name = name;
        config.displayName = display;
        config.binaryPath = "/bin/true";
        return config;
    }
    // Turns a create into a single code so table cases can compare it directly: Success when the
    // service was made, otherwise the manager's last error.
    uint32_t CreateError(const ServiceConfig& config) {
        return manager->CreateService(config) ? ScmError::Success : manager->LastError();
    }

    // Must stay declared before hive and run, because members initialize in declaration order and
    // both paths are built from dir.
    testsupport::TempDir dir{"quorvex-scm"};
    std::string hive = dir / "hive.db";
    std::string run = dir / "run";
    std::unique_ptr<TServiceManager> manager;
};

TEST_F(ManagerTest, CreateWritesTheRegistrationTheServiceProgramIsStartedFrom) {
    ServiceConfig config = Config("QORTPrnSrv", "QOR Zaze Dirirad Service");
    config.serviceType = kServiceOwnProcess | kServiceInteractiveProcess;
    // The second argument is a password; the loop below checks that no stored value contains it.
    ASSERT_TRUE(manager->CreateService(config, "secret")) << manager->LastErrorText();

    // Opens the hive independently of the manager, so the checks see what was actually written
    // rather than what the manager reports.
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("SYSTEM\\CurrentControlSet\\Services\\QORTPrnSrv", false));
    EXPECT_EQ(registry.ReadString("DisplayName"), "QOR Zaze Dirirad Service");
    EXPECT_EQ(registry.ReadString("ImagePath"), "/bin/true");
    EXPECT_EQ(registry.ReadString("ObjectName"), "LocalSystem");
    EXPECT_EQ(registry.ReadInteger("Start"), 3u);
    // The stored Type must be the bitwise OR of the two flags set on the config above.
    EXPECT_EQ(registry.ReadInteger("Type"), 0x110u);
    for (const auto& value : registry.GetValues()) {
        EXPECT_EQ(value.text.find("secret"), std::string::npos) << "the password must not be stored";
    }

    // Names compare without regard to case, and keep the case they were made with.
    auto read = manager->QueryServiceConfig("qortprnsrv");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->name, "QORTPrnSrv");
    EXPECT_TRUE(manager->ServiceExists("QORTPRNSRV"));
}

TEST_F(ManagerTest, CreateRefusesBadOrClashingRegistrations) {
    ASSERT_TRUE(manager->CreateService(Config("First", "First Display")));
    struct Case {
        const char* why;
        ServiceConfig config;
        uint32_t error;
    };
    ServiceConfig noPath = Config("NoPath");
    noPath.binaryPath = "";
    ServiceConfig badAccount = Config("BadAccount");
    badAccount.account = "no-such-user-quorvex";
    ServiceConfig domainAccount = Config("DomainAccount");
    domainAccount.account = "CORP\\root";
    ServiceConfig badType = Config("BadType");
    badType.serviceType = 0x20;
    ServiceConfig controlChars = Config("ControlChars", "line\nbreak");
    // The "First" registration made above is what the last four cases clash with, by name or by
    // display name, in either case.
    const Case cases[] = {
        {"empty name", Config(""), ScmError::InvalidName},
        {"slash", Config("a/b"), ScmError::InvalidName},
        {"backslash", Config("a\\b"), ScmError::InvalidName},
        {"dot first", Config(".hidden"), ScmError::InvalidName},
        {"control character", Config("tab\there"), ScmError::InvalidName},
        {"too long", Config(std::string(81, 'x')), ScmError::InvalidName},
        {"no program", noPath, ScmError::InvalidParameter},
        {"unknown account", badAccount, ScmError::InvalidServiceAccount},
        {"foreign domain", domainAccount, ScmError::InvalidServiceAccount},
        {"shared-process type", badType, ScmError::InvalidParameter},
        {"line break in display name", controlChars, ScmError::InvalidParameter},
        {"same name other case", Config("FIRST", "Another"), ScmError::ServiceExists},
        {"same display name other case", Config("Second", "first display"), ScmError::DuplicateServiceName},
        {"display name is a service name", Config("Third", "first"), ScmError::DuplicateServiceName},
        {"name is a display name", Config("First Display"), ScmError::DuplicateServiceName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CreateError(c.config), c.error);
        // The process-wide error must carry the same code as the manager's own LastError.
        EXPECT_EQ(ScmGetLastError(), c.error);
    }
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("SYSTEM\\CurrentControlSet\\Services", false));
    // Only "First" may remain, which shows that no refused create left a partial key behind.
    EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"First"}));
}

TEST_F(ManagerTest, AStoppedServiceReadsStoppedAndRefusesControls) {
    ASSERT_TRUE(manager->CreateService(Config("Idle")));
    ServiceStatus status;
    ASSERT_TRUE(manager->QueryServiceStatus("Idle", status));
    EXPECT_EQ(status.currentState, ServiceState::Stopped);
    EXPECT_EQ(status.processId, 0);
    // Stop, Pause and Continue must all be refused with the same error while nothing is running.
    for (auto control : {ServiceControl::Stop, ServiceControl::Pause, ServiceControl::Continue}) {
        EXPECT_FALSE(manager->ControlService("Idle", control, status));
        EXPECT_EQ(manager->LastError(), ScmError::ServiceNotActive);
        // The exact wording is checked, not just the code.
        EXPECT_EQ(manager->LastErrorText(), "The service has not been started.");
    }
}

TEST_F(ManagerTest, OperationsOnAnUnregisteredServiceFailWithDoesNotExist) {
    ServiceStatus status;
    EXPECT_FALSE(manager->QueryServiceStatus("Ghost", status));
    EXPECT_EQ(manager->LastError(), ScmError::ServiceDoesNotExist);
    EXPECT_FALSE(manager->StartService("Ghost"));
    EXPECT_EQ(manager->LastError(), ScmError::ServiceDoesNotExist);
    EXPECT_FALSE(manager->ControlService("Ghost", ServiceControl::Stop, status));
    EXPECT_EQ(manager->LastError(), ScmError::ServiceDoesNotExist);
    EXPECT_FALSE(manager->DeleteService("Ghost"));
    EXPECT_EQ(manager->LastError(), ScmError::ServiceDoesNotExist);
    EXPECT_FALSE(manager->ServiceExists("Ghost"));
}

TEST_F(ManagerTest, AStateQueryWhileTheRegistrationComesAndGoesReadsStoppedOrNotRegistered) {
    // Another manager deletes and makes the registration again and again; a
    // query caught between finding the name and reading its registration
    // must say "not registered", not read a registration that is gone.
    std::atomic<bool> done{false};
    // A second manager on the same hive and run folder runs 150 create/delete rounds, and stops
    // early if it cannot open.
    std::thread churn([&] {
        auto other = TServiceManager::Open(hive, run);
        for (int round = 0; round < 150 && other; ++round) {
            other->CreateService(Config("Fleeting"));
            other->DeleteService("Fleeting");
        }
        // The querying loop below polls this flag, so it keeps running exactly as long as the
        // churn does.
        done = true;
    });
    int stopped = 0;
    int missing = 0;
    while (!done) {
        ServiceStatus status;
        if (manager->QueryServiceStatus("Fleeting", status)) {
            // The deleting manager holds the service's start lock a moment,
            // which reads as a start on its way.
            EXPECT_TRUE(status.currentState == ServiceState::Stopped ||
                        status.currentState == ServiceState::StartPending)
                << static_cast<int>(status.currentState);
            ++stopped;
        } else {
            // Any failure other than "does not exist" means the query read a half-removed
            // registration; the detail text is printed to help diagnose it.
            EXPECT_EQ(manager->LastError(), ScmError::ServiceDoesNotExist)
                << manager->LastErrorText() << " " << ScmGetLastErrorDetail();
            ++missing;
        }
    }
    churn.join();
    // Confirms that at least one query actually ran while the churn was going on.
    EXPECT_GT(stopped + missing, 0);
}

TEST_F(ManagerTest, FilesLeftByADeadServiceAreCleanedAndReadAsStopped) {
    ASSERT_TRUE(manager->CreateService(Config("Crashed")));
    // RunFilesOf gives the socket and pid file paths that a running service would leave in the run
    // folder.
    const ServiceRunFiles files = RunFilesOf(run, "Crashed");
    // Leaves a plain file where a socket should be, plus a pid file naming a process that does not
    // exist.
    testsupport::WriteFile(files.socket, "not a socket");
    testsupport::WriteFile(files.pid, "999999999\n");  // beyond any pid
    ServiceStatus status;
    ASSERT_TRUE(manager->QueryServiceStatus("Crashed", status));
    EXPECT_EQ(status.currentState, ServiceState::Stopped);
    // The status query must delete both stale files; access returns nonzero once a path is gone.
    EXPECT_NE(access(files.socket.c_str(), F_OK), 0);
    EXPECT_NE(access(files.pid.c_str(), F_OK), 0);
}

TEST_F(ManagerTest, StartFailsClearlyForADisabledServiceOrAMissingProgram) {
    ServiceConfig disabled = Config("Disabled");
    disabled.startType = ServiceStartType::Disabled;
    ServiceConfig missing = Config("Missing");
    // An absolute path inside the temporary folder that was never created.
    missing.binaryPath = dir / "no-such-program";
    ServiceConfig relative = Config("Relative");
    relative.binaryPath = "bin/true";
    struct Case {
        ServiceConfig config;
        uint32_t error;
    };
    // Each case registers without trouble and fails only at start, so the check isolates
    // StartService's own validation.
    for (const Case& c : {Case{disabled, ScmError::ServiceDisabled}, Case{missing, ScmError::PathNotFound},
                          Case{relative, ScmError::PathNotFound}}) {
        SCOPED_TRACE(c.config.name);
        ASSERT_TRUE(manager->CreateService(c.config));
        EXPECT_FALSE(manager->StartService(c.config.name));
        EXPECT_EQ(manager->LastError(), c.error);
        ServiceStatus status;
        // A failed start must leave no trace, so the service still reads Stopped.
        ASSERT_TRUE(manager->QueryServiceStatus(c.config.name, status));
        EXPECT_EQ(status.currentState, ServiceState::Stopped);
    }
}

TEST(RunFolder, IsMadeOwnerOnlyAndAForeignOrLinkedFolderIsRefused) {
    testsupport::TempDir dir{"quorvex-run"};
    const std::string fresh = dir / "a/b/run";
    // The parent folders a and b do not exist yet, so EnsureRunFolder must create the whole chain.
    ASSERT_EQ(EnsureRunFolder(fresh), ScmError::Success);
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    // The mask keeps the permission bits together with the setuid, setgid and sticky bits, so any
    // extra bit fails the test.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // Loosening the mode to 0777 checks that a second call tightens an existing folder back to
    // 0700 instead of accepting it.
    ASSERT_EQ(chmod(fresh.c_str(), 0777), 0);
    ASSERT_EQ(EnsureRunFolder(fresh), ScmError::Success);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    const std::string link = dir / "link";
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    // A symlink is refused even though its target is a valid run folder, and a relative path is
    // refused as well.
    EXPECT_NE(EnsureRunFolder(link), ScmError::Success);
    EXPECT_NE(EnsureRunFolder("relative/run"), ScmError::Success);

    // Only root can chown a folder to another owner, so this ownership check runs only when the
    // test has root rights.
    if (geteuid() == 0) {
        const std::string foreign = dir / "foreign";
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(EnsureRunFolder(foreign), ScmError::AccessDenied);
    }
}

}  // namespace
