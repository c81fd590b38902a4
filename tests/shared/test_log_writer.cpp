#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "Clog.h"
#include "TestSupport.h"

using testsupport::At;
using testsupport::FakeClock;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

TCLog EnabledLog(const std::string& file) {
    TCLog log;
    log.FFileName = file;
    log.FEnabled = true;
    return log;
}

}  // namespace

TEST(LogWriter, WritesEachKindOfLine) {
    TempDir dir;
    FakeClock clock(At(2008, 12, 18, 14, 5, 9));
    const std::string file = dir / "job.log";
    const TCLog log = EnabledLog(file);

    log.WriteLine("Timer is enabled");
    log.WriteLabeledLine("ServiceStart     :", "QOR Zaze Dirirad Service");
    log.WriteLine("");
    log.WriteRawLine("");
    log.WriteRawLabeledLine("Job Name         : ", "Fax in");
    log.WriteLine("100% %s %n done");  // never used as a format

    EXPECT_EQ(ReadFile(file),
              "12/18/08 14:05:09 Timer is enabled\n"
              "12/18/08 14:05:09 ServiceStart     : QOR Zaze Dirirad Service\n"
              "12/18/08 14:05:09 \n"
              "\n"
              "Job Name         : Fax in\n"
              "12/18/08 14:05:09 100% %s %n done\n");
}

TEST(LogWriter, WritesNothingWhenOffOrWithoutFile) {
    TempDir dir;
    TCLog off;
    off.FFileName = dir / "off.log";
    off.WriteLine("x");
    off.WriteRawLine("x");
    EXPECT_FALSE(std::filesystem::exists(dir / "off.log"));

    const TCLog noName = EnabledLog("");
    EXPECT_NO_THROW(noName.WriteLine("x"));

    // A missing folder loses the line; the next call with a good name works.
    TCLog log = EnabledLog(dir / "missing/x.log");
    log.WriteLine("lost");
    log.FFileName = dir / "found.log";
    log.WriteRawLine("kept");
    EXPECT_EQ(ReadFile(dir / "found.log"), "kept\n");
}

TEST(LogWriter, AppendsToExistingFileAndSurvivesRemoval) {
    TempDir dir;
    const std::string file = dir / "a.log";
    testsupport::WriteFile(file, "old\n");
    const TCLog log = EnabledLog(file);
    log.WriteRawLine("one");
    std::filesystem::remove(file);  // rotated away between two calls
    log.WriteRawLine("two");
    EXPECT_EQ(ReadFile(file), "two\n");
}

TEST(LogWriter, ConcurrentWritersNeverInterleaveLines) {
    TempDir dir;
    const std::string file = dir / "shared.log";
    const std::string text(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const TCLog log = EnabledLog(file);
            for (int i = 0; i < 200; ++i) log.WriteRawLabeledLine(std::to_string(t), text);
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = testsupport::ReadLines(file);
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) ASSERT_EQ(line.substr(1), text);
}
