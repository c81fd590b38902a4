// Integrity check and repair of dest.ABS.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ABSError.h"
#include "DatabaseRepair.h"
#include "JobDatabaseFixture.h"
#include "HeldFiles.h"
#include "OtherProgram.h"
#include "RawDatabase.h"

namespace fs = std::filesystem;

namespace {

// The 60- and 80-character padding in each JobDatas row makes 3000 rows span well over the 150
// pages of 4096 bytes that the damage test asserts before it picks pages.
constexpr int kRows = 3000;

// Works on the fixture's path, dir, database and query, so each test acts on one file and its
// folder.
class RepairTest : public JobDatabaseTest {
protected:
    // Rows of both tables inserted in turn, so their pages interleave and
    // damage in one stretch of the file hits both.
    void FillBothTables() {
        rawdb::Connection db(path);
        // One transaction for all 6000 inserts, so the fill commits once instead of once per row.
        db.Exec("BEGIN");
        for (int i = 1; i <= kRows; ++i) {
            const std::string n = std::to_string(i);
            // The doubled quotes are SQL escapes, storing texts such as Job O'Neil 1nnn… and CAN'T
            // LOAD TIFF FILE eee….
            db.Exec("INSERT INTO JobDatas VALUES ('" + n + "', 'YES', 'Job O''Neil " + n + std::string(60, 'n') +
                    "', 'ENDED', '', 'CAN''T LOAD TIFF FILE " + std::string(80, 'e') + "', '20240101 10:00:00', '')");
            db.Exec("INSERT INTO JobStats VALUES ('" + n + "', '20240101', " + n + ", 1, 2, 3, 4, 5, 6)");
        }
        db.Exec("COMMIT");
    }

    // Returns bare file names rather than paths; callers join them with dir before removing or
    // reading them.
    std::vector<std::string> BackupsNextToFile() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(RepairTest, SoundFileRepairsToEmptyLogAndStaysUntouched) {
    FillBothTables();
    EXPECT_TRUE(CheckDatabaseFile(path).sound);
    // Snapshot taken before the repair: comparing whole maps proves that no row was changed, added
    // or dropped.
    const auto before = rawdb::ReadableRows(path, "JobStats", kRows);
    EXPECT_EQ(database.RepairDatabase(), "");
    EXPECT_EQ(rawdb::ReadableRows(path, "JobStats", kRows), before);
    EXPECT_TRUE(BackupsNextToFile().empty());
}

TEST_F(RepairTest, DamagedFileKeepsEveryReadableRowAndNamesWhatWasLost) {
    FillBothTables();
    const auto intactDatas = rawdb::ReadableRows(path, "JobDatas", kRows);
    const auto intactStats = rawdb::ReadableRows(path, "JobStats", kRows);
    // Damaged pages are picked as fractions of the file size so they fall inside the filled
    // tables; with 200 pages they are 40, 41, 100, 101, 102 and 160.
    const auto pages = static_cast<int>(fs::file_size(path) / 4096);
    // More than 150 pages keeps the six chosen pages distinct and at least page 30, so no offset
    // computed as (page - 1) * 4096 is negative.
    ASSERT_GT(pages, 150);
    rawdb::DamagePages(path, 4096, {pages / 5, pages / 5 + 1, pages / 2, pages / 2 + 1, pages / 2 + 2, pages * 4 / 5});

    // Rows still readable after the damage are the expected result of the repair: it must keep
    // exactly these.
    const auto readableDatas = rawdb::ReadableRows(path, "JobDatas", kRows);
    const auto readableStats = rawdb::ReadableRows(path, "JobStats", kRows);
    // Without these guards, an unlucky layout could leave one table whole and the test would prove
    // nothing about that table.
    ASSERT_LT(readableDatas.size(), intactDatas.size()) << "the damage must hit JobDatas";
    ASSERT_LT(readableStats.size(), intactStats.size()) << "the damage must hit JobStats";
    const DatabaseCheckResult check = CheckDatabaseFile(path);
    EXPECT_FALSE(check.sound);
    EXPECT_FALSE(check.problems.empty());

    // Another program keeps its connection open through the repair.
    TABSDatabase panel(path);
    // Opened before the repair so that later steps show a connection held across the repair still
    // works on the repaired file.
    panel.Open();

    // The service's statements fail on the damage, then it repairs.
    query.SetSQL("SELECT * FROM JobDatas WHERE SREGNAME='1' ");
    // The damaged pages make the statement fail with EABSError, yet the connection stays up until
    // RepairDatabase is called.
    EXPECT_THROW(query.Open(), EABSError);
    EXPECT_TRUE(database.Connected());
    const std::string log = database.RepairDatabase();
    EXPECT_FALSE(database.Connected());
    EXPECT_NE(log.find("JobDatas"), std::string::npos) << log;
    EXPECT_NE(log.find("JobStats"), std::string::npos) << log;
    EXPECT_NE(log.find("unreadable rowids"), std::string::npos) << log;
    EXPECT_NE(log.find("rows recovered"), std::string::npos) << log;
    ASSERT_EQ(BackupsNextToFile().size(), 1u);
    // The log must name the backup copy, so the user can find the damaged original.
    EXPECT_NE(log.find(BackupsNextToFile()[0]), std::string::npos) << log;
    EXPECT_TRUE(CheckDatabaseFile(path).sound);

    // Every row readable before is there, and nothing else.
    EXPECT_EQ(rawdb::ReadableRows(path, "JobDatas", kRows), readableDatas);
    // Equal maps mean that every row readable before the repair survives and none is invented.
    EXPECT_EQ(rawdb::ReadableRows(path, "JobStats", kRows), readableStats);

    TABSQuery panelQuery(panel);
    panelQuery.SetSQL("SELECT * FROM JobStats");
    panelQuery.Open();
    // The panel's count must match what survived, so its connection reads the repaired file, not
    // the damaged one.
    EXPECT_EQ(static_cast<size_t>(panelQuery.RecordCount()), readableStats.size());
    panelQuery.Close();
    panelQuery.SetSQL("INSERT INTO JobStats (SREGNAME, SDATE) VALUES ('x', '20240102')");
    EXPECT_NO_THROW(panelQuery.ExecSQL());
}

TEST_F(RepairTest, DamageThatCostsNoRowRepairsToAnEmptyLog) {
    {
        rawdb::Connection db(path);
        db.Exec("CREATE INDEX JobDatasByName ON JobDatas (SREGNAME)");
        for (int i = 1; i <= 20; ++i) db.Exec("INSERT INTO JobDatas (SREGNAME) VALUES ('" + std::to_string(i) + "')");
    }
    const auto rows = rawdb::ReadableRows(path, "JobDatas", 20);
    // RootPageOf returns 0 when the index is missing; more than 1 also keeps page 1, which holds
    // the schema, out of the damage.
    const int indexPage = rawdb::RootPageOf(path, "JobDatasByName");
    ASSERT_GT(indexPage, 1);
    rawdb::DamagePages(path, 4096, {indexPage});
    ASSERT_FALSE(CheckDatabaseFile(path).sound);

    // Only the index page is hit, so no row is lost and the log stays empty, while the check below
    // shows the file was still rebuilt.
    EXPECT_EQ(database.RepairDatabase(), "");
    EXPECT_TRUE(CheckDatabaseFile(path).sound);
    EXPECT_EQ(rawdb::ReadableRows(path, "JobDatas", 20), rows);
    EXPECT_EQ(OpenCount("SELECT * FROM sqlite_master WHERE name='JobDatasByName'"), 1) << "the index is made again";
    EXPECT_EQ(BackupsNextToFile().size(), 1u) << "the damaged file is kept all the same";
}

TEST_F(RepairTest, MissingJobTableIsCreatedAgainAndAMissingColumnNamed) {
    {
        rawdb::Connection db(path);
        db.Exec("DROP TABLE JobStats");
    }
    EXPECT_FALSE(CheckDatabaseFile(path).sound);
    // The dropped table was empty, so recreating it costs no row and the log stays empty.
    EXPECT_EQ(database.RepairDatabase(), "") << "no row was lost";
    EXPECT_TRUE(CheckDatabaseFile(path).sound);
    EXPECT_EQ(OpenCount("SELECT * FROM JobStats"), 0);

    {
        rawdb::Connection db(path);
        db.Exec("DROP TABLE JobStats");
        // A JobStats table with only two columns cannot simply be recreated; the repair must
        // report the first missing column instead.
        db.Exec("CREATE TABLE JobStats (SREGNAME TEXT, SDATE TEXT)");
    }
    database.Close();
    const std::string log = database.RepairDatabase();
    EXPECT_NE(log.find("Not repaired: table JobStats has no column ITOTALFILES"), std::string::npos) << log;
}

// The repair reads and copies the file only through SQLite: a descriptor of
// its own, once closed, would drop the locks of the process's other
// connections, and the next program to close the file would then remove the
// log they still use.
TEST_F(RepairTest, RepairKeepsTheLocksOfTheOtherConnectionsOfTheProcess) {
    // Each pass rebuilds the file and deletes earlier backups, so the log and backup checks see
    // only this pass.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged file" : "sound file");
        fs::remove(path);
        for (const std::string& name : BackupsNextToFile()) fs::remove(dir / name);
        jobdb::CreateJobDatabase(path);
        FillBothTables();
        if (damaged) {
            const auto pages = static_cast<int>(fs::file_size(path) / 4096);
            rawdb::DamagePages(path, 4096, {pages / 3, pages * 2 / 3});
        }
        TABSDatabase second(path);
        second.Open();
        // Asserting the lock before the repair makes the check after it meaningful.
        ASSERT_TRUE(testsupport::HoldsLockOn(path));

        const std::string log = database.RepairDatabase();
        // The log is empty exactly when the file was sound.
        EXPECT_EQ(log.empty(), !damaged) << log;
        EXPECT_TRUE(testsupport::HoldsLockOn(path)) << "the repair dropped the locks of the other connection";

        otherprogram::Run({path, "SELECT count(*) FROM JobDatas"});
        EXPECT_TRUE(fs::exists(path + "-wal")) << "the other program's close removed the log in use";
        // No descriptor of this process may still point at an unlinked file, such as a removed
        // -wal.
        EXPECT_EQ(testsupport::RemovedFilesHeldOpen(path), std::vector<std::string>{});
        otherprogram::Run({path, "INSERT INTO JobDatas (SREGNAME) VALUES ('written elsewhere')"});
        TABSQuery seen(second);
        seen.SetSQL("SELECT * FROM JobDatas WHERE SREGNAME='written elsewhere'");
        seen.Open();
        // A row written by another program is visible to the connection opened here, so both use
        // the same live file and log.
        EXPECT_EQ(seen.RecordCount(), 1);
        seen.Close();
        database.Close();
    }
}

TEST_F(RepairTest, UnreadableSchemaLeavesAWorkingFileAndTheDamagedCopy) {
    struct Damage {
        const char* what;
        std::streamoff offset;
        std::string bytes;
    };
    // Offset 16 lies inside the 100-byte SQLite header; offset 100 is where page 1's content, and
    // with it the table list, begins.
    const Damage cases[] = {
        {"page size in the header", 16, std::string("\x00\x03", 2)},
        {"table list on the first page", 100, std::string(3000, '\xff')},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.what);
        fs::remove(path);
        for (const std::string& name : BackupsNextToFile()) fs::remove(dir / name);
        jobdb::CreateJobDatabase(path);
        {
            rawdb::Connection db(path);
            db.Exec("INSERT INTO JobDatas (SREGNAME) VALUES ('1')");
        }
        {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(damage.offset);
            file.write(damage.bytes.data(), static_cast<std::streamsize>(damage.bytes.size()));
        }
        // The damaged bytes are kept so the backup can be compared with them byte for byte.
        const std::string damaged = testsupport::ReadFile(path);

        // The repair is called by path, with no connection of the fixture involved.
        const std::string log = RepairDatabaseFile(path);
        EXPECT_NE(log.find("Table JobDatas: not found in the damaged file"), std::string::npos) << log;
        EXPECT_TRUE(CheckDatabaseFile(path).sound);
        ASSERT_EQ(BackupsNextToFile().size(), 1u);
        EXPECT_EQ(testsupport::ReadFile(dir / BackupsNextToFile()[0]), damaged);
        // The new file holds the job tables, empty but writable.
        EXPECT_EQ(OpenCount("SELECT * FROM JobDatas"), 0);
        Exec("INSERT INTO JobDatas (SREGNAME) VALUES ('2')");
        database.Close();
    }
}

// The paths are a missing file, a text file, a 6-byte file shorter than any database header, a
// folder and an empty path; check and repair both throw on each.
TEST(RepairRefusal, RaisesWhenTheRepairCannotRun) {
    testsupport::TempDir dir("quorvex-db");
    const std::string text = dir / "notes.ABS";
    const std::string shortFile = dir / "short.ABS";
    const std::string folder = dir / "folder.ABS";
    testsupport::WriteFile(text, "This is a plain text file and no database at all.\n");
    testsupport::WriteFile(shortFile, "SQLite");
    fs::create_directory(folder);
    for (const std::string& path : {dir / "dest.ABS", text, shortFile, folder, std::string()}) {
        EXPECT_THROW(RepairDatabaseFile(path), EABSError) << path;
        EXPECT_THROW(CheckDatabaseFile(path), EABSError) << path;
    }
    // The refused repair must not create the missing file, and the text file must keep its
    // content.
    EXPECT_FALSE(fs::exists(dir / "dest.ABS"));
    EXPECT_EQ(testsupport::ReadFile(text), "This is a plain text file and no database at all.\n");
}

}  // namespace
