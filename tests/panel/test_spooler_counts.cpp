// The spooler count of each print job's printer in the job grid, over the
// queues of a private cupsd.

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QTimer>

#include "GridReading.h"
#include "PanelHarness.h"
#include "cupsd_fixture.h"
#include "models/JobGridColumns.h"
#include "window/ServiceArea.h"

namespace {

TEST(SpoolerCountsTest, EachPrintJobShowsItsQueueAndMoveJobsShowNothing) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("counted_q", "raw");
    cupsd->AddQueue("idle_q", "raw");
    testsupport::WriteFile(cupsd->Base() + "/page.txt", "page\n");
    // The -H hold option keeps the three jobs queued, so counted_q stays at three while idle_q
    // stays empty.
    for (int i = 0; i < 3; ++i) {
        cupsd->Client({"lp", "-d", "counted_q", "-H", "hold", cupsd->Base() + "/page.txt"});
    }

    PanelHarness harness;
    // Rows 0 to 2 are TYP 0 print jobs over a busy, an empty and an unknown queue; row 3 is TYP 1
    // on the busy queue, and its spooler cell stays empty.
    harness.AddJob("0", {{"NAME", "Busy"}, {"TYP", "0"}, {"SELPRINTER", "counted_q"}});
    harness.AddJob("1", {{"NAME", "Idle"}, {"TYP", "0"}, {"SELPRINTER", "idle_q"}});
    harness.AddJob("2", {{"NAME", "Gone"}, {"TYP", "0"}, {"SELPRINTER", "no_such_q"}});
    harness.AddJob("3", {{"NAME", "Mover"}, {"TYP", "1"}, {"SELPRINTER", "counted_q"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    // With the status timer stopped, TickAndWait is the only refresh, so the counts checked come
    // from that single tick.
    window.StatusTimer()->stop();
    ASSERT_TRUE(TickAndWait(window));

    // The cell shows a short text and the hint gives the longer one; a zero count shows the same
    // words in both.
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
        // Rows are looked up by job key rather than assumed from the order in which jobs were
        // added.
        const int row = window.GridModel()->RowOfJob(e.key);
        EXPECT_EQ(ShownText(*window.GridModel(), jobcol::kSpooler, row), e.text) << e.key;
        EXPECT_EQ(ShownHint(*window.GridModel(), jobcol::kSpooler, row), e.hint) << e.key;
    }
}

// Asking for a long queue's length takes cupsd a while: the window goes on
// handling its events meanwhile.
TEST(SpoolerCountsTest, ALongQueueIsCountedWhileTheWindowGoesOnAnswering) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("long_q", "raw");
    const std::string page = cupsd->Base() + "/long-page.txt";
    testsupport::WriteFile(page, "page\n");
    // 400 held jobs make the count query slow enough that the posted event can run while the query
    // is still out.
    constexpr int kJobs = 400;
    cups_option_t* options = nullptr;
    // Holding every job indefinitely keeps the queue length fixed at kJobs for the count.
    const int optionCount = cupsAddOption("job-hold-until", "indefinite", 0, &options);
    // cupsPrintFile returns the new job id, or 0 on failure, so every submission is checked.
    for (int i = 0; i < kJobs; ++i) ASSERT_GT(cupsPrintFile("long_q", page.c_str(), "held", optionCount, options), 0);
    cupsFreeOptions(optionCount, options);

    PanelHarness harness;
    for (int i = 0; i < 4; ++i) {
        harness.AddJob(std::to_string(i),
                       {{"NAME", "Long " + std::to_string(i)}, {"TYP", "0"}, {"SELPRINTER", "long_q"}});
    }
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.StatusTimer()->stop();
    ServicePanel& panel = ServiceArea::Of(window)->panel;
    // Calling the slot directly starts one query; StateQueryRunning must be true right after the
    // call, so the count runs outside it.
    panel.TimerServiceStatusTimer();
    ASSERT_TRUE(panel.StateQueryRunning());
    EXPECT_TRUE(PostedEventRunsWhileTheQueryIsOut(window)) << "the posted event waited for cupsd";
    ASSERT_TRUE(Eventually([&] { return !panel.StateQueryRunning(); }, std::chrono::seconds(120)));
    const QString expected = QString::number(kJobs) + " waiting";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ShownText(*window.GridModel(), jobcol::kSpooler, window.GridModel()->RowOfJob(QString::number(i))),
                  expected);
    }
    // Job id -1 with purge 1 cancels and removes every job on long_q.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, "long_q", -1, 1);
}

}  // namespace
