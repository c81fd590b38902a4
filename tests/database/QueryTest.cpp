// The query and connection calls themselves: opening, walking rows, reading
// fields, and the refusals.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ABSError.h"
#include "JobDatabaseFixture.h"
#include "QueryRows.h"

namespace {

using QueryTest = JobDatabaseTest;

// Two rows in key order: Eof turns true only once Next passes the last row, that row stays
// readable there, and First rewinds.
TEST_F(QueryTest, WalksRowsWithFirstNextEofLikeTheCallersExpect) {
    Exec("INSERT INTO JobStats (SREGNAME, SDATE, ITOTALFILES) VALUES ('1', '20240101', 7)");
    Exec("INSERT INTO JobStats (SREGNAME, SDATE, ITOTALFILES) VALUES ('2', '20240101', 8)");
    ASSERT_EQ(OpenCount("SELECT * FROM JobStats ORDER BY SREGNAME"), 2);
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName("itotalfiles").AsInteger(), 7) << "names compare case-insensitively";
    query.Next();
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName("SREGNAME").AsString(), "2");
    query.Next();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldByName("SREGNAME").AsString(), "2") << "past the end the last row stays current";
    query.First();
    EXPECT_EQ(query.FieldByName("SREGNAME").AsString(), "1");

    // An empty result is at Eof at once, yet FieldByName still yields a field, reading NULL as 0.
    EXPECT_EQ(OpenCount("SELECT * FROM JobStats WHERE SDATE='19991231'"), 0);
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldByName("ITOTALFILES").AsInteger(), 0) << "an empty result reads NULL";
    // FindField reports an unknown column with an empty result, while FieldByName raises.
    EXPECT_FALSE(query.FindField("NOSUCHCOLUMN").has_value());
    EXPECT_THROW(query.FieldByName("NOSUCHCOLUMN"), EABSError);

    query.SetSQL("SELECT 1");
    EXPECT_FALSE(query.Active()) << "a new text closes the query";
    EXPECT_EQ(query.SQL(), "SELECT 1");
    // RecordCount needs an open query, and SetSQL just closed it.
    EXPECT_THROW(query.RecordCount(), EABSError);
}

TEST_F(QueryTest, FieldConversions) {
    struct Case {
        std::string expression;
        std::string text;
        bool integerOk;
        int32_t integer;
    };
    // AsString gives SQLite's text form. AsInteger takes only whole values within 32 bits: spaces
    // around pass, 2.0 reads 2, NULL reads 0, and the rest raise. The blob's text keeps its zero
    // byte, so its expected string is built with an explicit length of 2.
    const Case cases[] = {
        {"NULL", "", true, 0},
        {"42", "42", true, 42},
        {"'17'", "17", true, 17},
        {"' -3 '", " -3 ", true, -3},
        {"2147483647", "2147483647", true, 2147483647},
        {"2147483648", "2147483648", false, 0},
        {"'12abc'", "12abc", false, 0},
        {"''", "", false, 0},
        {"2.0", "2", true, 2},
        {"2.5", "2.5", false, 0},
        {"x'00ff'", std::string("\0\xff", 2), false, 0},
    };
    for (const Case& c : cases) {
        OpenCount("SELECT " + c.expression + " AS V");
        const TABSField field = query.FieldByName("V");
        EXPECT_EQ(field.AsString(), c.text) << c.expression;
        if (c.integerOk) EXPECT_EQ(field.AsInteger(), c.integer) << c.expression;
        else EXPECT_THROW(field.AsInteger(), EABSError) << c.expression;
    }
}

TEST_F(QueryTest, RefusesStatementsThatWouldDoMoreThanAsked) {
    // Open on a statement without rows must not run it.
    Exec("INSERT INTO JobDatas (SREGNAME) VALUES ('1')");
    query.SetSQL("DELETE FROM JobDatas");
    // Open raises for a statement without result rows, and the count below shows the DELETE did
    // not run.
    EXPECT_THROW(query.Open(), EABSError);
    // A second statement in one text is refused, the first one not run either.
    query.SetSQL("DELETE FROM JobDatas; DROP TABLE JobStats");
    // Neither part runs: JobDatas keeps its row, and JobStats still exists, its SELECT returning 0
    // rows instead of raising.
    EXPECT_THROW(query.ExecSQL(), EABSError);
    EXPECT_EQ(OpenCount("SELECT * FROM JobDatas"), 1);
    EXPECT_EQ(OpenCount("SELECT * FROM JobStats"), 0);
    // Syntax errors and unknown tables carry SQLite's message.
    query.SetSQL("SELECT * FROM NoSuchTable");
    try {
        query.Open();
        FAIL() << "an unknown table must raise";
    } catch (const EABSError& error) {
        // The message names the unknown table, and the error carries a nonzero code.
        EXPECT_NE(std::string(error.what()).find("NoSuchTable"), std::string::npos) << error.what();
        EXPECT_NE(error.Code(), 0);
    }
    // A failed Open leaves the query inactive.
    EXPECT_FALSE(query.Active());
}

// A missing file, a file of 5000 'x' bytes and an empty path each make both Open calls raise and
// leave the connection unconnected. The missing file is still absent afterwards.
TEST(DatabaseOpen, RefusesFilesThatAreNotAJobDatabaseAndNeverCreatesOne) {
    testsupport::TempDir dir("quorvex-db");
    const std::string missing = dir / "dest.ABS";
    const std::string notDatabase = dir / "notes.txt";
    testsupport::WriteFile(notDatabase, std::string(5000, 'x'));

    for (const std::string& path : {missing, notDatabase, std::string()}) {
        TABSDatabase database(path);
        TABSQuery query(database);
        query.SetSQL("SELECT * FROM JobDatas");
        EXPECT_THROW(query.Open(), EABSError) << path;
        EXPECT_THROW(database.Open(), EABSError) << path;
        EXPECT_FALSE(database.Connected());
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(QueryTest, ConnectionOpensOnFirstUseAndFollowsItsFileName) {
    // Constructing the connection does not open it; the first query does, and Close drops it.
    EXPECT_FALSE(database.Connected());
    EXPECT_TRUE(database.MultiUser());
    OpenCount("SELECT * FROM JobDatas");
    EXPECT_TRUE(database.Connected());
    database.Close();
    EXPECT_FALSE(database.Connected());

    const std::string other = dir / "other.ABS";
    jobdb::CreateJobDatabase(other);
    database.SetDatabaseFileName(other);
    EXPECT_EQ(database.DatabaseFileName(), other);
    // The connection is closed, so this insert opens other.ABS.
    Exec("INSERT INTO JobDatas (SREGNAME) VALUES ('9')");
    database.SetDatabaseFileName(path);
    // After switching back, the next query reads the fixture's file, whose JobDatas is empty, so
    // the row went only to other.ABS.
    EXPECT_EQ(OpenCount("SELECT * FROM JobDatas"), 0);
}

}  // namespace

namespace {

using QueryRowsTest = JobDatabaseTest;

TEST_F(QueryRowsTest, EachRowInOrderAndTheQueryClosedHoweverTheStatementEnds) {
    // Run returns the number of changed rows and closes the query.
    EXPECT_EQ(absquery::Run(query, "INSERT INTO JobStats (SREGNAME, SDATE) VALUES ('1', '20240101')"), 1);
    EXPECT_EQ(absquery::Run(query, "INSERT INTO JobStats (SREGNAME, SDATE) VALUES ('2', '20240101')"), 1);
    EXPECT_FALSE(query.Active());

    std::vector<std::string> seen;
    // ForEachRow hands each row in order to the handler and returns how many it visited.
    const int rows = absquery::ForEachRow(query, "SELECT * FROM JobStats ORDER BY SREGNAME", [&](const TABSQuery& row) {
        seen.push_back(row.FieldByName("SREGNAME").AsString());
    });
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(query.Active()) << "closed after the last row";

    seen.clear();
    // FirstRow returns the full row count, 2 here, while the handler sees only the first row, key
    // 2 under DESC.
    EXPECT_EQ(absquery::FirstRow(query, "SELECT * FROM JobStats ORDER BY SREGNAME DESC",
                                 [&](const TABSQuery& row) { seen.push_back(row.FieldByName("SREGNAME").AsString()); }),
              2);
    EXPECT_EQ(seen, (std::vector<std::string>{"2"})) << "the first row only";
    EXPECT_FALSE(query.Active());

    // With no rows both helpers return 0 and never call the handler.
    EXPECT_EQ(absquery::FirstRow(query, "SELECT * FROM JobStats WHERE SDATE='19991231'",
                                 [&](const TABSQuery&) { ADD_FAILURE() << "no row to visit"; }),
              0);
    EXPECT_EQ(absquery::ForEachRow(query, "SELECT * FROM JobStats WHERE SDATE='19991231'",
                                   [&](const TABSQuery&) { ADD_FAILURE() << "no row to visit"; }),
              0);

    // A statement that fails, and a caller whose row handler raises: both
    // leave the query closed, and the error reaches the caller.
    EXPECT_THROW(absquery::ForEachRow(query, "SELECT * FROM NoSuchTable", [](const TABSQuery&) {}), EABSError);
    EXPECT_FALSE(query.Active());
    EXPECT_THROW(absquery::ForEachRow(query, "SELECT * FROM JobStats",
                                      [](const TABSQuery& row) { (void)row.FieldByName("NOSUCHCOLUMN"); }),
                 EABSError);
    EXPECT_FALSE(query.Active());
    EXPECT_THROW(absquery::Run(query, "DELETE FROM NoSuchTable"), EABSError);
    EXPECT_FALSE(query.Active());

    // A query left open by an earlier read is closed first, not read on.
    ASSERT_EQ(OpenCount("SELECT * FROM JobStats"), 2);
    // OpenCount left the SELECT open on its first row. Run closes it first, then reports both rows
    // updated.
    EXPECT_EQ(absquery::Run(query, "UPDATE JobStats SET ITOTALFILES=3"), 2);
}

}  // namespace
