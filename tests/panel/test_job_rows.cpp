// The main window's job rows: the jobs listed at start-up, the actions
// that need a selected row, the inspector of the selected job and the reset
// of the running display.

#include <gtest/gtest.h>

#include "GridReading.h"
#include "PanelHarness.h"
#include "QtPrinters.h"
#include "models/JobInspector.h"

namespace {

// Three jobs are added, key "7" with no values at all; the grid must still list every key, and
// CountThreads() must report a count of three, one per job.
TEST(JobRowsTest, StartUpListsEveryJobOfTheHiveWithItsOwnCountingThread) {
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "Faxes"}, {"TYP", "0"}, {"ACTIVE", "YES"}, {"SELPRINTER", "Fax-Out"}});
    harness.AddJob("1", {{"NAME", "Archive"}, {"TYP", "1"}});
    // A key without any values still gets a row, so its cells are read from whatever defaults the
    // grid uses for missing entries.
    harness.AddJob("7", {});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const JobGridModel& grid = *window.GridModel();
    ASSERT_EQ(grid.rowCount(), 3);
    // Rows are looked up by key rather than by position, because the test does not depend on the
    // order in which the grid lists the jobs.
    for (const char* key : {"0", "1", "7"}) EXPECT_GE(grid.RowOfJob(key), 0) << key;
    const int faxes = grid.RowOfJob("0");
    EXPECT_EQ(ShownText(grid, jobcol::kName, faxes), "Faxes");
    EXPECT_EQ(ShownValue(grid, jobcol::kActive, faxes), jobimage::kActive);
    EXPECT_EQ(ShownText(grid, jobcol::kPrinterName, faxes), "Fax-Out");
    // TYP "1" on job "1" must show the move-job image in the job-type column, while job "0" with
    // TYP "0" is checked for name, active image and printer.
    EXPECT_EQ(ShownValue(grid, jobcol::kJobType, grid.RowOfJob("1")), jobimage::kMoveJob);
    EXPECT_EQ(window.CountThreads()->Count(), 3);
}

TEST(JobRowsTest, SelectionDecidesWhichJobActionsAreEnabled) {
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "On"}, {"ACTIVE", "YES"}});
    harness.AddJob("1", {{"NAME", "Off"}, {"ACTIVE", "NO"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    // The nine flags are read in a fixed order: activate (main menu, popup), deactivate (main
    // menu, popup), edit, rename, delete, then the edit and delete buttons; the expected vectors
    // below use the same order.
    const auto enabled = [&] {
        return std::vector<bool>{window.Menus().mm_ActivateselectedJob1->isEnabled(),
                                 window.Menus().mp_ActivateselectedJob1->isEnabled(),
                                 window.Menus().mm_DeactivateselectedJob1->isEnabled(),
                                 window.Menus().mp_DeactivateselectedJob1->isEnabled(),
                                 window.Menus().mm_EditselectedJob1->isEnabled(),
                                 window.Menus().mp_RenameJob1->isEnabled(),
                                 window.Menus().mm_DeleteJob1->isEnabled(),
                                 window.JobButtonRow().EditButton()->isEnabled(),
                                 window.JobButtonRow().DeleteButton()->isEnabled()};
    };
    // With no row selected, every one of the nine selection actions must be off.
    const std::vector<bool> none(9, false);
    // Delete also needs a stopped service; no state is known yet.
    const std::vector<bool> active{false, false, true, true, true, true, false, true, false};
    // Job "1" is inactive, so the activate and deactivate entries are swapped compared with the
    // active case; everything else is the same.
    const std::vector<bool> inactive{true, true, false, false, true, true, false, true, false};

    EXPECT_EQ(enabled(), none);
    window.JobGrid()->selectRow(window.GridModel()->RowOfJob("0"));
    EXPECT_EQ(enabled(), active);
    window.JobGrid()->selectRow(window.GridModel()->RowOfJob("1"));
    EXPECT_EQ(enabled(), inactive);
    // After clearing the selection the test calls UpdateSelectionActions itself, then expects all
    // nine flags off again.
    window.JobGrid()->clearSelection();
    window.UpdateSelectionActions();
    EXPECT_EQ(enabled(), none);
    // Adding a job needs no selection, so these entries stay enabled while nothing is selected.
    for (QAction* add : {window.Menus().mm_AddnewPrintJob1, window.Menus().mp_AddnewMoveJob1})
        EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(window.JobButtonRow().AddPrintJobButton()->isEnabled());
}

TEST(JobRowsTest, SelectingARowShowsItsJobInTheInspectorEvenAfterSorting) {
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "Bravo"}, {"TYP", "0"}, {"IMGDIR", "/in/b"}, {"SELPRINTER", "Removed"}});
    harness.AddJob("1", {{"NAME", "Alpha"}, {"TYP", "1"}, {"IMGDIR", "/in/a"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.InspectorPages()->setCurrentIndex(0);
    // Sorting by name puts "Alpha" (key "1") first, so view row 0 must show /in/a; the inspector
    // has to map the sorted view row back to its job.
    window.JobGrid()->sortByColumn(jobcol::kName, Qt::AscendingOrder);
    window.JobGrid()->selectRow(0);
    EXPECT_EQ(window.JobInspectorData().Item("nxSrcDir").value, "/in/a");
    // Alpha is a move job (TYP "1"), so its printers section is hidden, while Bravo (TYP "0")
    // shows it.
    EXPECT_FALSE(window.JobInspectorData().Section("nxPrintersSection").visible);
    // The page was set to 0 beforehand, so this shows that selecting a row turns the inspector to
    // page 1.
    EXPECT_EQ(window.InspectorPages()->currentIndex(), 1);

    window.JobGrid()->selectRow(1);
    EXPECT_EQ(window.JobInspectorData().Item("nxSrcDir").value, "/in/b");
    EXPECT_TRUE(window.JobInspectorData().Section("nxPrintersSection").visible);
    EXPECT_EQ(window.JobInspectorData().Item("nxPrinterName").value, "Removed");
    // The details once the spooler has answered (it lists no such printer),
    // or said that it gave none where no CUPS runs.
    const auto share = [&] { return window.JobInspectorData().Item("nxPrinterShare").value; };
    // The share value arrives later, so Eventually polls until it is either empty or the no-answer
    // text.
    EXPECT_TRUE(Eventually([&] { return share().isEmpty() || share() == jobinspector::kNoSchedulerAnswer; }));
}

TEST(JobRowsTest, ResetRunningDisplayActsOnceWhileTheAnimationRuns) {
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "A"}});
    harness.AddJob("1", {{"NAME", "B"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    JobGridModel& grid = *window.GridModel();
    // Each row is set to running, with progress 40 and a next-run text, so the reset has something
    // to clear.
    const auto setRunning = [&] {
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QString key = grid.JobAt(r).key;
            grid.SetRunState(key, RunState::Running);
            grid.SetProgress(key, 40);
            grid.SetNextRun(key, "20090101 10:00:00");
        }
    };
    setRunning();
    window.ResetRunningDisplay();  // the animation is off: nothing happens
    EXPECT_EQ(grid.JobAt(0).runState, RunState::Running);

    // Once the running timer is active, the reset stops it, sets every row to idle with progress
    // 1, and empties the next-run cell.
    window.JobRunningTimer()->start();
    window.ResetRunningDisplay();
    EXPECT_FALSE(window.JobRunningTimer()->isActive());
    for (int r = 0; r < grid.rowCount(); ++r) {
        EXPECT_EQ(grid.JobAt(r).runState, RunState::Idle);
        EXPECT_EQ(ShownValue(grid, jobcol::kProgress, r), 1);
        EXPECT_EQ(ShownText(grid, jobcol::kNextRun, r), "");
    }
}

}  // namespace
