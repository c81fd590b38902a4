// The spooler count of each print job's printer in the job grid, over the
// queues of a private cupsd.

#include <gtest/gtest.h>

#include "JobGridColumns.h"
#include "PanelHarness.h"
#include "ServiceArea.h"
#include "cupsd_fixture.h"

namespace {

TEST(SpoolerCountsTest, EachPrintJobShowsItsQueueAndMoveJobsShowNothing) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("counted_q", "raw");
    cupsd->AddQueue("idle_q", "raw");
    testsupport::WriteFile(cupsd->Base() + "/page.txt", "page\n");
    for (int i = 0; i < 3; ++i) {
        cupsd->Client({"lp", "-d", "counted_q", "-H", "hold", cupsd->Base() + "/page.txt"});
    }

    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "Busy"}, {"TYP", "0"}, {"SELPRINTER", "counted_q"}});
    harness.AddJob("1", {{"NAME", "Idle"}, {"TYP", "0"}, {"SELPRINTER", "idle_q"}});
    harness.AddJob("2", {{"NAME", "Gone"}, {"TYP", "0"}, {"SELPRINTER", "no_such_q"}});
    harness.AddJob("3", {{"NAME", "Mover"}, {"TYP", "1"}, {"SELPRINTER", "counted_q"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.TimerServiceStatus->stop();
    ServiceArea::Of(window)->panel.TimerServiceStatusTimer();

    const struct {
        const char* key;
        const char* text;
        const char* hint;
    } expected[] = {
        {"0", "3 waiting", "3 waiting for print"},
        {"1", "no files", "no files"},
        {"2", "no files", "no files"},  // a printer that cannot be opened counts nothing
        {"3", "", ""},
    };
    for (const auto& e : expected) {
        const GridCell& cell = window.gridModel->Cell(jobcol::kSpooler, window.gridModel->RowOfJob(e.key));
        EXPECT_EQ(cell.text, e.text) << e.key;
        EXPECT_EQ(cell.hint, e.hint) << e.key;
    }
}

}  // namespace
