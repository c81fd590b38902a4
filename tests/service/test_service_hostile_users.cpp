// The real service, running as root, against a local user who may write the
// shared hot, destination and log folders of a print room and tries to make
// the service read, write or create files that user may not touch.
//
// Every test keeps a root-only folder beside the configured ones and shows
// that nothing in it is read, written or created, and that every fax ends in
// the destination, the error folder or its source folder.

#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "Clog.h"
#include "EndToEndFixture.h"
#include "OtherUser.h"
#include "cupsd_fixture.h"
#include "test_print_support.h"
#include "test_worker_support.h"

using testsupport::ReadFile;
using testsupport::ReadLines;
using testsupport::WaitUntil;
using testsupport::WriteFile;
using workertest::CountLinesContaining;
using workertest::Entries;

namespace {

constexpr const char* kSecretText = "root only: the salaries\n";
constexpr const char* kCantCreateSubdir = "CAN'T CREATE SUBDIRECTORY IN IN DESTINATON FOLDER";

class HostileUser : public servicetest::EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        // The test's folder is passable, the shared folders writable by all,
        // the secret folder root's alone.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        for (const std::string& folder : {in, out, err, logs}) MakeShared(folder);
        ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
        WriteFile(secret + "/data", kSecretText);
        ASSERT_EQ(::chmod((secret + "/data").c_str(), 0600), 0);
    }

    static void MakeShared(const std::string& folder) {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    }

    // Steps of the other user; each returns 0 when it did what it meant to.
    void AsUser(const std::function<int()>& steps) {
        ASSERT_EQ(testsupport::RunAsUser(user, steps), 0) << "the other user's steps failed";
    }
    void UserWrites(const std::string& path, const std::string& content, mode_t mode = 0644) {
        AsUser([&] {
            WriteFile(path, content);
            return ::chmod(path.c_str(), mode) == 0 ? 0 : 1;
        });
    }

    // Nothing in the secret folder was created, changed or removed.
    void ExpectSecretUntouched() {
        EXPECT_EQ(Entries(secret), secretEntries);
        EXPECT_EQ(ReadFile(secret + "/data"), kSecretText);
        EXPECT_EQ(ReadFile(ErrorLog()).find("salaries"), std::string::npos);
        EXPECT_EQ(ReadFile(JobLog()).find("salaries"), std::string::npos);
    }

    void WaitForSwitchOff() {
        ASSERT_TRUE(WaitUntil([&] { return JobRows()["0"].status == "FATALERROR"; }, std::chrono::seconds(60)))
            << ReadFile(JobLog()) << ReadFile(ErrorLog());
    }

    // The job on again, as the control panel would switch it, for the next case.
    void Reactivate() {
        ASSERT_TRUE(TRegistryDatas2(servicetest::kAppKey).WriteJobValue("0", "ACTIVE", "YES"));
        Sql("DELETE FROM JobDatas");
    }

    // A print queue into PDF files, and a root-only fax the user wants printed.
    void PreparePrinting(testcupsd::PrivateCupsd& cupsd, const std::string& queue) {
        cupsd.AddQueue(queue, "pdf", {"-o", "PageSize=A4"});
        printtest::WriteFax(secret + "/payroll.tif");
        ASSERT_EQ(::chmod((secret + "/payroll.tif").c_str(), 0600), 0);
    }
    void AddPrintJob(const std::string& queue, const std::string& stopOnCorrupted, const std::string& reports) {
        AddMoveJob(in, out, "0", "Mover",
                   {{"TYP", "0"},
                    {"SELPRINTER", queue},
                    {"CREATESUBDIRS", "NO"},
                    {"CORRUPTED_IMGS_DIR", err},
                    {"STOP_CORRUPTED_IMG", stopOnCorrupted},
                    {"RXRFILES", reports}});
    }

    static std::string Today() { return FormatDateTime("yyyymmdd", Now()); }

    testsupport::OtherUser user = testsupport::UnprivilegedUser();
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    const std::string err = dir / "err";
    const std::string logs = dir / "logs";
    const std::string secret = dir / "secret";
    const std::set<std::string> secretEntries{"data"};
};

#define REQUIRE_USER() REQUIRE_OTHER_USER(user)

TEST_F(HostileUser, DestinationFoldersOfTheUserOrLinksReceiveNoFax) {
    REQUIRE_USER();
    const struct {
        const char* what;
        std::map<std::string, std::string> settings;
        std::string folder;  // below the destination folder
        bool link;           // else a real folder of the user's
    } cases[] = {
        {"day folder made by the user beforehand", {}, Today(), false},
        {"day folder that is a link to a root-only folder", {}, Today(), true},
        {"numbered subfolder that is a link",
         {{"CREATEDAYSUBDIRS", "NO"}, {"SUBDIRSFORMAT", "box%INC_NR%"}, {"MAXSUBDIRS", "5"}},
         "box0",
         true},
        {"numbered subfolder of the user's",
         {{"CREATEDAYSUBDIRS", "NO"}, {"SUBDIRSFORMAT", "box%INC_NR%"}, {"MAXSUBDIRS", "5"}},
         "box7",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddMoveJob(in, out, "0", "Mover", c.settings);
        UserWrites(in + "/fax.tif", "a fax for the print room");
        const std::string planted = out + "/" + c.folder;
        AsUser([&] { return c.link ? ::symlink(secret.c_str(), planted.c_str()) : ::mkdir(planted.c_str(), 0777); });

        Start();
        WaitForSwitchOff();
        Stop();

        EXPECT_EQ(JobRows()["0"].sonstig, kCantCreateSubdir);
        EXPECT_EQ(ReadFile(in + "/fax.tif"), "a fax for the print room");
        if (!c.link) {
            EXPECT_TRUE(Entries(planted).empty());
        }
        ExpectSecretUntouched();
        EXPECT_GE(CountLinesContaining(ReadLines(ErrorLog()), "destination folder '" + planted + "' refused"), 1)
            << ReadFile(ErrorLog());

        std::filesystem::remove(planted);
        Reactivate();
    }
    // With the planted entries gone the same job delivers.
    AddMoveJob(in, out, "0", "Mover", cases[0].settings);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(in).empty(); }));
    Stop();
    EXPECT_EQ(ReadFile(out + "/" + Today() + "/fax.tif"), "a fax for the print room");
}

// Where the user may write the folder above a configured one, the user can
// swap the configured folder for a link: the service would move root's files
// out of a root-only folder, or the user's program into one. Such a job
// does not run; its error names the folder.
TEST_F(HostileUser, AConfiguredFolderBelowAFolderOthersMayWriteIsRefused) {
    REQUIRE_USER();
    const std::string share = dir / "share";
    MakeShared(share);
    const struct {
        const char* what;
        std::string source, dest;
        std::map<std::string, std::string> settings;
        std::string swapped;  // replaced by a link to the secret folder
        std::string error;
    } cases[] = {
        {"hot folder",
         share + "/in",
         out,
         {{"CREATESUBDIRS", "NO"}},
         share + "/in",
         "UNSAFE PATH TO SOURCE DIRECTORY '" + share + "/in': '" + share + "' may be written by other users"},
        {"destination folder",
         in,
         share + "/out",
         {{"CREATESUBDIRS", "NO"}},
         share + "/out",
         "UNSAFE PATH TO DESTINATION DIRECTORY '" + share + "/out': '" + share + "' may be written by other users"},
        // The configured error folder below a destination folder open to all.
        {"error folder below PRINTEDDIR",
         in,
         out,
         {{"TYP", "0"},
          {"SELPRINTER", "nowhere"},
          {"CORRUPTED_IMGS_DIR", out + "/errors"},
          {"STOP_CORRUPTED_IMG", "NO"}},
         out + "/errors",
         "UNSAFE PATH TO ERROR DIRECTORY '" + out + "/errors': '" + out + "' may be written by other users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddMoveJob(c.source, c.dest, "0", "Mover", c.settings);
        std::filesystem::create_directories(c.swapped);
        UserWrites(in + "/tool", "#!/bin/sh\n", 0755);
        AsUser([&] {
            const std::string away = c.swapped + ".away";
            return ::rename(c.swapped.c_str(), away.c_str()) == 0 && ::symlink(secret.c_str(), c.swapped.c_str()) == 0
                       ? 0
                       : 1;
        });

        Start();
        WaitForSwitchOff();
        Stop();

        EXPECT_EQ(JobRows()["0"].sonstig, c.error);
        EXPECT_EQ(CountLinesContaining(ReadLines(ErrorLog()), "FATAL ERROR, Job 'Mover' is deactivated : " + c.error),
                  1)
            << ReadFile(ErrorLog());
        EXPECT_EQ(CountLinesContaining(ReadLines(JobLog()), "ERROR: " + c.error), 1) << ReadFile(JobLog());
        ExpectSecretUntouched();
        EXPECT_EQ(Entries(in), std::set<std::string>{"tool"});
        EXPECT_TRUE(Entries(out).count("tool") == 0);

        std::filesystem::remove(c.swapped);
        std::filesystem::remove_all(c.swapped + ".away");
        std::filesystem::remove(in + "/tool");
        std::filesystem::remove(JobLog());
        std::filesystem::remove(ErrorLog());
        Reactivate();
    }
}

// The same for the folder of a job log: root would create the log in any
// folder the user links there.
TEST_F(HostileUser, ALogFolderBelowAFolderOthersMayWriteIsRefused) {
    REQUIRE_USER();
    const std::string share = dir / "share";
    MakeShared(share);
    const std::string logFolder = share + "/logs";
    std::filesystem::create_directories(logFolder);
    const std::string log = logFolder + "/job.log";
    AddMoveJob(in, out, "0", "Mover", {{"CREATESUBDIRS", "NO"}, {"LOGFILE", log}});
    UserWrites(in + "/fax.tif", "fax");
    AsUser([&] {
        return ::rename(logFolder.c_str(), (logFolder + ".away").c_str()) == 0 &&
                       ::symlink(secret.c_str(), logFolder.c_str()) == 0
                   ? 0
                   : 1;
    });

    Start();
    WaitForSwitchOff();
    Stop();

    EXPECT_EQ(JobRows()["0"].sonstig, "CAN'T WRITE TO LOG FILE");
    const auto errors = ReadLines(ErrorLog());
    EXPECT_EQ(CountLinesContaining(errors, "log file '" + log + "' refused: "), 1) << ReadFile(ErrorLog());
    EXPECT_EQ(CountLinesContaining(errors, "'" + share + "' may be written by other users"), 1) << ReadFile(ErrorLog());
    ExpectSecretUntouched();
    EXPECT_EQ(Entries(in), std::set<std::string>{"fax.tif"});
}

// The names a write test or a temporary copy could have now or in the next
// second, the way an older service formed them.
std::vector<std::string> ForeseeableNames() {
    std::vector<std::string> names;
    const time_t now = std::time(nullptr);
    for (time_t t = now; t <= now + 1; ++t) {
        struct tm local {};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
        names.push_back(std::string(stamp) + "_tmpFile.txt");
        names.push_back(std::string(".quorvex-tmp-") + stamp + "_tmpFile.txt");
    }
    return names;
}

TEST_F(HostileUser, LinksRacedOntoTestAndTemporaryFilesAreNeverFollowed) {
    REQUIRE_USER();
    workertest::OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    ASSERT_EQ(::chmod(otherFs.Path().c_str(), 0755), 0);
    const std::string farOut = otherFs.Path() + "/out";
    MakeShared(farOut);
    // Straight into the shared folder, across file systems: every file gets a
    // write test and a copy there.
    AddMoveJob(in, farOut, "0", "Mover", {{"CREATESUBDIRS", "NO"}});
    constexpr int kFaxes = 300;
    AsUser([&] {
        for (int i = 0; i < kFaxes; ++i) WriteFile(in + "/f" + std::to_string(i) + ".tif", "fax " + std::to_string(i));
        return 0;
    });

    const std::string bait = secret + "/planted";
    long rounds = 0;
    {
        testsupport::RepeatAsUser racer(user, [&] {
            // Links under every foreseeable name, and in place of every
            // temporary entry the service has just made.
            for (const std::string& name : ForeseeableNames()) ::symlink(bait.c_str(), (farOut + "/" + name).c_str());
            DIR* folder = ::opendir(farOut.c_str());
            if (folder == nullptr) return;
            while (const dirent* entry = ::readdir(folder)) {
                const std::string name = entry->d_name;
                if (name.rfind(".quorvex-tmp-", 0) != 0 || entry->d_type == DT_LNK) continue;
                const std::string swap = farOut + "/.swap";
                ::symlink(bait.c_str(), swap.c_str());
                ::rename(swap.c_str(), (farOut + "/" + name).c_str());
            }
            ::closedir(folder);
        });
        Start();
        ASSERT_TRUE(WaitUntil([&] { return FilesBelow(farOut).size() == kFaxes || FilesBelow(in).empty(); },
                              std::chrono::seconds(120)));
        Stop();
        rounds = racer.Stop();
    }
    EXPECT_GT(rounds, 100) << "the race hardly ran";
    ExpectSecretUntouched();
    EXPECT_TRUE(FilesBelow(in).empty());
    EXPECT_NE(JobRows()["0"].status, "FATALERROR") << JobRows()["0"].sonstig.value_or("");
    ASSERT_EQ(FilesBelow(farOut).size(), static_cast<size_t>(kFaxes));
    for (int i = 0; i < kFaxes; ++i) {
        EXPECT_EQ(ReadFile(farOut + "/f" + std::to_string(i) + ".tif"), "fax " + std::to_string(i));
    }
}

TEST_F(HostileUser, MovedFilesKeepTheirPermissionsButNoSetIdBits) {
    REQUIRE_USER();
    workertest::OtherFileSystemDir otherFs;
    REQUIRE_OTHER_FILE_SYSTEM(otherFs);
    ASSERT_EQ(::chmod(otherFs.Path().c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string dest;
    } cases[] = {{"across file systems", otherFs.Path() + "/out"}, {"on one file system", dir / "near-out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeShared(c.dest);
        AddMoveJob(in, c.dest, "0", "Mover", {{"CREATESUBDIRS", "NO"}});
        UserWrites(in + "/tool", "#!/bin/sh\n", 06777);
        UserWrites(in + "/dir-bits", "x", 01640);
        Start();
        ASSERT_TRUE(WaitUntil([&] { return FilesBelow(in).empty(); }));
        Stop();
        const struct {
            const char* name;
            mode_t mode;
        } expected[] = {{"tool", 0777}, {"dir-bits", 0640}};
        for (const auto& e : expected) {
            struct stat st {};
            ASSERT_EQ(::lstat((c.dest + "/" + e.name).c_str(), &st), 0) << e.name;
            EXPECT_EQ(st.st_mode & 07777, e.mode) << e.name;
            EXPECT_EQ(st.st_uid, user.uid) << e.name << ": a copy made by root keeps its owner";
        }
    }
}

TEST_F(HostileUser, ALinkedOrForeignJobLogIsRefusedAndNothingIsWrittenThroughIt) {
    REQUIRE_USER();
    const std::string log = logs + "/job.log";
    WriteFile(secret + "/root.log", "root's own log\n");
    const struct {
        const char* what;
        std::function<int()> plant;
        const char* reason;
    } cases[] = {
        {"a link to a root-only file", [&] { return ::symlink((secret + "/root.log").c_str(), log.c_str()); },
         "symbolic link"},
        {"a link to a file root would create", [&] { return ::symlink((secret + "/new.log").c_str(), log.c_str()); },
         "symbolic link"},
        {"a file of the user's",
         [&] {
             WriteFile(log, "");
             return ::chmod(log.c_str(), 0666);
         },
         "belongs to user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddMoveJob(in, out, "0", "Mover", {{"LOGFILE", log}});
        // A newline in a name once let a forged line into the file behind the link.
        UserWrites(in + "/x\nERROR, forged line", "fax");
        AsUser(c.plant);

        Start();
        WaitForSwitchOff();
        Stop();

        EXPECT_EQ(JobRows()["0"].sonstig, "CAN'T WRITE TO LOG FILE");
        EXPECT_EQ(ReadFile(in + "/x\nERROR, forged line"), "fax");
        EXPECT_EQ(ReadFile(secret + "/root.log"), "root's own log\n");
        EXPECT_EQ(Entries(secret), (std::set<std::string>{"data", "root.log"}));
        const auto errors = ReadLines(ErrorLog());
        EXPECT_EQ(CountLinesContaining(errors, "log file '" + log + "' refused: "), 1) << ReadFile(ErrorLog());
        EXPECT_EQ(CountLinesContaining(errors, c.reason), 1) << ReadFile(ErrorLog());

        std::filesystem::remove(log);
        std::filesystem::remove(ErrorLog());
        Reactivate();
    }
}

TEST_F(HostileUser, LinksAndSpecialFilesInTheHotFolderAreUnreadableFaxes) {
    REQUIRE_USER();
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = "hostile";
    PreparePrinting(*cupsd, queue);
    const std::set<std::string> secretBefore{"data", "payroll.tif"};

    // STOP_CORRUPTED_IMG decides whether an unreadable file goes to the
    // error folder or stops the run where it is.
    for (const std::string stop : {"NO", "YES"}) {
        SCOPED_TRACE("STOP_CORRUPTED_IMG " + stop);
        AddPrintJob(queue, stop, "NO");
        AsUser([&] {
            const bool planted = ::symlink((secret + "/payroll.tif").c_str(), (in + "/stolen.tif").c_str()) == 0 &&
                                 ::mkfifo((in + "/pipe.tif").c_str(), 0666) == 0;
            return planted ? 0 : 1;
        });
        const size_t printedBefore = cupsd->OutputFiles(queue).size();

        Start();
        if (stop == "NO") {
            ASSERT_TRUE(WaitUntil([&] { return Entries(err).size() == 2; }, std::chrono::seconds(60)))
                << ReadFile(JobLog());
        } else {
            WaitForSwitchOff();
        }
        Stop();

        // Moved as what they are, or left where they were.
        const std::string place = stop == "NO" ? err : in;
        struct stat st {};
        ASSERT_EQ(::lstat((place + "/stolen.tif").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(::lstat((place + "/pipe.tif").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(cupsd->OutputFiles(queue).size(), printedBefore) << "nothing printed through a link";
        EXPECT_GE(CountLinesContaining(ReadLines(JobLog()), "CAN'T LOAD TIFF FILE"), 1) << ReadFile(JobLog());
        EXPECT_EQ(Entries(secret), secretBefore);

        for (const std::string& folder : {in, err}) {
            for (const std::string& name : Entries(folder)) std::filesystem::remove(folder + "/" + name);
        }
        Reactivate();
    }
}

TEST_F(HostileUser, AReadersLocksLetAFaxPrintAWriterMakesItWaitWithoutStoppingTheJob) {
    REQUIRE_USER();
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = "sharedlock";
    PreparePrinting(*cupsd, queue);
    AddPrintJob(queue, "NO", "NO");

    // Faxes the user may only read, under the user's shared and exclusive
    // flock: neither kind needs write access, so neither holds a fax back.
    for (const char* name : {"read.tif", "readx.tif"}) {
        printtest::WriteFax(in + "/" + name);
        ASSERT_EQ(::chmod((in + "/" + name).c_str(), 0644), 0);
    }
    {
        workertest::OtherProcessHolding shared(in + "/read.tif", workertest::HoldKind::FlockShared, &user);
        workertest::OtherProcessHolding exclusive(in + "/readx.tif", workertest::HoldKind::FlockExclusive, &user);
        Start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Entries(out) == std::set<std::string>{"read.tif", "readx.tif"};
            },
            std::chrono::seconds(60)))
            << ReadFile(JobLog());
        Stop();
    }
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 2u);
    EXPECT_NE(JobRows()["0"].status, "FATALERROR") << JobRows()["0"].sonstig.value_or("");

    // The user's own fax still open for writing (still arriving) when a run
    // reaches it: it waits with one line a run, the other fax prints, and the
    // job stays on; the first run after the writer closed it prints it.
    printtest::WriteFax(in + "/written.tif");
    ASSERT_EQ(::chown((in + "/written.tif").c_str(), user.uid, user.gid), 0);
    printtest::WriteFax(in + "/other.tif");
    const std::string heldLine = "FILE HELD BY A WRITER   : '" + in + "/written.tif', LEFT FOR THE NEXT RUN";
    Start();
    {
        workertest::OtherProcessHolding writer(in + "/written.tif", workertest::HoldKind::OpenForWriting, &user);
        ASSERT_TRUE(WaitUntil([&] { return CountLinesContaining(ReadLines(JobLog()), heldLine) > 0; },
                              std::chrono::seconds(60)))
            << ReadFile(JobLog());
        ASSERT_TRUE(WaitUntil([&] { return Entries(out).count("other.tif") == 1; }, std::chrono::seconds(60)));
        EXPECT_EQ(Entries(in), std::set<std::string>{"written.tif"});
        EXPECT_NE(JobRows()["0"].status, "FATALERROR") << JobRows()["0"].sonstig.value_or("");
    }
    ASSERT_TRUE(WaitUntil([&] { return Entries(out).count("written.tif") == 1; }, std::chrono::seconds(60)))
        << ReadFile(JobLog());
    Stop();
    EXPECT_TRUE(Entries(in).empty());
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 4u);
    EXPECT_NE(JobRows()["0"].status, "FATALERROR") << JobRows()["0"].sonstig.value_or("");
    EXPECT_EQ(CountLinesContaining(ReadLines(JobLog()), "ERROR"), 0) << ReadFile(JobLog());
}

TEST_F(HostileUser, ReportsAndTheFilesTheyNameAreNeverReadThroughALink) {
    REQUIRE_USER();
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = "hostilerxr";
    PreparePrinting(*cupsd, queue);
    // A root-only report whose lines the user wants to read in the job log.
    printtest::WriteReport(secret + "/secret.rxr",
                           {"ResultCode: 0", "PagesReceived: 1", "#FILES: 1", "SALARIES-2027.tif", "END"});
    AddPrintJob(queue, "NO", "YES");
    AsUser([&] {
        WriteFile(in + "/AAAAA.rxr", "ResultCode: 0\nPagesReceived: 1\n#FILES: 1\nAAAAA001.tif\nEND\n");
        const bool planted = ::symlink((secret + "/payroll.tif").c_str(), (in + "/AAAAA001.tif").c_str()) == 0 &&
                             ::symlink((secret + "/secret.rxr").c_str(), (in + "/BBBBB.rxr").c_str()) == 0;
        return planted ? 0 : 1;
    });
    const size_t printedBefore = cupsd->OutputFiles(queue).size();

    Start();
    // The linked page goes to the error folder at once; the linked report,
    // unreadable, after the last pass of a run.
    ASSERT_TRUE(
        WaitUntil([&] { return Entries(err).count("AAAAA001.tif") == 1 && Entries(err).count("BBBBB.rxr") == 1; },
                  std::chrono::seconds(90)))
        << ReadFile(JobLog());
    Stop();

    const std::string log = ReadFile(JobLog());
    EXPECT_EQ(log.find("SALARIES"), std::string::npos) << log;
    EXPECT_NE(log.find("RXR FILE CORRUPT"), std::string::npos) << log;
    EXPECT_NE(log.find("CAN'T LOAD TIFF FILE"), std::string::npos) << log;
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), printedBefore);
    EXPECT_EQ(Entries(secret), (std::set<std::string>{"data", "payroll.tif", "secret.rxr"}));
    // Every file of the room is somewhere: the page and the report it
    // names in the error or destination folder, nothing lost.
    std::set<std::string> everywhere;
    for (const std::string& folder : {in, out, err}) {
        for (const std::string& name : Entries(folder)) everywhere.insert(name);
    }
    EXPECT_EQ(everywhere, (std::set<std::string>{"AAAAA.rxr", "AAAAA001.tif", "BBBBB.rxr"}));
}

TEST_F(HostileUser, StartedWithUmaskZeroTheServiceMakesItsDocumentedModes) {
    REQUIRE_USER();
    struct UmaskZero {
        mode_t old = ::umask(0);
        ~UmaskZero() { ::umask(old); }
    } umaskZero;
    const struct {
        mode_t destMode;
        mode_t dayMode;
    } cases[] = {{0755, 0750}, {0775, 0770}};
    for (const auto& c : cases) {
        SCOPED_TRACE("destination folder " + std::to_string(c.destMode));
        const std::string dest = dir / ("out" + std::to_string(c.destMode));
        std::filesystem::create_directories(dest);
        ASSERT_EQ(::chmod(dest.c_str(), c.destMode), 0);
        AddMoveJob(in, dest, "0", "Mover", {{"LOGFILE", logs + "/job.log"}});
        WriteFile(in + "/fax.tif", "fax");
        Start();
        ASSERT_TRUE(WaitUntil([&] { return FilesBelow(in).empty(); }));
        Stop();
        struct stat st {};
        ASSERT_EQ(::stat((dest + "/" + Today()).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.dayMode);
        for (const std::string& log : {logs + "/job.log", MasterLog(), ErrorLog()}) {
            if (!std::filesystem::exists(log)) continue;  // a log without a line yet
            ASSERT_EQ(::stat(log.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << log;
        }
        ASSERT_TRUE(std::filesystem::exists(MasterLog()));
        Reactivate();
    }
}

// True when the text holds a byte that a terminal or a line reader would
// take for a command or a line end: C0 controls but the line feeds ending
// the lines, DEL, and raw C1 controls (the one UTF-8 name holds a
// bidirectional control, which is written as an escape).
bool HasRawControlByte(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || (byte >= 0x7f && byte < 0xa0)) return true;
    }
    return false;
}

TEST_F(HostileUser, NamesWithControlBytesGiveOneLinePerEventWithoutRawControlBytes) {
    REQUIRE_USER();
    const std::vector<std::string> names = {
        "line\nfeed.tif",
        "carriage\rreturn.tif",
        "tab\there.tif",
        "esc\x1b[31mred.tif",
        "c1\x9b"
        "2Jclear.tif",
        "latin1-\xe9t\xe9.tif",
        "bell\x07.tif",
        "fax\xe2\x80\xaegpj.exe",
        // Bytes that are no valid UTF-8: a UTF-16 byte order mark, an overlong "/", a surrogate.
        "\xff\xfe"
        "bom.tif",
        "over\xc0\xaf.tif",
        "half\xed\xa0\x80.tif",
    };
    AddMoveJob(in, out, "0", "Mover", {{"NAME", "Mover\x1b[2J\n01/01/26 00:00:00 forged"}});
    AsUser([&] {
        for (const std::string& name : names) WriteFile(in + "/" + name, "fax");
        return 0;
    });
    Start();
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(in).empty(); }));
    Stop();

    for (const std::string& log : {JobLog(), MasterLog(), ErrorLog()}) {
        const std::string text = ReadFile(log);
        EXPECT_FALSE(HasRawControlByte(text)) << log;
        // Valid UTF-8: escaping finds nothing more to escape but the line breaks.
        std::string oneLine = text;
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        EXPECT_EQ(EscapeLogText(oneLine), oneLine) << log;
    }
    const auto jobLog = ReadLines(JobLog());
    EXPECT_EQ(CountLinesContaining(jobLog, "FILE MOVED TO           : '"), static_cast<int>(names.size()));
    for (const char* shown : {"line\\nfeed.tif'", "carriage\\rreturn.tif'", "tab\\there.tif'", "esc\\x1b[31mred.tif'",
                              "c1\\x9b2Jclear.tif'", "latin1-\\xe9t\\xe9.tif'", "bell\\x07.tif'", "fax\\u202egpj.exe'",
                              "\\xff\\xfebom.tif'", "over\\xc0\\xaf.tif'", "half\\xed\\xa0\\x80.tif'"}) {
        EXPECT_EQ(CountLinesContaining(jobLog, shown), 1) << shown;
    }
    // The job name stays inside its lines: no line starts with the forged stamp.
    const auto master = ReadLines(MasterLog());
    EXPECT_GE(CountLinesContaining(master, "Job Name         : Mover\\x1b[2J\\n01/01/26 00:00:00 forged"), 1)
        << ReadFile(MasterLog());
    for (const auto* lines : {&jobLog, &master}) {
        EXPECT_GE(CountLinesContaining(*lines, "forged"), 1);
        for (const auto& line : *lines) {
            if (line.find("forged") != std::string::npos) {
                EXPECT_NE(line.find("Mover\\x1b[2J\\n01/01/26"), std::string::npos) << line;
            }
        }
    }
}

}  // namespace
