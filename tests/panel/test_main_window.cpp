// The main window against a real hive and a real dest.ABS in a temporary
// start folder: start-up, placement, tear-down and failures.

#include <gtest/gtest.h>

#include "PanelHarness.h"

namespace {

TEST(MainWindowTest, StartUpWritesPathVersionAndTheEmptyDefaultMasks) {
    PanelHarness harness;
    harness.SetRoot("ABORT_PR_STATUS", "abc");  // not a number, but not empty: kept
    harness.SetRoot("STOP_JOB_STATUS", "7");
    harness.MakeWindow();

    EXPECT_EQ(harness.Root("FRONTEND_PATH"), harness.folder.Path());
    EXPECT_EQ(harness.Root("QORTF_VERS"), "1.0.3.2");
    const std::pair<const char*, const char*> masks[] = {
        {"ABORT_PR_ATTR", "0"},   {"ABORT_PR_STATUS", "abc"},   {"ABORT_JOB_STATUS", "1090"},
        {"STOP_PR_ATTR", "1024"}, {"STOP_PR_STATUS", "5509202"}, {"STOP_JOB_STATUS", "7"},
    };
    for (const auto& [name, value] : masks) EXPECT_EQ(harness.Root(name), value) << name;
    EXPECT_TRUE(harness.fakes.questions.asked.empty());
}

}  // namespace
