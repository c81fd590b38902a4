// The quorvex-db program: create, check, repair, and its refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "DatabaseRepair.h"
#include "JobDatabaseSchema.h"
#include "OtherUser.h"
#include "RawDatabase.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ProgramResult;

// Runs the tool with its path prepended to args, no added environment and a 30-second limit.
ProgramResult RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUORVEX_DB_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProgram(argv, {}, std::chrono::seconds(30));
}

TEST(QuorvexDbTool, CreatesTheJobDatabaseInAFolderOrAtAFileName) {
    testsupport::TempDir dir("quorvex-db");
    // The umask is restored before any assertion, so a failed ASSERT cannot leave it changed for
    // later tests.
    const mode_t oldMask = umask(0077);  // the file's mode must not depend on the caller's umask
    // A folder argument creates dest.ABS inside it; a file argument creates that exact name.
    const ProgramResult inFolder = RunTool({"create", dir.Path()});
    const ProgramResult atName = RunTool({"create", dir / "other.ABS"});
    umask(oldMask);
    ASSERT_EQ(inFolder.exitCode, 0) << inFolder.err;
    ASSERT_EQ(atName.exitCode, 0) << atName.err;

    // Each file is checked for mode bits, soundness and inserts that name every column, which fail
    // if any column is missing.
    for (const std::string& path : {dir / "dest.ABS", dir / "other.ABS"}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, jobdb::kDatabaseFileMode) << path;
        EXPECT_TRUE(CheckDatabaseFile(path).sound) << path;
        rawdb::Connection db(path);
        EXPECT_NO_THROW(
            db.Exec("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STOPNOW, SONSTIG, STARTEDAT, "
                    "STARTNEXTAT) VALUES ('0', 'YES', 'n', 'ENDED', NULL, '', '', '')"));
        EXPECT_NO_THROW(
            db.Exec("INSERT INTO JobStats (SREGNAME, SDATE, ITOTALFILES, ITIFFTOTAL, ITIFFPRINTED, "
                    "IPAGESPRINTED, ITIFFMOVED, IOTHERTOTAL, IOTHERMOVED) VALUES ('0', '20240101', 1, 2, "
                    "3, 4, 5, 6, 7)"));
    }
    // The schema check must also find nothing in a freshly created file.
    EXPECT_TRUE(jobdb::FindSchemaProblems(dir / "dest.ABS").empty());
}

// Files made by earlier versions, and the programs that read them, know the
// tables by these declarations, column order included: a new file holds
// the same text.
TEST(QuorvexDbTool, DeclaresTheTablesAsStoredFilesDo) {
    testsupport::TempDir dir("quorvex-db");
    ASSERT_EQ(RunTool({"create", dir.Path()}).exitCode, 0);
    rawdb::Connection db(dir / "dest.ABS");
    const struct {
        const char* table;
        const char* declaration;
    } cases[] = {
        {"JobDatas",
         "CREATE TABLE JobDatas (SREGNAME TEXT, ACTIVE TEXT, SNAME TEXT, SSTATUS TEXT, STOPNOW TEXT, SONSTIG TEXT, "
         "STARTEDAT TEXT, STARTNEXTAT TEXT)"},
        {"JobStats",
         "CREATE TABLE JobStats (SREGNAME TEXT, SDATE TEXT, ITOTALFILES INTEGER, ITIFFTOTAL INTEGER, ITIFFPRINTED "
         "INTEGER, IPAGESPRINTED INTEGER, ITIFFMOVED INTEGER, IOTHERTOTAL INTEGER, IOTHERMOVED INTEGER)"},
    };
    for (const auto& c : cases) {
        sqlite3_stmt* stmt = nullptr;
        // sqlite_master keeps each table's CREATE TABLE text as it was written, so comparing text
        // checks names, types and column order at once.
        ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "SELECT sql FROM sqlite_master WHERE type='table' AND name=?", -1,
                                     &stmt, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(stmt, 1, c.table, -1, SQLITE_STATIC);
        std::string declaration;
        // When the table is missing, declaration stays empty and EXPECT_EQ reports the mismatch
        // instead of dereferencing a null text.
        if (sqlite3_step(stmt) == SQLITE_ROW) declaration = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        EXPECT_EQ(declaration, c.declaration) << c.table;
    }
}

TEST(QuorvexDbTool, RefusesToOverwriteAnExistingFile) {
    testsupport::TempDir dir("quorvex-db");
    const std::string path = dir / "dest.ABS";
    testsupport::WriteFile(path, "precious");
    // Both the folder form and the explicit name must refuse, with exit code 1, and leave the old
    // content in place.
    for (const std::string& target : {dir.Path(), path}) {
        const ProgramResult run = RunTool({"create", target});
        EXPECT_EQ(run.exitCode, 1) << target;
        EXPECT_NE(run.err.find("already exists"), std::string::npos) << run.err;
    }
    EXPECT_EQ(testsupport::ReadFile(path), "precious");

    // A missing parent folder fails with exit 1 and some message on stderr.
    const ProgramResult noFolder = RunTool({"create", dir / "missing/dest.ABS"});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_FALSE(noFolder.err.empty());
}

TEST(QuorvexDbTool, ChecksAndRepairsWithExitCodes) {
    testsupport::TempDir dir("quorvex-db");
    const std::string path = dir / "dest.ABS";
    jobdb::CreateJobDatabase(path);
    {
        rawdb::Connection db(path);
        db.Exec("BEGIN");
        // 2000 rows make the file span many pages, so the middle page damaged later holds JobStats
        // data.
        for (int i = 1; i <= 2000; ++i)
            db.Exec("INSERT INTO JobStats VALUES ('" + std::to_string(i) + "', '20240101', 1, 1, 1, 1, 1, 1, 1)");
        db.Exec("COMMIT");
    }
    // check accepts the folder and looks at dest.ABS inside it.
    ProgramResult check = RunTool({"check", dir.Path()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    ProgramResult repair = RunTool({"repair", path});
    EXPECT_EQ(repair.exitCode, 0);
    // A sound file repairs with exit 0 and says nothing needs repair.
    EXPECT_NE(repair.out.find("nothing to repair"), std::string::npos) << repair.out;

    const auto pages = static_cast<int>(fs::file_size(path) / 4096);
    // One damaged page in the middle makes check exit 1 and report the file as damaged.
    rawdb::DamagePages(path, 4096, {pages / 2});
    check = RunTool({"check", path});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("damaged"), std::string::npos) << check.out;
    repair = RunTool({"repair", path});
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_NE(repair.out.find("Table JobStats"), std::string::npos) << repair.out;
    EXPECT_NE(repair.out.find("unreadable"), std::string::npos) << repair.out;
    EXPECT_EQ(RunTool({"check", path}).exitCode, 0);

    // Damage only an index costs no row: the file is rebuilt all the same.
    {
        rawdb::Connection db(path);
        db.Exec("CREATE INDEX JobStatsByDate ON JobStats (SDATE)");
    }
    rawdb::DamagePages(path, 4096, {rawdb::RootPageOf(path, "JobStatsByDate")});
    EXPECT_EQ(RunTool({"check", path}).exitCode, 1);
    repair = RunTool({"repair", path});
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    // Damage to an index alone still rebuilds the file, and the exact output says nothing was
    // lost.
    EXPECT_EQ(repair.out, path + ": repaired, nothing lost\n");
    EXPECT_EQ(RunTool({"check", path}).exitCode, 0);

    testsupport::WriteFile(dir / "text.ABS", "no database");
    for (const char* command : {"check", "repair"}) {
        const ProgramResult refused = RunTool({command, dir / "text.ABS"});
        EXPECT_EQ(refused.exitCode, 1) << command;
        // A file that is not a database is refused by both commands with exit 1 and "not a
        // database".
        EXPECT_NE(refused.err.find("not a database"), std::string::npos) << refused.err;
    }
}

TEST(QuorvexDbTool, BadArgumentsPrintUsage) {
    // Cases are no arguments, a missing path, an unknown command, an empty path and an extra
    // argument; each must exit 2 and print usage.
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"create"},
                                                         {"frobnicate", "/tmp"},
                                                         {"check", ""},
                                                         {"check", "/tmp", "extra"}};
    for (const auto& args : cases) {
        const ProgramResult run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
    }
}

TEST(QuorvexDbTool, AUserWithoutRightsIsToldPermissionDeniedWithThePath) {
    const testsupport::OtherUser user = testsupport::UnprivilegedUser();
    REQUIRE_OTHER_USER(user);
    testsupport::TempDir dir("quorvex-db");
    ASSERT_EQ(RunTool({"create", dir.Path()}).exitCode, 0);
    const std::string file = dir / "dest.ABS";
    // With mode 0600, only the owner can read or write the file.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const struct {
        mode_t folderMode;
        std::vector<std::string> args;
        std::string path;
    } cases[] = {
        {0700, {"check", file}, file},
        {0700, {"repair", file}, file},
        {0755, {"check", file}, file},
        {0755, {"repair", file}, file},
        {0755, {"create", dir / "new.ABS"}, dir / "new.ABS"},
    };
    for (const auto& c : cases) {
        // std::to_string prints the mode in decimal, so 0700 shows as 448 and 0755 as 493.
        SCOPED_TRACE(c.args[0] + " with the folder " + std::to_string(c.folderMode));
        ASSERT_EQ(::chmod(dir.Path().c_str(), c.folderMode), 0);
        std::vector<std::string> argv{QUORVEX_DB_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramResult result =
            testsupport::RunProgram(testsupport::AsUser(user, argv), {}, std::chrono::seconds(30));
        EXPECT_EQ(result.exitCode, 1);
        // The message must quote the path and say Permission denied; "cannot be found" would
        // misreport a denied path as missing.
        EXPECT_NE(result.err.find("'" + c.path + "'"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("cannot be found"), std::string::npos) << result.err;
    }
}

}  // namespace
