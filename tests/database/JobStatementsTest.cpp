// The statements both programs send, as they send them, against a fresh file.

#include <gtest/gtest.h>

#include "JobDatabaseFixture.h"

namespace {

// Holds apostrophes and double quotes. Sq doubles only the single quotes inside the quoted
// literals, so reading it back proves the exact text survives every write.
const std::string kName = "Fax O'Brien's \"inbox\"";
// The error text has an apostrophe too, and it reaches SONSTIG through Sq.
const std::string kError = "DON'T FOUND SOURCE DIRECTORY";

// Each helper builds its statement text the way the service or the panel does. Keys go in without
// Sq, so the tests use digit keys only.
class JobStateStatements : public JobDatabaseTest {
protected:
    // The service's state writer: SELECT, then UPDATE or INSERT.
    void SetJobState(const std::string& key, std::string active, const std::string& name, std::string status,
                     const std::string& error) {
        // OpenCount leaves the query on the first matching row, which the branches below read
        // before Exec closes it. With no row, the INSERT at the end runs.
        const int count = OpenCount("SELECT * FROM JobDatas WHERE SREGNAME='" + key + "' ");
        // END_IF_STARTED on an existing row ends it only if it is STARTED. The WHERE clause leaves
        // a row in any other state untouched, name and ACTIVE included, and SONSTIG is never
        // rewritten here.
        if (count != 0 && status == "END_IF_STARTED") {
            Exec("UPDATE JobDatas SET SNAME='" + Sq(name) + "', " + "ACTIVE='" + Sq(active) + "', " + "SSTATUS='" +
                 "ENDED" + "',  " + "STOPNOW='" + "" + "' " + "WHERE SREGNAME='" + key + "' AND SSTATUS='STARTED' ");
            return;
        }
        if (count != 0) {
            // A stored FATALERROR overrides any new status, so only Activate's UPDATE, which sets
            // SSTATUS itself, leaves it. This read must come before Exec, which closes the query
            // and loses the row.
            if (query.FieldByName("SSTATUS").AsString() == "FATALERROR") status = "FATALERROR";
            // DONT_UPDATE is a marker, not a value: the row's own ACTIVE is written back in its
            // place.
            if (active == "DONT_UPDATE") active = query.FieldByName("ACTIVE").AsString();
            // Every UPDATE here sets STOPNOW to an empty string and replaces SONSTIG, so an empty
            // error erases an earlier one.
            Exec("UPDATE JobDatas SET SNAME='" + Sq(name) + "', " + "ACTIVE='" + Sq(active) + "', " + "SSTATUS='" +
                 status + "', " + "STOPNOW='" + "" + "', " + "SONSTIG='" + Sq(error) + "' " + "WHERE SREGNAME='" + key +
                 "' ");
            return;
        }
        // Without a row the status is stored as given, even END_IF_STARTED. STOPNOW becomes an
        // empty string, while Activate's INSERT leaves it NULL.
        Exec("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STOPNOW, SONSTIG ) VALUES ('" + key + "', '" +
             Sq(active) + "', '" + Sq(name) + "', '" + status + "', '" + "" + "', '" + Sq(error) + "' )");
    }

    // Writes the run times only for an active row. A missing key, ACTIVE other than YES, or a
    // duplicated key makes the count differ from 1 and returns false without writing.
    bool SetJobTimes(const std::string& key, const std::string& started, const std::string& next) {
        const int count = OpenCount("SELECT * FROM JobDatas WHERE SREGNAME='" + key + "' AND ACTIVE='YES' ");
        query.Close();
        if (count != 1) return false;
        Exec("UPDATE JobDatas SET STARTEDAT='" + started + "', STARTNEXTAT='" + next + "' WHERE SREGNAME='" + key +
             "' ");
        return true;
    }

    // The panel's activation: UPDATE an existing row, else INSERT without STOPNOW.
    void Activate(const std::string& key, const std::string& name, const std::string& now, const std::string& next) {
        // Any existing row, whatever its status, is reset to ACTIVE YES and ENDED with the new
        // times. SNAME keeps its stored value on that path.
        const int count = OpenCount("SELECT * FROM JobDatas WHERE SREGNAME='" + key + "' ");
        query.Close();
        if (count > 0)
            Exec("UPDATE JobDatas SET ACTIVE='YES', SSTATUS='ENDED', STARTEDAT='" + now + "', STARTNEXTAT='" + next +
                 "' WHERE SREGNAME='" + key + "' ");
        else
            Exec("INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STARTEDAT, STARTNEXTAT, SONSTIG ) VALUES ('" +
                 key + "', 'YES', '" + Sq(name) + "', 'ENDED', '" + now + "', '" + next + "', '' )");
    }

    void Deactivate(const std::string& key) {
        // With no running job anywhere, only ACTIVE changes.
        std::string statement = "UPDATE JobDatas SET ACTIVE='NO' WHERE SREGNAME='" + key + "' ";
        // The check looks for a started active job anywhere in the table, not for this key. While
        // any job runs, the deactivated row gets STOPNOW YES even when it is idle, and the check
        // must run before the row's own ACTIVE turns NO.
        if (OpenCount("SELECT * FROM JobDatas WHERE ACTIVE='YES' AND SSTATUS='STARTED' ") > 0)
            statement = "UPDATE JobDatas SET ACTIVE='NO', STOPNOW='YES' WHERE SREGNAME='" + key + "' ";
        query.Close();
        Exec(statement);
    }

    // With no matching row the empty result reads NULL, so Cell returns an empty string rather
    // than raising.
    std::string Cell(const std::string& key, const std::string& column) {
        OpenCount("SELECT * FROM JobDatas WHERE SREGNAME='" + key + "' ");
        std::string value = query.FieldByName(column).AsString();
        query.Close();
        return value;
    }
};

// Traces one row: inserted ENDED by the panel, marked STARTED by the service, then FATALERROR with
// NO and the error text. A later service write cannot lift FATALERROR; a second activation can.
TEST_F(JobStateStatements, RowLifeAcrossServiceAndPanelKeepsApostrophes) {
    Activate("3", kName, "20240301 08:00:00", "20240301 09:00:00");
    EXPECT_EQ(Cell("3", "SNAME"), kName);
    EXPECT_EQ(Cell("3", "SONSTIG"), "");
    // Left open: the next SetJobState's OpenCount closes it before its own SELECT.
    OpenCount("SELECT * FROM JobDatas WHERE SREGNAME='3' ");
    // Activate's INSERT names no STOPNOW column, so the cell is NULL, and AsString of NULL still
    // gives an empty string.
    EXPECT_TRUE(query.FieldByName("STOPNOW").IsNull()) << "the panel's insert leaves STOPNOW unset";
    EXPECT_EQ(query.FieldByName("STOPNOW").AsString(), "");

    SetJobState("3", "YES", kName, "STARTED", "");
    // ACTIVE is YES and the key is unique, so the count is 1 and the empty next start is stored.
    EXPECT_TRUE(SetJobTimes("3", "20240301 09:00:01", ""));
    EXPECT_EQ(Cell("3", "SSTATUS"), "STARTED");
    EXPECT_EQ(Cell("3", "STARTNEXTAT"), "");

    // The row is STARTED, not FATALERROR, so the new status is taken as given.
    SetJobState("3", "NO", kName, "FATALERROR", kError);
    EXPECT_FALSE(SetJobTimes("3", "20240301 09:00:01", "")) << "ACTIVE is NO now";
    EXPECT_EQ(Cell("3", "SONSTIG"), kError);
    EXPECT_EQ(Cell("3", "SSTATUS"), "FATALERROR");

    // A service restart's write keeps FATALERROR and empties the error text.
    SetJobState("3", "YES", kName, "ENDED", "");
    // The row held FATALERROR, so the requested ENDED is dropped, while SONSTIG and ACTIVE take
    // the new values.
    EXPECT_EQ(Cell("3", "SSTATUS"), "FATALERROR");
    EXPECT_EQ(Cell("3", "SONSTIG"), "");
    EXPECT_EQ(Cell("3", "ACTIVE"), "YES");

    // Only the panel's activation leaves FATALERROR.
    Activate("3", kName, "20240302 08:00:00", "20240302 09:00:00");
    EXPECT_EQ(Cell("3", "SSTATUS"), "ENDED");
    EXPECT_EQ(Cell("3", "STARTNEXTAT"), "20240302 09:00:00");

    SetJobState("3", "DONT_UPDATE", kName, "ENDED", "");
    EXPECT_EQ(Cell("3", "ACTIVE"), "YES") << "DONT_UPDATE writes the row's own ACTIVE back";
    OpenCount("SELECT * FROM JobDatas");
    // Every call matched the existing key, so each write was an UPDATE and no second row appeared.
    EXPECT_EQ(query.RecordCount(), 1);
}

// Rows 1, 2 and 4 start as STARTED, ENDED and FATALERROR. Only row 1 takes the new name, ACTIVE
// '0' and ENDED; key 7, having no row, is inserted with the literal status END_IF_STARTED and an
// empty ACTIVE.
TEST_F(JobStateStatements, EndIfStartedTouchesOnlyStartedRows) {
    SetJobState("1", "YES", "started job", "STARTED", "");
    SetJobState("2", "YES", "ended job", "ENDED", "");
    SetJobState("4", "NO", "failed job", "FATALERROR", kError);
    for (const std::string key : {"1", "2", "4"}) SetJobState(key, "0", "renamed", "END_IF_STARTED", "");
    SetJobState("7", "", "rowless job", "END_IF_STARTED", "");

    // The four rows come back in key order 1, 2, 4, 7.
    EXPECT_EQ(Column("SELECT * FROM JobDatas ORDER BY SREGNAME", "SSTATUS"),
              (std::vector<std::string>{"ENDED", "ENDED", "FATALERROR", "END_IF_STARTED"}));
    EXPECT_EQ(Column("SELECT * FROM JobDatas ORDER BY SREGNAME", "ACTIVE"),
              (std::vector<std::string>{"0", "YES", "NO", ""}));
    // Untouched by END_IF_STARTED, the failed row keeps its error text.
    EXPECT_EQ(Cell("4", "SONSTIG"), kError);

    // The next service start removes all but the failed row.
    Exec("DELETE FROM JobDatas WHERE SSTATUS<>'FATALERROR' ");
    EXPECT_EQ(Column("SELECT * FROM JobDatas", "SREGNAME"), (std::vector<std::string>{"4"}));
}

// Keys 10 and 2 are ENDED with next starts, and 5 turns STARTED. SetJobState's INSERT leaves 6's
// STARTNEXTAT NULL, while 8's is empty.
TEST_F(JobStateStatements, SchedulerQueriesFindStopRequestsAndTheEarliestDueJob) {
    Activate("10", "later", "20240301 08:00:00", "20240301 10:00:00");
    Activate("2", "earlier", "20240301 08:00:00", "20240301 09:30:00");
    Activate("5", "running", "20240301 08:00:00", "20240301 07:00:00");
    SetJobState("6", "YES", "never timed", "ENDED", "");  // STARTNEXTAT unset
    Activate("8", "timeless", "20240301 08:00:00", "");
    SetJobState("5", "YES", "running", "STARTED", "");

    const std::string due =
        "SELECT * FROM JobDatas WHERE ACTIVE='YES' AND SSTATUS='ENDED' AND STARTNEXTAT<>'' ORDER BY STARTNEXTAT ASC ";
    // Row 5 (STARTED), row 6 (NULL<>'' is NULL, not true) and row 8 (empty) drop out, leaving 2
    // and 10. The fixed yyyymmdd hh:mm:ss text sorts in time order, so 09:30 precedes 10:00.
    ASSERT_EQ(OpenCount(due), 2);
    // The text key '2' reads as the integer 2.
    EXPECT_EQ(query.FieldByName("SREGNAME").AsInteger(), 2);
    EXPECT_EQ(query.FieldByName("STARTNEXTAT").AsString(), "20240301 09:30:00");
    query.Close();

    // A stop request needs all three at once: deactivated, still STARTED, and marked.
    const std::string stopRequest = "SELECT * FROM JobDatas WHERE ACTIVE='NO' AND SSTATUS='STARTED' AND STOPNOW='YES' ";
    EXPECT_EQ(OpenCount(stopRequest), 0);
    Deactivate("10");  // while a job runs even an idle job gets the mark, without effect
    Deactivate("5");
    // Job 5 was still ACTIVE YES and STARTED when its own Deactivate checked, so it is marked. Row
    // 10 carries STOPNOW YES but is ENDED, so it stays out.
    ASSERT_EQ(OpenCount(stopRequest), 1);
    EXPECT_EQ(query.FieldByName("SREGNAME").AsInteger(), 5);
    EXPECT_EQ(Cell("10", "STOPNOW"), "YES");

    // The run's end keeps ACTIVE NO through DONT_UPDATE and empties STOPNOW, clearing the request.
    SetJobState("5", "DONT_UPDATE", "running", "ENDED", "");
    EXPECT_EQ(Cell("5", "ACTIVE"), "NO");
    EXPECT_EQ(Cell("5", "STOPNOW"), "");
    Deactivate("2");  // nothing runs any more: ACTIVE only
    EXPECT_EQ(Cell("2", "STOPNOW"), "");
}

// Polls put the key in unquoted. Each of 1, 12 and 21 must match its own row only, and 3 none.
TEST_F(JobStateStatements, PollWithUnquotedKeyMatchesTheSameNumberOnly) {
    for (const std::string key : {"1", "2", "12", "21"}) Activate(key, "job " + key, "20240301 08:00:00", "");
    struct Case {
        std::string key;
        int rows;
    };
    for (const Case& c : {Case{"1", 1}, Case{"12", 1}, Case{"21", 1}, Case{"3", 0}}) {
        ASSERT_EQ(OpenCount("SELECT * FROM JobDatas WHERE SREGNAME=" + c.key), c.rows) << c.key;
        if (c.rows == 1) {
            // A found row must be that key's own, shown by its name.
            EXPECT_EQ(query.FieldByName("SNAME").AsString(), "job " + c.key);
        }
    }
}

class JobStatsStatements : public JobDatabaseTest {
protected:
    // The fields are in column order: the INSERT, the UPDATE and the brace lists in the tests all
    // follow it.
    struct Counters {
        int total, tiffTotal, tiffPrinted, pages, tiffMoved, otherTotal, otherMoved;
    };

    // The service's end-of-run write: read the day's row, then UPDATE the sums or INSERT.
    void AddRunStatistics(const std::string& key, const std::string& day, const Counters& run) {
        // sum starts as this run's counts and gains the stored ones only when the day's row
        // exists.
        Counters sum = run;
        const int count = OpenCount("SELECT * FROM JobStats WHERE SREGNAME='" + key + "' AND SDATE='" + day + "' ");
        if (count == 1) {
            // FindField's result is dereferenced unchecked, so all seven columns must exist in
            // JobStats.
            sum.total += query.FindField("ITOTALFILES")->AsInteger();
            sum.tiffTotal += query.FindField("ITIFFTOTAL")->AsInteger();
            sum.tiffPrinted += query.FindField("ITIFFPRINTED")->AsInteger();
            sum.pages += query.FindField("IPAGESPRINTED")->AsInteger();
            sum.tiffMoved += query.FindField("ITIFFMOVED")->AsInteger();
            sum.otherTotal += query.FindField("IOTHERTOTAL")->AsInteger();
            sum.otherMoved += query.FindField("IOTHERMOVED")->AsInteger();
        }
        // The read ends before either write, whose Exec would also close it.
        query.Close();
        auto n = [](int v) { return std::to_string(v); };
        // With exactly one row for the key and day, the sums replace its counts. Otherwise a row
        // is inserted with this run's counts alone.
        if (count == 1)
            Exec("UPDATE JobStats SET ITOTALFILES=" + n(sum.total) + ", " + "ITIFFTOTAL=" + n(sum.tiffTotal) + ", " +
                 "ITIFFPRINTED=" + n(sum.tiffPrinted) + ", " + "IPAGESPRINTED=" + n(sum.pages) + ", " +
                 "ITIFFMOVED=" + n(sum.tiffMoved) + ", " + "IOTHERTOTAL=" + n(sum.otherTotal) + ", " +
                 "IOTHERMOVED=" + n(sum.otherMoved) + " " + "WHERE SREGNAME='" + key + "' AND SDATE='" + day + "' ");
        else
            Exec(
                "INSERT INTO JobStats (SREGNAME, SDATE, ITOTALFILES, ITIFFTOTAL, ITIFFPRINTED, IPAGESPRINTED, "
                "ITIFFMOVED, IOTHERTOTAL, IOTHERMOVED ) VALUES ('" +
                key + "', '" + day + "', " + n(run.total) + ", " + n(run.tiffTotal) + ", " + n(run.tiffPrinted) + ", " +
                n(run.pages) + ", " + n(run.tiffMoved) + ", " + n(run.otherTotal) + ", " + n(run.otherMoved) + " ) ");
    }

    // The panel's sum over a day range, every column by name.
    std::vector<int> Sum(const std::string& from, const std::string& to) {
        // Seven sums in Counters' order, all zero when no row falls in the range.
        std::vector<int> sums(7, 0);
        const char* columns[] = {"ITOTALFILES", "ITIFFTOTAL",  "ITIFFPRINTED", "IPAGESPRINTED",
                                 "ITIFFMOVED",  "IOTHERTOTAL", "IOTHERMOVED"};
        // SDATE is yyyymmdd text, so the range is a string comparison. A bound such as 20240231
        // need not be a real day; it only has to sort after the month's last one.
        OpenCount("SELECT * FROM JobStats WHERE SDATE>='" + from + "' AND SDATE<='" + to + "'");
        while (!query.Eof()) {
            for (int i = 0; i < 7; ++i) sums[i] += query.FieldByName(columns[i]).AsInteger();
            query.Next();
        }
        query.Close();
        return sums;
    }
};

// Job 0's two runs on 20240301 merge into one row of {7,6,5,10,5,1,1}. With job 1's
// {3,0,0,0,0,3,2} the day sums to {10,6,5,10,5,4,3}, and March adds job 1's 20240331 row for
// {11,7,6,11,6,4,3}.
TEST_F(JobStatsStatements, RunsAddUpPerJobAndDayAndThePanelSumsRanges) {
    AddRunStatistics("0", "20240229", {1, 1, 1, 3, 1, 0, 0});
    AddRunStatistics("0", "20240301", {5, 4, 4, 9, 4, 1, 1});
    AddRunStatistics("0", "20240301", {2, 2, 1, 1, 1, 0, 0});
    AddRunStatistics("1", "20240301", {3, 0, 0, 0, 0, 3, 2});
    AddRunStatistics("1", "20240331", {1, 1, 1, 1, 1, 0, 0});

    // Two runs left one row: the second run updated the first.
    EXPECT_EQ(OpenCount("SELECT * FROM JobStats WHERE SREGNAME='0' AND SDATE='20240301' "), 1);
    query.Close();
    EXPECT_EQ(Sum("20240301", "20240301"), (std::vector<int>{10, 6, 5, 10, 5, 4, 3}));
    EXPECT_EQ(Sum("20240201", "20240231"), (std::vector<int>{1, 1, 1, 3, 1, 0, 0}));
    EXPECT_EQ(Sum("20240301", "20240331"), (std::vector<int>{11, 7, 6, 11, 6, 4, 3}));
    // No April rows, so all seven stay zero.
    EXPECT_EQ(Sum("20240401", "20240431"), (std::vector<int>(7, 0)));

    // Today's reset keeps the rows at zero; a later run adds to the zeros.
    Exec(
        "UPDATE JobStats SET ITOTALFILES=0, ITIFFTOTAL=0, ITIFFPRINTED=0, IPAGESPRINTED=0, ITIFFMOVED=0, "
        "IOTHERTOTAL=0, IOTHERMOVED=0 WHERE SDATE='20240301' ");
    EXPECT_EQ(Sum("20240301", "20240301"), (std::vector<int>(7, 0)));
    // The zeroed row exists, so this run updates it to 0 plus its counts; job 0's zeroed row adds
    // nothing.
    AddRunStatistics("1", "20240301", {2, 2, 2, 4, 2, 0, 0});
    EXPECT_EQ(Sum("20240301", "20240301"), (std::vector<int>{2, 2, 2, 4, 2, 0, 0}));

    // Yesterday's reset removes the rows.
    Exec("DELETE FROM JobStats WHERE SDATE='20240229' ");
    EXPECT_EQ(Sum("20240229", "20240229"), (std::vector<int>(7, 0)));
}

// Job 4 has rows in both tables and job 5 only in JobStats. Deleting key 4 from each leaves job
// 5's statistics in place.
TEST_F(JobStatsStatements, DeletingAJobClearsItsRowsInBothTables) {
    AddRunStatistics("4", "20240301", {1, 1, 1, 1, 1, 0, 0});
    AddRunStatistics("5", "20240301", {1, 1, 1, 1, 1, 0, 0});
    Exec(
        "INSERT INTO JobDatas (SREGNAME, ACTIVE, SNAME, SSTATUS, STOPNOW, SONSTIG ) VALUES ('4', 'YES', 'a', "
        "'ENDED', '', '' )");
    Exec("DELETE FROM JobDatas WHERE SREGNAME='4' ");
    Exec("DELETE FROM JobStats WHERE SREGNAME='4' ");
    EXPECT_EQ(Column("SELECT * FROM JobStats", "SREGNAME"), (std::vector<std::string>{"5"}));
    EXPECT_EQ(OpenCount("SELECT * FROM JobDatas"), 0);
}

}  // namespace
