// The real service program under the service manager, with a temporary
// hive, job database, run folder and log folder.

#include <gtest/gtest.h>

#include <cctype>

#include "RunProgram.h"
#include "ServiceTestFixture.h"

using testsupport::RunProgram;
using testsupport::WaitUntil;

namespace {

// Log lines without their date and time stamp ("12/18/08 14:05:09 ").
std::vector<std::string> Unstamped(const std::vector<std::string>& lines) {
    // Each 'd' in this shape must be a digit and every other character must match as written. So
    // "12/18/08 14:05:09 Timer is enabled" loses its first 18 characters, while the empty line, or
    // any line shorter than 18 characters, is kept whole.
    const std::string shape = "dd/dd/dd dd:dd:dd ";
    std::vector<std::string> out;
    for (const auto& line : lines) {
        bool stamped = line.size() >= shape.size();
        for (size_t i = 0; stamped && i < shape.size(); ++i) {
            // The cast to unsigned char keeps std::isdigit defined for bytes above 127, which a
            // plain char may hold as a negative value.
            stamped = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
        }
        out.push_back(stamped ? line.substr(shape.size()) : line);
    }
    return out;
}

class ServiceProgram : public servicetest::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
    }
    // Stops and deletes the service whatever the test did, so a test that failed halfway leaves
    // nothing registered. The results are ignored because a passing test has already deleted the
    // service, and these calls then fail.
    void TearDown() override {
        RunProgram({QUORVEX_SC_TOOL, "stop", "QORTPrnSrv"});
        RunProgram({QUORVEX_SC_TOOL, "delete", "QORTPrnSrv"});
        unsetenv("QUORVEX_RUNDIR");
        ServiceFixture::TearDown();
    }
    testsupport::ProgramResult Sc(std::vector<std::string> args) {
        args.insert(args.begin(), QUORVEX_SC_TOOL);
        return RunProgram(args);
    }
    std::string State() { return Sc({"query", "QORTPrnSrv"}).out; }
};

}  // namespace

TEST_F(ServiceProgram, LifeCycleThroughTheServiceManager) {
    clock.reset();  // the program runs on the real clock; so does this test

    AddJob("0", {{"NAME", "Fax in"}, {"TYP", "0"}, {"ACTIVE", "YES"}, {"INTERVALART", "1"}, {"INTERVAL", "5"}});
    AddJob("1", {{"NAME", "Archive"}, {"TYP", "1"}, {"ACTIVE", "NO"}});

    auto created =
        Sc({"create", "QORTPrnSrv", "binPath=", QUORVEX_PROGRAM, "DisplayName=", "QOR Zaze Dirirad Service"});
    ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    auto started = Sc({"start", "QORTPrnSrv"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    // The query output is searched for the state word, not compared whole.
    EXPECT_NE(State().find("RUNNING"), std::string::npos);

    // These are the rows after the start returned: active job 0 reads ENDED and has a next start
    // value of 17 characters, and inactive job 1 keeps NO.
    auto rows = JobRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows["0"].status, "ENDED");
    EXPECT_EQ(rows["0"].active, "YES");
    ASSERT_TRUE(rows["0"].startNextAt.has_value());
    EXPECT_EQ(rows["0"].startNextAt->size(), 17u);
    EXPECT_EQ(rows["1"].active, "NO");

    ASSERT_EQ(Sc({"pause", "QORTPrnSrv"}).exitCode, 0);
    EXPECT_NE(State().find("PAUSED"), std::string::npos);
    ASSERT_EQ(Sc({"continue", "QORTPrnSrv"}).exitCode, 0);
    EXPECT_NE(State().find("RUNNING"), std::string::npos);

    // A run in progress and a job the service has no row for.
    Sql("UPDATE JobDatas SET SSTATUS='STARTED' WHERE SREGNAME='0'");
    AddJob("2", {{"NAME", "New"}, {"TYP", "0"}, {"ACTIVE", "0"}});

    auto stopped = Sc({"stop", "QORTPrnSrv"});
    ASSERT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    EXPECT_NE(State().find("STOPPED"), std::string::npos);
    ASSERT_EQ(Sc({"delete", "QORTPrnSrv"}).exitCode, 0);
    // After delete the service manager no longer knows the name, so the query exits with a
    // non-zero code.
    EXPECT_NE(Sc({"query", "QORTPrnSrv"}).exitCode, 0);

    // After the stop, job 0, set to STARTED above, reads ENDED again, and job 2, added while the
    // service ran, reads END_IF_STARTED with its ACTIVE value as written.
    rows = JobRows();
    EXPECT_EQ(rows["0"].status, "ENDED");
    EXPECT_EQ(rows["2"].status, "END_IF_STARTED");
    EXPECT_EQ(rows["2"].active, "0");

    const std::vector<std::string> expected = {
        "",
        "ServiceStart     : QOR Zaze Dirirad Service",
        "Active Jobs to run",
        "Database file:",
        "Quorvex Version: 1.0.3.4",
        Database(),
        "Print Job        : Fax in",
        "Timer is enabled",
        "ServicePaused    : QOR Zaze Dirirad Service",
        "ServiceContinue  : QOR Zaze Dirirad Service",
        "ServiceTryToStop : QOR Zaze Dirirad Service",
        "ServiceStop      : QOR Zaze Dirirad Service",
        "Quorvex Version: 1.0.3.4",
    };
    // Without the stamps the comparison does not depend on the real clock; the lines must match in
    // this order, including the leading empty line and the version line that appears twice.
    EXPECT_EQ(Unstamped(testsupport::ReadLines(MasterLog())), expected);
    EXPECT_FALSE(std::filesystem::exists(ErrorLog()));
}
