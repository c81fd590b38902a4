// The main window's job rows: how a job's values become a row, the actions
// that need a selected row, the inspector of the selected job and the reset
// of the running display.

#include <gtest/gtest.h>

#include <QFont>

#include "PanelHarness.h"

namespace {

struct RowCase {
    const char* name;
    std::map<std::string, std::string> values;
    int active;
    bool italic;
    int type;
    const char* printer;
};

TEST(JobRowsTest, AJobsValuesBecomeItsRow) {
    const RowCase cases[] = {
        {"no values", {}, 0, true, 3, ""},
        {"active print job",
         {{"NAME", "Faxes"}, {"TYP", "0"}, {"ACTIVE", "YES"}, {"SELPRINTER", "Fax-Out"},
          {"CREATED", "31.12.2008 23:59"}, {"LASTCHANGE", "01.01.2009 00:00"}},
         1, false, 2, "Fax-Out"},
        {"TYP 1", {{"TYP", "1"}, {"SELPRINTER", "Fax-Out"}}, 0, true, 3, ""},
        {"TYP 2", {{"TYP", "2"}}, 0, true, 3, ""},
        {"ACTIVE 0", {{"TYP", "0"}, {"ACTIVE", "0"}}, 0, true, 2, ""},
        {"ACTIVE yes", {{"ACTIVE", "yes"}}, 0, true, 3, ""},
    };
    PanelHarness harness;
    for (size_t i = 0; i < std::size(cases); ++i) harness.AddJob(std::to_string(i), cases[i].values);
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const JobGridModel& grid = *window.gridModel;
    ASSERT_EQ(grid.rowCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const RowCase& c = cases[i];
        const int r = grid.RowOfJob(QString::number(i));
        ASSERT_GE(r, 0) << c.name;
        const auto value = c.values;
        const auto text = [&](const char* name) { return QString::fromStdString(value.count(name) ? value.at(name) : ""); };
        EXPECT_EQ(grid.Cell(jobcol::kActive, r).value, c.active) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kActive, r).hint, c.active ? "Job is activated to run if you start the service"
                                                               : "Job is deactivated, will not run if you start the service")
            << c.name;
        EXPECT_EQ(grid.index(r, jobcol::kName).data(Qt::FontRole).value<QFont>().italic(), c.italic) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kJobType, r).value, c.type) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kPrinterName, r).text, c.printer) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kName, r).text, text("NAME")) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kCreated, r).text, text("CREATED")) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kLastChange, r).text, text("LASTCHANGE")) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kProgress, r).value, 1) << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kNextRun, r).text, "") << c.name;
        EXPECT_EQ(grid.Cell(jobcol::kRuns, r).text, "") << c.name;
    }
}

TEST(JobRowsTest, SelectionDecidesWhichJobActionsAreEnabled) {
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "On"}, {"ACTIVE", "YES"}});
    harness.AddJob("1", {{"NAME", "Off"}, {"ACTIVE", "NO"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    const auto enabled = [&] {
        return std::vector<bool>{window.mm_ActivateselectedJob1->isEnabled(), window.mp_ActivateselectedJob1->isEnabled(),
                                 window.mm_DeactivateselectedJob1->isEnabled(),
                                 window.mp_DeactivateselectedJob1->isEnabled(), window.mm_EditselectedJob1->isEnabled(),
                                 window.mp_RenameJob1->isEnabled(), window.mm_DeleteJob1->isEnabled(),
                                 window.btnEditJob->isEnabled(), window.btnDeleteJob->isEnabled()};
    };
    const std::vector<bool> none(9, false);
    const std::vector<bool> active{false, false, true, true, true, true, true, true, true};
    const std::vector<bool> inactive{true, true, false, false, true, true, true, true, true};

    EXPECT_EQ(enabled(), none);
    window.grid1->selectRow(window.gridModel->RowOfJob("0"));
    EXPECT_EQ(enabled(), active);
    window.grid1->selectRow(window.gridModel->RowOfJob("1"));
    EXPECT_EQ(enabled(), inactive);
    window.grid1->clearSelection();
    window.UpdateSelectionActions();
    EXPECT_EQ(enabled(), none);
    for (QAction* add : {window.mm_AddnewPrintJob1, window.mp_AddnewMoveJob1}) EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(window.btnAddNewPrintJob->isEnabled());
}

TEST(JobRowsTest, SelectingARowShowsItsJobInTheInspectorEvenAfterSorting) {
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "Bravo"}, {"TYP", "0"}, {"IMGDIR", "/in/b"}, {"SELPRINTER", "Removed"}});
    harness.AddJob("1", {{"NAME", "Alpha"}, {"TYP", "1"}, {"IMGDIR", "/in/a"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.NxPageControl1->setCurrentIndex(0);
    window.grid1->sortByColumn(jobcol::kName, Qt::AscendingOrder);
    window.grid1->selectRow(0);
    EXPECT_EQ(window.nispData.Item("nxSrcDir").value, "/in/a");
    EXPECT_FALSE(window.nispData.Section("nxPrintersSection").visible);
    EXPECT_EQ(window.NxPageControl1->currentIndex(), 1);

    window.grid1->selectRow(1);
    EXPECT_EQ(window.nispData.Item("nxSrcDir").value, "/in/b");
    EXPECT_TRUE(window.nispData.Section("nxPrintersSection").visible);
    EXPECT_EQ(window.nispData.Item("nxPrinterName").value, "Removed");
    EXPECT_EQ(window.nispData.Item("nxPrinterShare").value, "");
}

TEST(JobRowsTest, ResetRunningDisplayActsOnceWhileTheAnimationRuns) {
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "A"}});
    harness.AddJob("1", {{"NAME", "B"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    JobGridModel& grid = *window.gridModel;
    const auto setRunning = [&] {
        for (int r = 0; r < grid.rowCount(); ++r) {
            grid.SetText(jobcol::kRuns, r, runcode::kRunning);
            grid.SetValue(jobcol::kProgress, r, 40);
            grid.SetText(jobcol::kNextRun, r, "20090101 10:00:00");
        }
    };
    setRunning();
    window.ResetRunningDisplay();  // the animation is off: nothing happens
    EXPECT_EQ(grid.Cell(jobcol::kRuns, 0).text, runcode::kRunning);

    window.TimerJobRunning->start();
    window.ResetRunningDisplay();
    EXPECT_FALSE(window.TimerJobRunning->isActive());
    for (int r = 0; r < grid.rowCount(); ++r) {
        EXPECT_EQ(grid.Cell(jobcol::kRuns, r).text, runcode::kIdle);
        EXPECT_EQ(grid.Cell(jobcol::kProgress, r).value, 1);
        EXPECT_EQ(grid.Cell(jobcol::kNextRun, r).text, "");
    }
}

}  // namespace
