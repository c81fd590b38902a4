/*
 * Checks how job settings are read from name-to-text lookups, written to and read back from a
 * registry store, and how schedules and counters derive their values. ReadJobSettings takes one
 * lookup for the job's own values and one for the settings key, and most tests build both from
 * maps through From. The store tests create a job in a temporary database, save it with
 * WriteJobSettings and compare a fresh read, using the save's callback to look at the store in the
 * middle of a save. A FakeClock fixes the current time for the schedule cases, so expected times
 * are exact strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "JobCounters.h"
#include "JobSchedule.h"
#include "JobSettings.h"
#include "ProgramIdentity.h"
#include "TestSupport.h"
#include "Tregistrydatas2.h"

using testsupport::At;
using testsupport::FakeClock;
using testsupport::TempDir;

namespace {

// Formats with seconds and a fixed field order, so an expected time compares as plain text such as
// "20261212 10:05:00".
std::string Text(TDateTime value) { return FormatDateTime("yyyymmdd hh:nn:ss", value); }

using Values = std::map<std::string, std::string>;

// The reader returns an empty text for a name the map lacks, so an absent value and an empty one
// read alike. The lambda holds the map by reference, so the map must outlive every call made
// through the reader.
JobValueReader From(const Values& values) {
    return [&values](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
}

}  // namespace

TEST(JobSettings, MissingAndUnreadableValuesTakeTheProgramsDefaults) {
    const Values none;
    // The first reader gives the job's own values and the second the settings key's; with both
    // empty, every field falls back to its default.
    const JobSettings empty = ReadJobSettings(From(none), From(none));
    EXPECT_EQ(empty.kind, JobKind::Move);
    EXPECT_FALSE(empty.Active());
    EXPECT_EQ(empty.schedule.unit, IntervalUnit::Hours);
    EXPECT_EQ(empty.schedule.interval, std::nullopt);
    // IntervalOrZero turns the absent interval into 0 for callers that need a number.
    EXPECT_EQ(empty.schedule.IntervalOrZero(), 0);
    EXPECT_EQ(empty.whenTargetExists, WhenTargetExists::Unstated);
    EXPECT_FALSE(empty.AddsPrefix());
    EXPECT_TRUE(empty.stopOnUnreadable);
    EXPECT_EQ(empty.subfolders.Limit(), 0);
    EXPECT_EQ(empty.masks.abortAttributes, 0u);

    // Surrounding spaces are accepted (" 2 " reads 2) and negatives are kept, but other trailing
    // text ("2x") or an empty text gives no number at all instead of 0.
    const struct {
        const char* text;
        std::optional<int32_t> number;
    } numbers[] = {{"900", 900},       {" 2 ", 2},          {"0", 0}, {"-3", -3}, {"abc", std::nullopt},
                   {"", std::nullopt}, {"2x", std::nullopt}};
    for (const auto& c : numbers) {
        // Both keys get the same text, so the subfolder and interval parsers are checked against
        // one table and must agree on every entry.
        const Values values{{"MAXSUBDIRS", c.text}, {"INTERVAL", c.text}};
        const JobSettings s = ReadJobSettings(From(values), From(none));
        EXPECT_EQ(s.subfolders.maxFiles, c.number) << "'" << c.text << "'";
        EXPECT_EQ(s.schedule.interval, c.number) << "'" << c.text << "'";
    }

    // TYP "0" alone gives a print job, while INTERVALART "0" and "00" both give minutes.
    // ADDPREFIXTOFNAME is case sensitive ("yes" stays unstated), and STOP_CORRUPTED_IMG turns off
    // only for exactly "NO".
    const struct {
        const char* typ;
        const char* unit;
        const char* addPrefix;
        const char* stop;
        JobKind kind;
        IntervalUnit expectedUnit;
        WhenTargetExists exists;
        bool stopOnUnreadable;
    } cases[] = {
        {"0", "0", "YES", "NO", JobKind::Print, IntervalUnit::Minutes, WhenTargetExists::AddPrefix, false},
        {"1", "1", "NO", "YES", JobKind::Move, IntervalUnit::Hours, WhenTargetExists::Keep, true},
        {"2", "x", "yes", "no", JobKind::Move, IntervalUnit::Hours, WhenTargetExists::Unstated, true},
        {"00", "00", "", "", JobKind::Move, IntervalUnit::Minutes, WhenTargetExists::Unstated, true},
    };
    for (const auto& c : cases) {
        const Values values{{"TYP", c.typ},
                            {"INTERVALART", c.unit},
                            {"ADDPREFIXTOFNAME", c.addPrefix},
                            {"STOP_CORRUPTED_IMG", c.stop}};
        const JobSettings s = ReadJobSettings(From(values), From(none));
        EXPECT_EQ(s.kind, c.kind) << c.typ;
        EXPECT_EQ(s.schedule.unit, c.expectedUnit) << c.unit;
        EXPECT_EQ(s.whenTargetExists, c.exists) << c.addPrefix;
        EXPECT_EQ(s.stopOnUnreadable, c.stopOnUnreadable) << c.stop;
    }
}

TEST(JobSettings, MasksComeFromTheSettingsKeyAndAnEmptyOneIsTold) {
    const Values base{{"ABORT_PR_ATTR", "5"},
                      {"ABORT_PR_STATUS", "x"},
                      {"STOP_PR_STATUS", "4096"},
                      {"STOP_JOB_STATUS", "4294967295"}};
    const Values job{{"ABORT_PR_ATTR", "99"}};
    // ABORT_PR_ATTR is 99 in the job's values and 5 under the settings key; the result of 5 shows
    // that the job's own copy is ignored.
    const JobSettings s = ReadJobSettings(From(job), From(base));
    EXPECT_EQ(s.masks.abortAttributes, 5u);
    // "x" reads 0 here, and STOP_PR_STATUS "4096" reads 4096.
    EXPECT_EQ(s.masks.abortStatus, 0u);
    EXPECT_EQ(s.masks.stopStatus, 4096u);
    const StoredConditionMasks stored = ReadConditionMasks(From(base));
    EXPECT_EQ(stored.abortStatus, 0u);               // a text that is no number reads 0
    EXPECT_EQ(stored.abortJobStatus, std::nullopt);  // an empty one is left to the reader's default
    // A name the map lacks reads as an empty text, so it too stays unset.
    EXPECT_EQ(stored.stopAttributes, std::nullopt);
}

TEST(JobSettings, WrittenSettingsReadBackFromOneWriteThatLeavesTheJobInactive) {
    TempDir dir("quorvex-jobsettings");
    // The store lives in a file in the temporary folder, so each test starts from an empty
    // database.
    TRegistryDatas2 store(identity::kSettingsKey, dir / "registry.db");
    ASSERT_TRUE(store.CreateJob("4"));
    // The job is made active first, so the later reads can tell that the save itself resets the
    // active text.
    ASSERT_TRUE(WriteJobActive(store, "4", true));

    JobSettings print;
    print.name = "Incoming faxes";
    print.kind = JobKind::Print;
    print.created = print.lastChange = "20261212103000";
    // Same field order as RunSchedule: unit, interval, then the daily time, which is empty here.
    print.schedule = {IntervalUnit::Minutes, 5, ""};
    print.maintenance = {true, "01:00:00", "02:30:00"};
    print.sourceDir = "/srv/fax/in";
    print.destDir = "/srv/fax/done";
    print.whenTargetExists = WhenTargetExists::Keep;
    // daily is false here and true in the move save below; maxFiles 500 is the value that the move
    // save must leave alone.
    print.subfolders = {true, false, "%DATE%-%INC_NR%", 500};
    print.logEnabled = true;
    print.logFile = "/var/log/fax.log";
    print.printer = "Office";
    print.reportMode = true;
    print.stopOnUnreadable = false;
    print.errorDir = "/srv/fax/bad";

    std::string activeBeforeWrite;
    std::string nameBeforeWrite;
    // The fourth argument marks the save as a creation. The callback runs inside the save before
    // its transaction, so what it reads is the state before any value is written.
    WriteJobSettings(store, "4", print, true, [&] {
        const JobSettings now = ReadJobSettings(store, "4");
        activeBeforeWrite = now.activeText;
        nameBeforeWrite = now.name;
    });
    // Nothing of the save is seen before its one transaction.
    EXPECT_EQ(activeBeforeWrite, "YES");
    EXPECT_EQ(nameBeforeWrite, "");

    JobSettings back = ReadJobSettings(store, "4");
    // The save leaves "0" even though the job was active with "YES"; WriteJobActive writes "YES"
    // or "NO" instead, as the end of this test shows.
    EXPECT_EQ(back.activeText, "0");
    back.activeText = print.activeText;
    EXPECT_EQ(back.name, print.name);
    EXPECT_EQ(back.kind, print.kind);
    EXPECT_EQ(back.created, print.created);
    EXPECT_EQ(back.schedule.unit, print.schedule.unit);
    EXPECT_EQ(back.schedule.interval, print.schedule.interval);
    EXPECT_EQ(back.maintenance.to, "02:30:00");
    EXPECT_EQ(back.whenTargetExists, WhenTargetExists::Keep);
    EXPECT_EQ(back.subfolders.maxFiles, 500);
    EXPECT_EQ(back.subfolders.format, print.subfolders.format);
    EXPECT_EQ(back.printer, "Office");
    EXPECT_TRUE(back.reportMode);
    EXPECT_FALSE(back.stopOnUnreadable);
    EXPECT_EQ(back.errorDir, "/srv/fax/bad");
    EXPECT_EQ(back.logFile, print.logFile);

    // A move job saved over it keeps what only a print job writes, and a
    // save that is no creation keeps the creation time.
    JobSettings move = back;
    move.kind = JobKind::Move;
    // This creation time must not reach the store, because the save below passes false and the
    // read expects the print save's time.
    move.created = "20991231000000";
    move.subfolders = {true, true, "", std::nullopt};
    move.fileFilter = "*.pdf";
    move.whenTargetExists = WhenTargetExists::AddPrefix;
    WriteJobSettings(store, "4", move, false);
    const JobSettings moved = ReadJobSettings(store, "4");
    EXPECT_EQ(moved.kind, JobKind::Move);
    EXPECT_EQ(moved.created, "20261212103000");
    EXPECT_TRUE(moved.subfolders.daily);
    // The move save passes no maxFiles, yet the 500 from the print save is read back.
    EXPECT_EQ(moved.subfolders.maxFiles, 500);
    EXPECT_EQ(moved.fileFilter, "*.pdf");
    EXPECT_TRUE(moved.AddsPrefix());

    ASSERT_TRUE(WriteJobActive(store, "4", false));
    EXPECT_EQ(ReadJobSettings(store, "4").activeText, "NO");
}

TEST(JobSettings, ASaveIntoAJobDeletedMeanwhileWritesNothingAndIsReportedOnce) {
    TempDir dir("quorvex-jobsettings");
    TRegistryDatas2 store(identity::kSettingsKey, dir / "registry.db");
    ASSERT_TRUE(store.CreateJob("2"));
    std::vector<std::string> reports;
    // The reporter is process-wide and collects the text of each store failure.
    TRegistryDatas2::SetErrorReporter([&](const std::string& text) { reports.push_back(text); });
    JobSettings print;
    print.kind = JobKind::Print;
    print.name = "Gone";
    // Another panel deletes the job during this one's pause.
    WriteJobSettings(store, "2", print, true,
                     [&] { TRegistryDatas2(identity::kSettingsKey, dir / "registry.db").DeleteJob("2"); });
    // Cleared before reports goes out of scope, since the reporter captures it by reference.
    TRegistryDatas2::SetErrorReporter({});
    // Exactly one failure, on ACTIVE, so the save stops at its first failing value instead of
    // reporting each one.
    EXPECT_EQ(reports, std::vector<std::string>{"Failed to set data for 'ACTIVE'"});
    EXPECT_EQ(store.GetFreeJobKeyName(), "0") << "the job is not brought back";
    // NAME reads empty because none of the save's values reached the store.
    EXPECT_EQ(store.ReadJobValue("2", "NAME"), "");
}

TEST(JobSettings, NumberTextsAsTypedAreWrittenInPlaceOfTheirNumbers) {
    TempDir dir("quorvex-jobsettings");
    TRegistryDatas2 store(identity::kSettingsKey, dir / "registry.db");
    ASSERT_TRUE(store.CreateJob("1"));
    // Each text is odd in its own way: a plus sign, a doubled zero, a lower-case flag and leading
    // zeros.
    const Values odd{{"INTERVAL", "+7"}, {"INTERVALART", "00"}, {"CREATESUBDIRS", "yes"}, {"MAXSUBDIRS", "007"}};
    const Values none;
    JobSettings print = ReadJobSettings(From(odd), From(none));
    EXPECT_EQ(print.schedule.interval, 7);
    EXPECT_EQ(print.schedule.unit, IntervalUnit::Minutes);
    // "yes" in lower case does not turn subfolder creation on.
    EXPECT_FALSE(print.subfolders.create);
    EXPECT_EQ(print.subfolders.maxFiles, 7);
    // The texts as read are kept beside the parsed numbers, so a save can write them back
    // unchanged.
    EXPECT_EQ(print.stored.interval, "+7");
    EXPECT_EQ(print.stored.intervalUnit, "00");
    EXPECT_EQ(print.stored.createSubDirs, "yes");
    EXPECT_EQ(print.stored.maxSubDirs, "007");

    print.kind = JobKind::Print;
    // A changed stored text wins over the number 7: it is written as typed and reads back as 5,
    // because spaces are accepted.
    print.stored.interval = "5 ";
    WriteJobSettings(store, "1", print, false);
    // The value is still "007" though the parsed number is 7, because the stored text is what gets
    // written.
    EXPECT_EQ(store.ReadJobValue("1", "MAXSUBDIRS"), "007");
    EXPECT_EQ(ReadJobSettings(store, "1").schedule.interval, 5);

    // Without a text the number is written.
    print.stored = {};
    print.schedule.interval = 12;
    print.subfolders.maxFiles = std::nullopt;
    WriteJobSettings(store, "1", print, false);
    // With stored cleared, the number 12 is written as its decimal text.
    EXPECT_EQ(store.ReadJobValue("1", "INTERVAL"), "12");
    // No number and no text write an empty value.
    EXPECT_EQ(store.ReadJobValue("1", "MAXSUBDIRS"), "");
}

TEST(JobSchedule, NextRunFollowsTheDailyTimeOrTheInterval) {
    // The clock is fixed at 10:00:00 on the cases' day; only the no-reference case and FirstRun
    // depend on it.
    FakeClock clock(At(2026, 12, 12, 10, 0, 0));
    // With no daily time, the interval is added to the reference: 09:50 plus 15 minutes is 10:05,
    // and plus 2 hours is 11:50. With a daily time, the next run is that time on the first day
    // after the reference, and a reference exactly at it moves to the next day. An unreadable time
    // gives midnight of the following day.
    const struct {
        const char* runAt;
        IntervalUnit unit;
        int32_t interval;
        const char* reference;
        const char* expected;
    } cases[] = {
        {"", IntervalUnit::Minutes, 15, "20261212 09:50:00", "20261212 10:05:00"},
        {"", IntervalUnit::Hours, 2, "20261212 09:50:00", "20261212 11:50:00"},
        {"06:00:00", IntervalUnit::Minutes, 15, "20261212 05:00:00", "20261212 06:00:00"},  // before the time
        {"06:00:00", IntervalUnit::Minutes, 15, "20261212 06:00:00", "20261213 06:00:00"},  // at it
        {"06:00:00", IntervalUnit::Minutes, 15, "20261211 07:00:00", "20261212 06:00:00"},  // an earlier day
        {"06:00:00", IntervalUnit::Minutes, 15, "", "20261212 06:00:00"},                   // no reference
        {"ab:cd:ef", IntervalUnit::Minutes, 15, "20261212 05:00:00", "20261213 00:00:00"},
    };
    for (const auto& c : cases) {
        const RunSchedule schedule{c.unit, c.interval, c.runAt};
        EXPECT_EQ(Text(schedule.NextRun(c.reference)), c.expected) << c.runAt << " / " << c.reference;
        // ComputeNextRun takes the unit as 0 for minutes and 1 for hours, and it must agree with
        // NextRun on every case.
        EXPECT_EQ(Text(ComputeNextRun(c.runAt, c.unit == IntervalUnit::Minutes ? 0 : 1, c.interval, c.reference)),
                  c.expected);
    }
    // With no interval and no daily time, the first run is the clock's current time.
    EXPECT_EQ(Text(RunSchedule{IntervalUnit::Minutes, std::nullopt, ""}.FirstRun()), "20261212 10:00:00");
}

TEST(JobCounters, SumFieldByFieldInTheTablesColumnOrder) {
    // Seven fields, one for each counter column.
    JobCounters sum{1, 2, 3, 4, 5, 6, 7};
    sum += JobCounters{10, 20, 30, 40, 50, 60, 70};
    EXPECT_EQ(sum, (JobCounters{11, 22, 33, 44, 55, 66, 77}));
    // Column names in the same order as the counter fields.
    const char* expected[] = {"ITOTALFILES", "ITIFFTOTAL",  "ITIFFPRINTED", "IPAGESPRINTED",
                              "ITIFFMOVED",  "IOTHERTOTAL", "IOTHERMOVED"};
    // The summed fields are 11, 22, up to 77, so each column's expected value grows by 11.
    int64_t value = 11;
    for (size_t i = 0; i < kJobCounterColumns.size(); ++i) {
        EXPECT_STREQ(kJobCounterColumns[i].name, expected[i]);
        // Each column entry holds a pointer to a member, read here with .* from the summed
        // counters.
        EXPECT_EQ(sum.*kJobCounterColumns[i].field, value) << expected[i];
        value += 11;
    }
}
