// The job grid model without any widget: its contract as an item model,
// the date order, the run-state colours and the row lookup by job key.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFont>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <array>
#include <map>
#include <vector>

#include "QtPrinters.h"
#include "JobSettings.h"
#include "models/JobGridModel.h"
#include "models/JobRows.h"

namespace {

// Rows given as (job key, created date); returns the keys in row order.
QStringList KeysInOrder(const JobGridModel& model) {
    QStringList keys;
    // Reads keys through JobAt row by row, so the list shows the order after any sort.
    for (int r = 0; r < model.rowCount(); ++r) keys << model.JobAt(r).key;
    return keys;
}

// Appends a row with only key and created date set and returns the row index AppendJob reports.
int AddRow(JobGridModel& model, const QString& key, const QString& created = {}) {
    JobRow job;
    job.key = key;
    job.created = created;
    return model.AppendJob(job);
}

TEST(JobGridModelTest, StaysAConsistentItemModelThroughAppendSortRemoveAndClear) {
    JobGridModel model;
    // In Fatal mode QAbstractItemModelTester checks the model after each change signal and aborts
    // at the first broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    AddRow(model, "0", "01.01.2009 00:00");
    AddRow(model, "1", "31.12.2008 23:59");
    AddRow(model, "2", "");
    model.SetSourceCount("1", 4);
    model.SetRunState("0", RunState::Warning);
    model.ShowSwitched("2", true, "05.03.2026 07:10:00");
    model.SetStateHint("2", "a hint");
    model.sort(jobcol::kCreated, Qt::AscendingOrder);
    model.sort(jobcol::kSourceFiles, Qt::DescendingOrder);
    // Removes whichever job the two sorts left at row 1.
    model.RemoveJob(model.JobAt(1).key);
    model.RemoveJob("7");  // no such job: ignored
    model.SetNextRun("7", "05.03.2026 07:10:00");
    EXPECT_EQ(model.rowCount(), 2);
    model.ClearRows();
    EXPECT_EQ(model.rowCount(), 0);
    // The column count stays 11 with no rows.
    EXPECT_EQ(model.columnCount(), 11);
}

TEST(JobGridModelTest, ChangeDatesCompareByDateAndTimeOnlyWhenBothHaveTheFullForm) {
    struct Case {
        const char* first;
        const char* second;
        std::optional<int> expected;
    };
    // CompareChangeDates orders dd.mm.yyyy hh:mm strings by year, month, day, hour, then minute,
    // giving -1, 0 or 1; an empty string, unpadded fields or a seconds part give nullopt.
    const Case cases[] = {
        {"31.12.2008 23:59", "01.01.2009 00:00", -1},  // across a year end
        {"01.01.2009 00:00", "31.12.2008 23:59", 1},
        {"02.01.2009 10:00", "01.02.2009 09:00", -1},  // month before day
        {"01.01.2009 09:59", "01.01.2009 10:00", -1},  // hour before minute
        {"15.06.2010 12:30", "15.06.2010 12:30", 0},
        {"", "01.01.2009 00:00", std::nullopt},
        {"1.1.2009 0:00", "01.01.2009 00:00", std::nullopt},
        {"01.01.2009 00:00:00", "01.01.2009 00:00", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobGridModel::CompareChangeDates(c.first, c.second), c.expected) << c.first << " vs " << c.second;
    }
}

TEST(JobGridModelTest, SortingTheDateColumnsOrdersByDateAndKeepsPersistentIndexes) {
    JobGridModel model;
    AddRow(model, "a", "01.01.2009 00:00");
    AddRow(model, "b", "31.12.2008 23:59");
    AddRow(model, "c", "15.03.2008 08:00");
    AddRow(model, "d", "");  // no date: ordered as plain text, before the dates
    // A persistent index on job b at row 1 must follow that job through both sorts.
    const QPersistentModelIndex followB(model.index(1, jobcol::kName));

    model.sort(jobcol::kCreated, Qt::AscendingOrder);
    // Ascending: d without a date first, then 15.03.2008, 31.12.2008 and 01.01.2009; descending
    // reverses all four, putting d last.
    EXPECT_EQ(KeysInOrder(model), (QStringList{"d", "c", "b", "a"}));
    EXPECT_EQ(model.JobAt(followB.row()).key, "b");

    model.sort(jobcol::kCreated, Qt::DescendingOrder);
    EXPECT_EQ(KeysInOrder(model), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(model.JobAt(followB.row()).key, "b");
    EXPECT_EQ(model.RowOfJob("c"), 2);
}

TEST(JobGridModelTest, NumericColumnsSortByValueNotByText) {
    JobGridModel model;
    // As text the counts would sort "10", "100", "9"; by value they give 9, 10, 100, that is y, x,
    // z.
    for (const auto& [key, count] : {std::pair{"x", 10}, {"y", 9}, {"z", 100}}) {
        AddRow(model, key);
        model.SetSourceCount(key, count);
    }
    model.sort(jobcol::kSourceFiles, Qt::AscendingOrder);
    EXPECT_EQ(KeysInOrder(model), (QStringList{"y", "x", "z"}));
    EXPECT_EQ(model.index(0, jobcol::kSourceFiles).data().toString(), "9 files");
}

TEST(JobGridModelTest, RunStateColoursTheTextColumnsOfItsRow) {
    struct Case {
        const char* runs;
        RunState state;
        QColor color;  // invalid: the window's text colour
        bool bold;
    };
    const Case cases[] = {
        {"running", RunState::Running, QColor(), true},
        {"fatal error", RunState::FatalError, QColor(0xFF, 0x00, 0x00), true},
        {"warning", RunState::Warning, QColor(0x80, 0x80, 0x80), true},
        {"idle", RunState::Idle, QColor(), false},
    };
    JobGridModel model;
    const int r = AddRow(model, "7");
    model.SetName("7", "Faxes");
    model.ShowActivation("7", true);  // no italic in the way
    for (const Case& c : cases) {
        model.SetRunState("7", c.state);
        for (int column = 0; column < jobcol::kCount; ++column) {
            const QModelIndex index = model.index(r, column);
            // Columns 0, 1, 2 and 4 never take the run state's colour or bold; the others do. An
            // invalid expected colour means no ForegroundRole value at all, so Running makes text
            // bold in the default colour and Idle changes nothing.
            const bool coloured = column != 0 && column != 1 && column != 2 && column != 4;
            const QVariant foreground = index.data(Qt::ForegroundRole);
            const QFont font = index.data(Qt::FontRole).value<QFont>();
            if (coloured && c.color.isValid()) {
                EXPECT_EQ(foreground.value<QColor>(), c.color) << "runs " << c.runs << " column " << column;
            } else {
                EXPECT_FALSE(foreground.isValid()) << "runs " << c.runs << " column " << column;
            }
            EXPECT_EQ(font.bold(), coloured && c.bold) << "runs " << c.runs << " column " << column;
        }
    }
}

TEST(JobGridModelTest, RowsAreFoundByTheirExactJobKey) {
    JobGridModel model;
    AddRow(model, "1");
    AddRow(model, "10");
    AddRow(model, "2");
    EXPECT_EQ(model.RowOfJob("10"), 1);
    EXPECT_EQ(model.RowOfJob("2"), 2);
    // Lookup compares whole keys: "01" is not "1", and the empty key matches nothing.
    EXPECT_EQ(model.RowOfJob("01"), -1);
    EXPECT_EQ(model.RowOfJob(""), -1);
    model.RemoveJob("1");
    // After "1" is removed, "10" is found at row 0, so lookups follow the shifted rows.
    EXPECT_EQ(model.RowOfJob("10"), 0);
    EXPECT_EQ(model.RowOfJob("1"), -1);
}

// The start button's question: only the "Active" image counts, whatever the
// row's other cells or its run state say.
TEST(JobGridModelTest, CountsTheRowsThatShowAnActiveJob) {
    JobGridModel model;
    EXPECT_EQ(model.ActiveJobCount(), 0);
    AddRow(model, "1");
    AddRow(model, "2");
    AddRow(model, "3");
    model.ShowActivation("1", true);
    model.ShowActivation("2", false);
    model.ShowActivation("3", true);
    model.SetRunState("3", RunState::FatalError);
    // Job 3's FatalError state does not stop it counting; only the ShowActivation calls decide the
    // 2.
    EXPECT_EQ(model.ActiveJobCount(), 2);
    model.RemoveJob("1");
    EXPECT_EQ(model.ActiveJobCount(), 1);
    model.ShowActivationAsPolled("3", false);  // a failed run switched it off
    EXPECT_EQ(model.ActiveJobCount(), 0);
}

TEST(JobGridModelTest, AJobsValuesBecomeItsRow) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        int active;
        bool italic;
        int type;
        const char* printer;
    };
    // From the cases: only ACTIVE exactly "YES" makes the job active, "yes" and "0" do not; an
    // inactive job's name is italic; TYP "0" gives job type 2 and anything else 3; the printer
    // name shows only for TYP "0".
    const Case cases[] = {
        {"no values", {}, 0, true, 3, ""},
        {"active print job",
         {{"NAME", "Faxes"},
          {"TYP", "0"},
          {"ACTIVE", "YES"},
          {"SELPRINTER", "Fax-Out"},
          {"CREATED", "31.12.2008 23:59"},
          {"LASTCHANGE", "01.01.2009 00:00"}},
         1,
         false,
         2,
         "Fax-Out"},
        {"TYP 1", {{"TYP", "1"}, {"SELPRINTER", "Fax-Out"}}, 0, true, 3, ""},
        {"TYP 2", {{"TYP", "2"}}, 0, true, 3, ""},
        {"ACTIVE 0", {{"TYP", "0"}, {"ACTIVE", "0"}}, 0, true, 2, ""},
        {"ACTIVE yes", {{"ACTIVE", "yes"}}, 0, true, 3, ""},
    };
    JobGridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const Case& c : cases) {
        const auto job = [&](const std::string& name) {
            const auto it = c.values.find(name);
            return it == c.values.end() ? std::string() : it->second;
        };
        // The second lambda returns an empty string for any name it is given, so the case's map
        // supplies every value.
        const JobSettings settings = ReadJobSettings(job, [](const std::string&) { return std::string(); });
        // Removing key 12 before each append keeps a single row; the first pass has none to
        // remove.
        grid.RemoveJob("12");
        const int r = grid.AppendJob(jobrows::RowFromSettings("12", settings));
        const auto shown = [&](int column, int role = Qt::DisplayRole) { return grid.index(r, column).data(role); };
        EXPECT_EQ(shown(jobcol::kActive, JobGridModel::CellValueRole).toInt(), c.active) << c.name;
        EXPECT_EQ(shown(jobcol::kActive, Qt::ToolTipRole).toString(),
                  c.active ? jobrows::kActiveHint : jobrows::kInactiveHint)
            << c.name;
        EXPECT_EQ(shown(jobcol::kName, Qt::FontRole).value<QFont>().italic(), c.italic) << c.name;
        EXPECT_EQ(shown(jobcol::kJobType, JobGridModel::CellValueRole).toInt(), c.type) << c.name;
        EXPECT_EQ(shown(jobcol::kPrinterName).toString(), c.printer) << c.name;
        EXPECT_EQ(shown(jobcol::kName).toString().toStdString(), job("NAME")) << c.name;
        EXPECT_EQ(shown(jobcol::kCreated).toString().toStdString(), job("CREATED")) << c.name;
        EXPECT_EQ(shown(jobcol::kLastChange).toString().toStdString(), job("LASTCHANGE")) << c.name;
        EXPECT_EQ(grid.JobAt(r).key, "12") << c.name;
        // Whatever the settings, a new row starts with progress value 1, no next-run text and the
        // Idle run state.
        EXPECT_EQ(shown(jobcol::kProgress, JobGridModel::CellValueRole).toInt(), 1) << c.name;
        EXPECT_EQ(shown(jobcol::kNextRun).toString(), "") << c.name;
        EXPECT_EQ(grid.JobAt(r).runState, RunState::Idle) << c.name;
    }
}

// Every change finds its row by key, also after a sort moved it, and the
// cells derive from the row: the poll's hint covers the Active, Name,
// progress and next-run cells; switching the job from the panel gives each
// its own hint again; the counts show their texts and hints once known.
TEST(JobGridModelTest, ChangesFindTheirJobAfterASortAndTheCellsShowWhatTheRowHolds) {
    JobGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char* key : {"0", "1", "2"}) {
        AddRow(model, key);
        model.SetName(key, QString("Job ") + key);
    }
    // Descending by name puts the rows in the reverse of insertion order, so the checks below hold
    // only because cell looks each row up by key.
    model.sort(jobcol::kName, Qt::DescendingOrder);
    ASSERT_EQ(KeysInOrder(model), (QStringList{"2", "1", "0"}));
    const auto cell = [&](const char* key, int column, int role) {
        return model.index(model.RowOfJob(key), column).data(role);
    };
    const auto shown = [&](const char* key, int column, int role) { return cell(key, column, role).toString(); };
    const int hinted[] = {jobcol::kActive, jobcol::kName, jobcol::kProgress, jobcol::kNextRun};

    // Before any count the tooltip is empty though the text already reads "0 files".
    EXPECT_EQ(shown("0", jobcol::kSourceFiles, Qt::ToolTipRole), "") << "not counted yet";
    EXPECT_EQ(shown("0", jobcol::kSourceFiles, Qt::DisplayRole), "0 files");
    model.SetSourceCount("0", 7);
    EXPECT_EQ(shown("0", jobcol::kSourceFiles, Qt::DisplayRole), "7 files");
    EXPECT_EQ(shown("0", jobcol::kSourceFiles, Qt::ToolTipRole), "Found 7 files");
    EXPECT_EQ(shown("2", jobcol::kSourceFiles, Qt::DisplayRole), "0 files");

    model.SetStateHint("1", "Warning!");
    // The state hint covers the four hinted columns but not the spooler cell, and stays on its own
    // job's row.
    for (int column : hinted) EXPECT_EQ(shown("1", column, Qt::ToolTipRole), "Warning!") << column;
    EXPECT_EQ(shown("1", jobcol::kSpooler, Qt::ToolTipRole), "");
    EXPECT_EQ(shown("0", jobcol::kName, Qt::ToolTipRole), "") << "another job's hint";

    model.SetRunState("1", RunState::Warning);
    model.SetProgress("1", 0);
    // Switching off from the panel replaces the state hint with each cell's own: the inactive
    // hint, the job's name, no progress hint; it also sets progress back to kIdleProgress although
    // SetProgress gave 0.
    model.ShowSwitched("1", false, "");
    EXPECT_EQ(shown("1", jobcol::kActive, Qt::ToolTipRole), jobrows::kInactiveHint);
    EXPECT_EQ(shown("1", jobcol::kName, Qt::ToolTipRole), "Job 1");
    EXPECT_EQ(shown("1", jobcol::kProgress, Qt::ToolTipRole), "");
    EXPECT_EQ(cell("1", jobcol::kProgress, JobGridModel::CellValueRole).toInt(), kIdleProgress);
    EXPECT_EQ(model.JobAt(model.RowOfJob("1")).runState, RunState::Warning) << "switching off keeps the run state";
    // Switching on shows the given time in the next-run cell.
    model.ShowSwitched("1", true, "05.03.2026 07:10:00");
    EXPECT_EQ(shown("1", jobcol::kActive, Qt::ToolTipRole), jobrows::kActiveHint);
    EXPECT_EQ(shown("1", jobcol::kNextRun, Qt::DisplayRole), "05.03.2026 07:10:00");
    EXPECT_EQ(model.JobAt(model.RowOfJob("1")).runState, RunState::Idle) << "switching on clears it";

    struct Spooled {
        std::optional<int> queued;
        const char* text;
        const char* hint;
    };
    // Three counts: 3 gives "3 waiting" with a longer hint, 0 gives "no files" for both, and
    // nullopt empties text and hint.
    for (const Spooled& c : {Spooled{3, "3 waiting", "3 waiting for print"}, Spooled{0, "no files", "no files"},
                             Spooled{std::nullopt, "", ""}}) {
        model.SetSpooled("2", c.queued);
        EXPECT_EQ(shown("2", jobcol::kSpooler, Qt::DisplayRole), c.text);
        EXPECT_EQ(shown("2", jobcol::kSpooler, Qt::ToolTipRole), c.hint);
    }
    EXPECT_EQ(KeysInOrder(model), (QStringList{"2", "1", "0"})) << "changes move no row";
}

// The view repaints what a change reports: one cell for most changes, the
// whole row for the run state (it colours the row), nothing when nothing
// changed and for a job without a row.
TEST(JobGridModelTest, AChangeReportsTheCellsItChangedAndNothingElse) {
    JobGridModel model;
    AddRow(model, "a");
    AddRow(model, "b");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Turns each dataChanged signal since the last call into row, first and last column, checks it
    // spans one row, then clears the spy.
    const auto reported = [&] {
        std::vector<std::array<int, 3>> cells;  // row, first column, last column
        for (const QList<QVariant>& signal : changed) {
            const auto from = signal[0].value<QModelIndex>();
            const auto to = signal[1].value<QModelIndex>();
            EXPECT_EQ(from.row(), to.row());
            cells.push_back({from.row(), from.column(), to.column()});
        }
        changed.clear();
        return cells;
    };
    model.SetNextRun("b", "05.03.2026 07:10:00");
    // Setting the same time twice emits once: a change that changes nothing reports nothing.
    model.SetNextRun("b", "05.03.2026 07:10:00");
    EXPECT_EQ(reported(), (std::vector<std::array<int, 3>>{{1, jobcol::kNextRun, jobcol::kNextRun}}));
    model.SetRunState("a", RunState::Running);
    model.SetRunState("a", RunState::Running);
    // The run state reports one span from column 0 to kCount-1 of row a.
    EXPECT_EQ(reported(), (std::vector<std::array<int, 3>>{{0, 0, jobcol::kCount - 1}}));
    // Changes for key zz, which has no row, emit no signal.
    model.SetProgress("zz", 40);
    model.SetSourceCount("zz", 3);
    EXPECT_TRUE(reported().empty());
}

}  // namespace
