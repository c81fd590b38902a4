// Two connections on one file, as the service and the control panel hold them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ABSError.h"
#include "JobDatabaseFixture.h"
#include "HeldFiles.h"
#include "OtherProgram.h"

namespace {

using SharedAccessTest = JobDatabaseTest;

TEST_F(SharedAccessTest, WriteLockOfAnotherConnectionFailsWritesUntilReleased) {
    TABSDatabase otherDatabase(path);
    TABSQuery other(otherDatabase);
    other.SetSQL("BEGIN IMMEDIATE");
    other.ExecSQL();
    other.SetSQL("INSERT INTO JobDatas (SREGNAME, SSTATUS) VALUES ('1', 'ENDED')");
    other.ExecSQL();

    query.SetSQL("UPDATE JobDatas SET ACTIVE='NO' WHERE SREGNAME='1' ");
    try {
        query.ExecSQL();
        FAIL() << "a write under another connection's lock must fail";
    } catch (const EABSError& error) {
        EXPECT_TRUE(error.IsBusy()) << error.what();
    }
    // Readers are not held up and see only what is committed.
    EXPECT_EQ(OpenCount("SELECT * FROM JobDatas"), 0);
    query.Close();

    other.SetSQL("COMMIT");
    other.ExecSQL();
    query.SetSQL("UPDATE JobDatas SET ACTIVE='NO' WHERE SREGNAME='1' ");
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), 1);
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "ACTIVE"), (std::vector<std::string>{"NO"}));
}

TEST_F(SharedAccessTest, ConcurrentWritersWithRetriesLoseNoRow) {
    constexpr int kRowsPerWriter = 60;
    std::atomic<int> busyFailures{0};
    auto writer = [&](const std::string& prefix) {
        TABSDatabase connection(path);
        TABSQuery writerQuery(connection);
        for (int i = 0; i < kRowsPerWriter; ++i) {
            writerQuery.SetSQL("INSERT INTO JobStats (SREGNAME, SDATE, ITOTALFILES) VALUES ('" + prefix +
                               std::to_string(i) + "', '20240101', 1)");
            for (int attempt = 0;; ++attempt) {
                try {
                    writerQuery.ExecSQL();
                    break;
                } catch (const EABSError& error) {
                    ASSERT_TRUE(error.IsBusy()) << error.what();
                    ASSERT_LT(attempt, 500) << "the lock never came free";
                    ++busyFailures;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        }
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    EXPECT_EQ(OpenCount("SELECT * FROM JobStats"), 2 * kRowsPerWriter);
    RecordProperty("busy_failures", busyFailures.load());
}

TEST_F(SharedAccessTest, ARemovedOrReplacedFileIsNoticedBeforeTheNextStatement) {
    Exec("INSERT INTO JobDatas (SREGNAME, SSTATUS) VALUES ('1', 'ENDED')");
    // A second connection keeps the old file's companions in use, as the
    // service's second connection does.
    TABSDatabase otherDatabase(path);
    TABSQuery other(otherDatabase);
    other.SetSQL("SELECT * FROM JobDatas");
    other.Open();
    other.Close();

    for (const char* name : {"", "-wal", "-shm"}) std::filesystem::remove(path + name);
    EXPECT_THROW(Exec("INSERT INTO JobDatas (SREGNAME, SSTATUS) VALUES ('2', 'ENDED')"), EABSError)
        << "nothing is written into the removed file";

    jobdb::CreateJobDatabase(path);
    Exec("INSERT INTO JobDatas (SREGNAME, SSTATUS) VALUES ('3', 'ENDED')");
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "SREGNAME"), (std::vector<std::string>{"3"}));
    // The old connection goes without taking the new file's companions along.
    other.SetSQL("SELECT * FROM JobDatas");
    other.Open();
    EXPECT_EQ(other.RecordCount(), 1);
    other.Close();
    otherDatabase.Close();
    // The new row is still only in the new file's journal, which must be there.
    TABSDatabase third(path);
    TABSQuery check(third);
    check.SetSQL("SELECT * FROM JobDatas");
    check.Open();
    EXPECT_EQ(check.RecordCount(), 1) << "the new file lost its row";
}

// Once this process has lost its locks (any close() of a descriptor of the
// file in the process drops them), another program's close checkpoints the
// log and removes "-wal" and "-shm" while this process still uses them.
TEST_F(SharedAccessTest, ALogRemovedUnderTheConnectionsIsNoticedAndNeverWrittenBack) {
    for (const bool madeAnew : {false, true}) {
        SCOPED_TRACE(madeAnew ? "log removed and made anew" : "log removed");
        testsupport::TempDir folder{"quorvex-db"};
        const std::string file = folder / jobdb::kDatabaseFileName;
        jobdb::CreateJobDatabase(file);
        // Two connections of this process, as the service and the panel hold them.
        TABSDatabase first(file);
        TABSDatabase second(file);
        TABSQuery firstQuery(first);
        TABSQuery secondQuery(second);
        auto names = [](TABSQuery& q) {
            q.Close();
            q.SetSQL("SELECT SREGNAME FROM JobDatas ORDER BY rowid");
            q.Open();
            std::string text;
            for (; !q.Eof(); q.Next()) text += q.FieldByName("SREGNAME").AsString() + "\n";
            q.Close();
            return text;
        };
        firstQuery.SetSQL("INSERT INTO JobDatas (SREGNAME) VALUES ('mine')");
        firstQuery.ExecSQL();
        EXPECT_EQ(names(secondQuery), "mine\n");

        ::close(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_FALSE(testsupport::HoldsLockOn(file));
        otherprogram::Run({file, "INSERT INTO JobDatas (SREGNAME) VALUES ('theirs')"});
        ASSERT_FALSE(std::filesystem::exists(file + "-wal")) << "the other program's close left the log";
        std::string expected = "mine\ntheirs\n";
        if (madeAnew) {
            otherprogram::Run({"--keep-wal", file, "INSERT INTO JobDatas (SREGNAME) VALUES ('theirs later')"});
            ASSERT_TRUE(std::filesystem::exists(file + "-wal"));
            expected += "theirs later\n";
        }

        EXPECT_EQ(names(firstQuery), expected);
        EXPECT_EQ(names(secondQuery), expected);
        EXPECT_EQ(testsupport::RemovedFilesHeldOpen(file), std::vector<std::string>{});
        EXPECT_TRUE(testsupport::HoldsLockOn(file));
        firstQuery.SetSQL("INSERT INTO JobDatas (SREGNAME) VALUES ('mine later')");
        firstQuery.ExecSQL();
        expected += "mine later\ntheirs last\n";
        EXPECT_EQ(otherprogram::Run({file, "INSERT INTO JobDatas (SREGNAME) VALUES ('theirs last')",
                                     "SELECT SREGNAME FROM JobDatas ORDER BY rowid"}),
                  expected);
        second.Close();
        first.Close();
        EXPECT_EQ(otherprogram::Run({file, "SELECT SREGNAME FROM JobDatas ORDER BY rowid"}), expected)
            << "closing put older rows back";
    }
}

// Threads of this process keep writing through their own connections while
// the log is removed under them again and again: every connection finds its
// way to the live log, none waits on another for good, and nothing the
// other program wrote is rolled back. (A row a thread committed into the
// removed log in the moment between another program's removal and its own
// next check is gone; that is why no count of the threads' rows is checked.)
TEST_F(SharedAccessTest, ThreadsWritingWhileTheLogIsRemovedReachTheLiveLog) {
    constexpr int kRounds = 8;
    std::atomic<bool> stop{false};
    std::atomic<int> rowsWritten{0};
    auto writer = [&](const std::string& prefix) {
        TABSDatabase connection(path);
        TABSQuery writerQuery(connection);
        // A pause after each row, as the service's writes come, lets the
        // other program in.
        for (int i = 0; !stop; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
            writerQuery.SetSQL("INSERT INTO JobStats (SREGNAME, SDATE) VALUES ('" + prefix + std::to_string(i) +
                               "', '20240101')");
            for (int attempt = 0;; ++attempt) {
                try {
                    writerQuery.ExecSQL();
                    ++rowsWritten;
                    break;
                } catch (const EABSError& error) {
                    ASSERT_TRUE(error.IsBusy()) << error.what();
                    ASSERT_LT(attempt, 2000) << "the connection never got through";
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        }
    };
    // A connection of the process that stays open and idle throughout.
    EXPECT_EQ(OpenCount("SELECT * FROM JobDatas"), 0);
    query.Close();
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    std::string expected;
    for (int round = 0; round < kRounds; ++round) {
        ::close(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const std::string name = std::to_string(round);
        otherprogram::Run({path, "INSERT INTO JobDatas (SREGNAME) VALUES ('" + name + "')"});
        expected += name + "\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_GT(rowsWritten.load(), 0);

    EXPECT_EQ(OpenCount("SELECT * FROM JobDatas"), kRounds);
    query.Close();
    EXPECT_EQ(testsupport::RemovedFilesHeldOpen(path), std::vector<std::string>{});
    database.Close();
    EXPECT_EQ(otherprogram::Run({path, "SELECT SREGNAME FROM JobDatas ORDER BY rowid"}), expected);
}

TEST_F(SharedAccessTest, CreatingOverTheCompanionsOfARemovedFileIsRefused) {
    for (const char* companion : {"-wal", "-shm"}) {
        SCOPED_TRACE(companion);
        testsupport::TempDir other{"quorvex-db"};
        const std::string file = other / jobdb::kDatabaseFileName;
        testsupport::WriteFile(file + companion, "left over");
        EXPECT_THROW(jobdb::CreateJobDatabase(file), EABSError);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(std::filesystem::exists(file + companion));
    }
}

}  // namespace
