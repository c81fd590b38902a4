/*
 * Exercises TRegistryDatas2, the settings store that keeps base values under a fixed settings key
 * and one subkey per job in a registry hive file. Each test gets its own hive inside a temporary
 * directory, and SetUp installs an error reporter that collects report texts under a mutex, so
 * tests can assert exactly which failures were reported; TearDown removes it. Hives are prepared
 * through TRegistry directly, through the store or through the external reg tool, and then
 * counting, listing, free-name choice, trimming, failure reports and the refusal of empty or
 * compound job names are checked. FJobCount is set when the store is built, raised by CreateJob
 * and otherwise refreshed only by CountJobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProgramIdentity.h"
#include "Registry.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "Tregistrydatas2.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// This is the name handed to the store, from which it derives FBaseKey; the first test checks that
// the result equals kSettingsKey.
const std::string kAppKeyName = identity::kSettingsKey;
// Where the store keeps the values: spelled out, since other tools read the hive by this path.
const std::string kSettingsKey = "SOFTWARE\\QOR Zaze Dirirad Service3\\url";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stores in other threads may report while a test reads the list, so every access goes
        // through the mutex.
        TRegistryDatas2::SetErrorReporter([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(text);
        });
    }
    void TearDown() override { TRegistryDatas2::SetErrorReporter(nullptr); }

    // The list is returned as a copy taken under the lock, so assertions never read it while a
    // reporter appends.
    std::vector<std::string> Reports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

    // A new store is built on each call against the current hive_, which a test may point at
    // another file first.
    TRegistryDatas2 Store() { return TRegistryDatas2(kAppKeyName, hive_); }

    // The keys are written through TRegistry, bypassing the store, so they exist before a store
    // counts them. A failed ASSERT here leaves only this helper, not the test.
    void MakeJobKeys(const std::vector<std::string>& names) {
        TRegistry reg(hive_);
        for (const std::string& name : names) ASSERT_TRUE(reg.CreateKey(kSettingsKey + "\\" + name));
    }

    // Members are built in declaration order, so dir_ must come before hive_, which is a path
    // inside it.
    TempDir dir_{"quorvex-settings"};
    std::string hive_ = dir_ / "registry.db";
    std::mutex mutex_;
    std::vector<std::string> reports_;
};

// Building the store on an empty hive creates the settings key. Lookups past the end, or of absent
// values, return empty strings without reporting.
TEST_F(SettingsStoreTest, AFreshHiveGetsTheSettingsKeyAndReadsEmpty) {
    TRegistryDatas2 store = Store();
    EXPECT_EQ(store.FAppName, kAppKeyName);
    EXPECT_EQ(store.FBaseKey, kSettingsKey);
    EXPECT_EQ(store.FJobCount, 0);
    EXPECT_TRUE(TRegistry(hive_).KeyExists(kSettingsKey));

    EXPECT_EQ(store.GetJobKeyName(0), "");
    EXPECT_EQ(store.GetFreeJobKeyName(), "0");
    EXPECT_EQ(store.ReadBaseValue("FRONTEND_PATH"), "");
    EXPECT_EQ(store.ReadJobValue("0", "NAME"), "");
    EXPECT_TRUE(Reports().empty());
}

// The free name is the lowest number not yet taken, and non-numeric names are ignored. Names are
// compared by value here: "01" blocks 1, so {"0", "01"} gives "2", whereas ContainsKeyName below
// compares exact text.
TEST_F(SettingsStoreTest, FreeJobKeyNameFillsTheLowestGap) {
    struct Case {
        std::vector<std::string> keys;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"0", "1", "3"}, "2"}, {{"0", "1", "2"}, "3"}, {{"1", "2"}, "0"},  {{"abc"}, "0"},
        {{"0", "01"}, "2"},     {{"5"}, "0"},           {{"-3", "0"}, "1"}, {{"0", "2", "x", "10"}, "1"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string keys;
        for (const std::string& key : cases[i].keys) keys += key + " ";
        SCOPED_TRACE(keys);
        // Every case writes into a hive file of its own, so keys from the previous case cannot
        // fill a gap.
        hive_ = dir_ / ("case" + std::to_string(i) + ".db");
        MakeJobKeys(cases[i].keys);
        EXPECT_EQ(Store().GetFreeJobKeyName(), cases[i].expected);
    }
}

// Only names made of decimal digits count. With none of them, the result is -1, and "-7", "" and
// an eleven-digit name are all skipped.
TEST_F(SettingsStoreTest, HighestKeyNumberCountsOnlyDecimalNames) {
    EXPECT_EQ(TRegistryDatas2::GetHighestKeyNumber({}), -1);
    EXPECT_EQ(TRegistryDatas2::GetHighestKeyNumber({"abc", "-7", ""}), -1);
    EXPECT_EQ(TRegistryDatas2::GetHighestKeyNumber({"3", "12", "9", "x"}), 12);
    EXPECT_EQ(TRegistryDatas2::GetHighestKeyNumber({"99999999999"}), -1);
    EXPECT_TRUE(TRegistryDatas2::ContainsKeyName({"0", "1"}, "1"));
    EXPECT_FALSE(TRegistryDatas2::ContainsKeyName({"01"}, "1"));
}

// The listing follows the registry's text order, so "10" comes before "2". GetJobKeyName reads the
// keys again on every call, while FJobCount keeps its value from construction.
TEST_F(SettingsStoreTest, JobsAreCountedAndListedInRegistryOrder) {
    MakeJobKeys({"2", "0", "10", "1"});
    TRegistryDatas2 store = Store();
    ASSERT_EQ(store.FJobCount, 4);
    std::vector<std::string> listed;
    for (int32_t i = 0; i < store.FJobCount; ++i) listed.push_back(store.GetJobKeyName(static_cast<uint32_t>(i)));
    EXPECT_EQ(listed, (std::vector<std::string>{"0", "1", "10", "2"}));
    EXPECT_EQ(store.GetJobKeyName(static_cast<uint32_t>(store.FJobCount)), "");

    // Another program's change shows in the next listing, not in FJobCount.
    TRegistry(hive_).DeleteKey(kSettingsKey + "\\0");
    // After the outside delete only three keys remain, so index 3 is past the end even though
    // FJobCount still says 4.
    EXPECT_EQ(store.GetJobKeyName(3), "");
    EXPECT_EQ(store.FJobCount, 4);
    store.CountJobs();
    EXPECT_EQ(store.FJobCount, 3);
}

// Reads strip surrounding whitespace, including tab and CR/LF, and value names match regardless of
// case ("interval"). The raw read below shows that the stored text keeps its spaces.
TEST_F(SettingsStoreTest, ValuesAreTrimmedOnRead) {
    TRegistryDatas2 store = Store();
    ASSERT_TRUE(store.CreateJob("0"));
    ASSERT_TRUE(store.WriteJobValue("0", "INTERVAL", " 5 "));
    ASSERT_TRUE(store.WriteBaseValue("MAXSUBDIRS", "\t12\r\n"));
    EXPECT_EQ(store.ReadJobValue("0", "INTERVAL"), "5");
    EXPECT_EQ(store.ReadSubKeyValue("0", "interval"), "5");
    EXPECT_EQ(store.ReadBaseValue("MAXSUBDIRS"), "12");

    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey(kSettingsKey + "\\0", false));
    EXPECT_EQ(reg.ReadString("INTERVAL"), " 5 ");
    EXPECT_TRUE(Reports().empty());
}

// The tool writes a DWORD value into the same hive through the QUORVEX_REGISTRY variable. The
// string read rejects it, reports once and returns empty.
TEST_F(SettingsStoreTest, ANumberWrittenByTheToolReadsEmptyAfterOneReport) {
    TRegistryDatas2 store = Store();
    const auto result = testsupport::RunProgram({QUORVEX_REG_TOOL, "add", "HKLM\\" + kSettingsKey, "/v",
                                                 "MASTERREPORTLOGENABLED", "/t", "REG_DWORD", "/d", "1"},
                                                {{"QUORVEX_REGISTRY", hive_}});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    EXPECT_EQ(store.ReadBaseValue("MASTERREPORTLOGENABLED"), "");
    EXPECT_EQ(Reports(), std::vector<std::string>{"Invalid data type for 'MASTERREPORTLOGENABLED'"});
}

// A write into a job that does not exist fails with one report and does not create the key on the
// way; once the job exists, the same write succeeds without further reports.
TEST_F(SettingsStoreTest, WritingIntoAMissingJobFailsAndCreatesNothing) {
    TRegistryDatas2 store = Store();
    EXPECT_FALSE(store.WriteJobValue("7", "NAME", "Fax in"));
    EXPECT_EQ(Reports(), std::vector<std::string>{"Failed to set data for 'NAME'"});
    EXPECT_FALSE(TRegistry(hive_).KeyExists(kSettingsKey + "\\7"));
    EXPECT_EQ(store.FJobCount, 0);

    ASSERT_TRUE(store.CreateJob("7"));
    EXPECT_TRUE(store.WriteJobValue("7", "NAME", "Fax in"));
    EXPECT_EQ(store.ReadJobValue("7", "NAME"), "Fax in");
    EXPECT_EQ(Reports().size(), 1u);
}

// CreateJob on an existing key succeeds, keeps its values and still raises FJobCount to 2, which
// is why only CountJobs gives the real count of 1.
TEST_F(SettingsStoreTest, CreatingAnExistingJobKeepsItAndCountsIt) {
    TRegistryDatas2 store = Store();
    ASSERT_TRUE(store.CreateJob("0"));
    ASSERT_TRUE(store.WriteJobValue("0", "NAME", "kept"));
    EXPECT_TRUE(store.CreateJob("0"));
    EXPECT_EQ(store.FJobCount, 2);
    EXPECT_EQ(store.ReadJobValue("0", "NAME"), "kept");
    store.CountJobs();
    EXPECT_EQ(store.FJobCount, 1);
}

// DeleteJob removes the whole subtree and leaves FJobCount alone. Deleting a key that is already
// gone or never existed returns false without a report.
TEST_F(SettingsStoreTest, DeleteJobRemovesSubkeysAndMissingKeysQuietlyFail) {
    {
        TRegistry reg(hive_);
        ASSERT_TRUE(reg.OpenKey(kSettingsKey + "\\3\\sub\\deeper", true));
        reg.WriteString("X", "y");
        ASSERT_TRUE(reg.CreateKey(kSettingsKey + "\\4"));
    }
    TRegistryDatas2 store = Store();
    ASSERT_EQ(store.FJobCount, 2);
    EXPECT_TRUE(store.DeleteJob("3"));
    TRegistry reg(hive_);
    EXPECT_FALSE(reg.KeyExists(kSettingsKey + "\\3\\sub\\deeper"));
    EXPECT_FALSE(reg.KeyExists(kSettingsKey + "\\3"));
    EXPECT_TRUE(reg.KeyExists(kSettingsKey + "\\4"));
    EXPECT_EQ(store.FJobCount, 2);

    EXPECT_FALSE(store.DeleteJob("3"));
    EXPECT_FALSE(store.DeleteJob("99"));
    EXPECT_TRUE(Reports().empty());
}

// An empty job name (what GetJobKeyName gives past the end) must not reach
// the settings key itself.
TEST_F(SettingsStoreTest, AnEmptyJobNameNeverTouchesTheSettingsKey) {
    TRegistryDatas2 store = Store();
    ASSERT_TRUE(store.CreateJob("0"));
    ASSERT_TRUE(store.WriteBaseValue("ACTIVE", "root"));

    EXPECT_FALSE(store.DeleteJob(""));
    EXPECT_FALSE(store.WriteJobValue("", "ACTIVE", "NO"));
    EXPECT_EQ(store.ReadJobValue("", "ACTIVE"), "");
    EXPECT_FALSE(store.CreateJob(""));
    // A name that climbs back out through ".." is refused as well, and key 0 survives it.
    EXPECT_FALSE(store.DeleteJob("0\\..\\"));

    EXPECT_EQ(store.ReadBaseValue("ACTIVE"), "root");
    EXPECT_TRUE(TRegistry(hive_).KeyExists(kSettingsKey + "\\0"));
    // Only the empty-name write reports; the other refusals fail without a report.
    EXPECT_EQ(Reports(), std::vector<std::string>{"Failed to set data for 'ACTIVE'"});
}

// A file that is not a hive is reported once with its path. Counting then gives 0, creation and
// writes fail, and the file's bytes stay as they were.
TEST_F(SettingsStoreTest, AHiveThatIsNotOneIsReportedAndLeftAlone) {
    const std::string garbage(4096, 'G');
    WriteFile(hive_, garbage);
    TRegistryDatas2 store = Store();
    EXPECT_EQ(store.FJobCount, 0);
    EXPECT_EQ(store.GetFreeJobKeyName(), "0");
    EXPECT_FALSE(store.CreateJob("0"));
    EXPECT_EQ(store.FJobCount, 0);

    EXPECT_EQ(store.ReadBaseValue("FRONTEND_PATH"), "");
    EXPECT_FALSE(store.WriteBaseValue("QORTS_VERS", "1.0.3.4"));
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find(hive_), std::string::npos) << reports[0];
    EXPECT_EQ(reports[1], "Failed to set data for 'QORTS_VERS'");
    EXPECT_EQ(ReadFile(hive_), garbage);
}

// When no reporter is set, each report goes to standard error as one line ending in a newline.
TEST_F(SettingsStoreTest, WithoutAReporterReportsGoToStandardError) {
    TRegistryDatas2::SetErrorReporter(nullptr);
    TRegistryDatas2 store = Store();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.WriteJobValue("5", "NAME", "x"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to set data for 'NAME'\n");
}

// Four stores read an integer value 40 times each, and every read reports a type error. Meanwhile
// the swapper keeps replacing the reporter with a counting one and, through SetUp, with the
// collecting one.
TEST_F(SettingsStoreTest, StoresInManyThreadsReportWhileTheReporterChanges) {
    {
        TRegistry reg(hive_);
        ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
        reg.WriteInteger("NUMBER", 1);
    }
    std::atomic<int> second{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    constexpr int kReads = 40;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            TRegistryDatas2 store(kAppKeyName, hive_);
            for (int i = 0; i < kReads; ++i) store.ReadBaseValue("NUMBER");
        });
    }
    std::thread swapper([&] {
        while (!stop) {
            TRegistryDatas2::SetErrorReporter([&](const std::string&) { ++second; });
            // SetUp installs the collecting reporter again, so the two reporters alternate on
            // every pass until the readers finish.
            SetUp();
        }
    });
    for (std::thread& reader : readers) reader.join();
    stop = true;
    swapper.join();
    // 4 × 40 = 160 reads, one report each. The two tallies summing to 160 show that no report was
    // lost or delivered twice, whichever reporter was in place.
    EXPECT_EQ(static_cast<int>(Reports().size()) + second, 4 * kReads);
}

}  // namespace

namespace {

// The readers that open the store once answer and report value by value as
// the single reads do: padded text, a number where text belongs, a missing
// value, a missing job key, a name that is no single key.
TEST_F(SettingsStoreTest, KeyReadersAnswerAndReportAsSingleReads) {
    MakeJobKeys({"7"});
    {
        TRegistry reg(hive_);
        ASSERT_TRUE(reg.OpenKey(kSettingsKey + "\\7", false));
        reg.WriteString("NAME", "  Faxes in  ");
        reg.WriteInteger("INTERVAL", 5);
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey(kSettingsKey, false));
        reg.WriteString("FRONTEND_PATH", "/srv/quorvex ");
        reg.WriteInteger("ABORT_PR_ATTR", 3);
    }
    TRegistryDatas2 store = Store();
    struct Case {
        std::string key;
        std::string value;
    };
    const std::vector<Case> jobCases = {{"7", "NAME"}, {"7", "INTERVAL"}, {"7", "RUNAT"},
                                        {"8", "NAME"}, {"", "NAME"},      {"7\\x", "NAME"}};
    // This counts the single-read reports of the job cases only; the base loop adds nothing to it.
    size_t reported = 0;
    for (const Case& c : jobCases) {
        const std::string single = store.ReadJobValue(c.key, c.value);
        const std::vector<std::string> singleReports = Reports();
        reported += singleReports.size();
        // The list is cleared directly so that the reader's reports are compared on their own.
        reports_.clear();
        const std::string batched = store.JobValueReader(c.key).Read(c.value);
        EXPECT_EQ(batched, single) << c.key << " " << c.value;
        EXPECT_EQ(Reports(), singleReports) << c.key << " " << c.value;
        reports_.clear();
    }
    for (const std::string value : {"FRONTEND_PATH", "ABORT_PR_ATTR", "MASTERLOGFILE"}) {
        const std::string single = store.ReadBaseValue(value);
        const std::vector<std::string> singleReports = Reports();
        reports_.clear();
        EXPECT_EQ(store.BaseValueReader().Read(value), single) << value;
        EXPECT_EQ(Reports(), singleReports) << value;
        reports_.clear();
    }
    // Of the six job cases only INTERVAL, an integer, reports. The missing value, the missing key,
    // the empty name and the compound name all stay silent.
    EXPECT_EQ(reported, 1u) << "the number where text belongs";
    EXPECT_EQ(store.JobValueReader("7").Read("NAME"), "Faxes in");
    EXPECT_EQ(store.BaseValueReader().Read("FRONTEND_PATH"), "/srv/quorvex");
}

}  // namespace
