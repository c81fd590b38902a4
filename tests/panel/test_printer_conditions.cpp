// The printer-conditions dialog and its command: masks as boxes, boxes as
// masks, and the agreement of each condition with the CUPS states that set
// its bits.

#include "DialogFixture.h"
#include "StatusBits.h"
#include "dialogs/PrinterConditionsWnd.h"

namespace pc = printerconditions;

namespace {

constexpr const char* kMaskNames[] = {"ABORT_PR_ATTR", "ABORT_PR_STATUS", "ABORT_JOB_STATUS",
                                      "STOP_PR_ATTR",  "STOP_PR_STATUS",  "STOP_JOB_STATUS"};

// Fixture over DialogTest; its settings object keeps values between steps of one test, so later
// checks read what earlier steps stored.
class PrinterConditions : public DialogTest {
protected:
    // Returns the six stored texts exactly as written, in kMaskNames order (abort attribute,
    // status and job status, then the same three for stop), so a text that is not a decimal number
    // is compared as it stands.
    std::vector<std::string> StoredMasks() {
        std::vector<std::string> texts;
        for (const char* name : kMaskNames) texts.push_back(settings.ReadBaseValue(name));
        return texts;
    }
    // Lists object names of checked boxes in the container's order, which the tests match against
    // kConditions order with the page suffix "1" or "2".
    static std::vector<std::string> Checked(const TActionsOnPrinterErrorsWnd::Boxes& boxes) {
        std::vector<std::string> names;
        for (QCheckBox* box : boxes) {
            if (box->isChecked()) names.push_back(box->objectName().toStdString());
        }
        return names;
    }
};

// Each page's defaults are the sum of its boxes' bits from the next test's table: abort PaperOut,
// UserInterv and PrinterError give status 16+1048576+2 = 1048594 and job 64+1024+2 = 1090.
TEST_F(PrinterConditions, TheDefaultsLoadAsTheirBoxesAndSaveWithTheOfflineStatusBit) {
    std::vector<std::string> abortShown;
    std::vector<std::string> stopShown;
    std::string lines;
    // The callback is registered before the command runs, so it acts on the dialog that the
    // command shows and closes it with Save.
    WhenModalShows<TActionsOnPrinterErrorsWnd>([&](TActionsOnPrinterErrorsWnd& dialog) {
        abortShown = Checked(dialog.abortBoxes);
        stopShown = Checked(dialog.stopBoxes);
        lines = (dialog.NxLabel9->text() + "\n" + dialog.NxLabel10->text()).toStdString();
        dialog.btnSave->click();
    });
    RunPrinterConditionsCommand(settings, nullptr);
    EXPECT_EQ(abortShown, (std::vector<std::string>{"ckPaperOut1", "ckUserInterv1", "ckPrinterError1"}));
    EXPECT_EQ(stopShown,
              (std::vector<std::string>{"ckOffline2", "ckNotAvailable2", "ckTonerOut2", "ckDoorOpen2",
                                        "ckPaperProblem2", "ckPaperOut2", "ckUserInterv2", "ckPrinterError2"}));
    // The hex lines show the masks as loaded, while the saved stop status is 5509330 = 0x5410D2,
    // which is 128 more than the shown 0x541052: that 128 is the offline status bit that saving
    // the checked ckOffline2 box adds.
    EXPECT_EQ(lines,
              "AbortAttr: 0x00000000 - AbortStatus: 0x00100012 - AbortJobStatus: 0x00000442\n"
              "StoptAttr: 0x00000400 - StopStatus: 0x00541052 - StopJobStatus: 0x00000462");
    EXPECT_EQ(StoredMasks(), (std::vector<std::string>{"0", "1048594", "1090", "1024", "5509330", "1122"}));
}

// For each box alone, on each page, saving must store exactly that box's bits and reloading must
// check that box and no other.
TEST_F(PrinterConditions, EachConditionAloneSavesItsOwnBitsOnEitherPage) {
    // Decimal attribute / status / job status of each box alone.
    const std::vector<std::array<uint32_t, 3>> expected = {
        {1024, 128, 32}, {0, 4096, 0}, {0, 262144, 0}, {0, 4194304, 0},    {0, 2048, 0}, {0, 8, 0},
        {0, 64, 0},      {0, 1, 1},    {0, 16, 64},    {0, 1048576, 1024}, {0, 2, 2}};
    ASSERT_EQ(expected.size(), pc::kConditions.size());
    for (const bool abortPage : {true, false}) {
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(std::string(pc::kConditions[i].name) + (abortPage ? "1" : "2"));
            TActionsOnPrinterErrorsWnd dialog;
            // FMasks is cleared before show so that no box starts checked and only the clicked one
            // counts.
            dialog.FMasks = {};
            dialog.show();
            (abortPage ? dialog.abortBoxes : dialog.stopBoxes)[i]->click();
            // Save is called directly rather than through a modal run; FResult 1 is what a save
            // leaves.
            dialog.btnSaveClick();
            ASSERT_EQ(dialog.FResult, 1);
            pc::StoreMasks(settings, dialog.FMasks);
            const auto& e = expected[i];
            const std::vector<std::string> set = {std::to_string(e[0]), std::to_string(e[1]), std::to_string(e[2])};
            const std::vector<std::string> none = {"0", "0", "0"};
            // The saved page gets the box's triple and the other page all zeros, e.g. ckPaused on
            // the stop page wants 0,0,0,0,1,1.
            std::vector<std::string> want = abortPage ? set : none;
            const std::vector<std::string>& other = abortPage ? none : set;
            want.insert(want.end(), other.begin(), other.end());
            EXPECT_EQ(StoredMasks(), want);
            // What was saved shows the same box again, and no other.
            TActionsOnPrinterErrorsWnd reloaded;
            // Round trip: the stored texts are loaded back and must check the same box again.
            reloaded.FMasks = pc::LoadMasks(settings);
            reloaded.show();
            EXPECT_EQ(Checked(abortPage ? reloaded.abortBoxes : reloaded.stopBoxes),
                      std::vector<std::string>{std::string(pc::kConditions[i].name) + (abortPage ? "1" : "2")});
        }
    }
}

// Stored bits that no box fully accounts for show no box, and saving rewrites only the bits of the
// boxes shown.
TEST_F(PrinterConditions, BitsOfNoBoxShowNothingAndAreDropped) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        std::vector<std::string> abortShown;
        std::vector<std::string> savedAbort;
    };
    const std::vector<Case> cases = {
        // The printer's paused bit alone does not show "paused".
        {"status 0x1",
         {{"ABORT_PR_ATTR", "0"}, {"ABORT_PR_STATUS", "1"}, {"ABORT_JOB_STATUS", "0"}},
         {},
         {"0", "0", "0"}},
        {"busy 0x200",
         {{"ABORT_PR_ATTR", "0"}, {"ABORT_PR_STATUS", "512"}, {"ABORT_JOB_STATUS", "0"}},
         {},
         {"0", "0", "0"}},
        {"no number",
         {{"ABORT_PR_ATTR", "lots"}, {"ABORT_PR_STATUS", "0x10"}, {"ABORT_JOB_STATUS", "1090"}},
         {"ckPaperOut1", "ckUserInterv1", "ckPrinterError1"},
         {"0", "1048594", "1090"}},
        {"paper out by job bit only",
         {{"ABORT_PR_ATTR", "0"}, {"ABORT_PR_STATUS", "0"}, {"ABORT_JOB_STATUS", "64"}},
         {"ckPaperOut1"},
         {"0", "16", "64"}},
    };
    // Every case writes all three abort values, so an earlier case cannot leak into the abort
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.stored) settings.WriteBaseValue(name, value);
        std::vector<std::string> shown;
        WhenModalShows<TActionsOnPrinterErrorsWnd>([&](TActionsOnPrinterErrorsWnd& dialog) {
            shown = Checked(dialog.abortBoxes);
            dialog.btnSave->click();
        });
        // The "no number" case ends with the same boxes and saved bits as job status 1090 alone
        // (PaperOut 64, UserInterv 1024, PrinterError 2), so its non-decimal texts change nothing
        // shown; the saved status 1048594 comes from those boxes.
        RunPrinterConditionsCommand(settings, nullptr);
        EXPECT_EQ(shown, c.abortShown);
        const auto stored = StoredMasks();
        // Only the abort triple is checked; the stop values are whatever earlier steps left.
        EXPECT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + 3), c.savedAbort);
    }
}

TEST_F(PrinterConditions, ResetCancelAndEscapeStoreNothing) {
    // Abort attribute 1024 alone is the offline attribute bit, so the dialog opens with only
    // ckOffline1 checked.
    const std::vector<std::string> before = {"1024", "0", "0", "0", "0", "0"};
    for (size_t i = 0; i < 6; ++i) settings.WriteBaseValue(kMaskNames[i], before[i]);
    WhenModalShows<TActionsOnPrinterErrorsWnd>([&](TActionsOnPrinterErrorsWnd& dialog) {
        const QString line = dialog.NxLabel9->text();
        // Reset checks the eight default stop boxes without touching the hex lines, and the
        // following Cancel must leave the stored texts unchanged.
        dialog.btnReset->click();
        EXPECT_EQ(Checked(dialog.stopBoxes).size(), 8u);
        EXPECT_EQ(dialog.NxLabel9->text(), line) << "the mask lines keep what they showed";
        dialog.btnCancel->click();
    });
    RunPrinterConditionsCommand(settings, nullptr);
    EXPECT_EQ(StoredMasks(), before);

    WhenModalShows<TActionsOnPrinterErrorsWnd>([&](TActionsOnPrinterErrorsWnd& dialog) {
        EXPECT_EQ(Checked(dialog.abortBoxes), std::vector<std::string>{"ckOffline1"});
        // A box is changed first, so a Return that saved would alter the stored masks; Escape must
        // then close without storing.
        dialog.abortBoxes[3]->click();
        QTest::keyClick(dialog.abortBoxes[3], Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << "Enter does nothing";
        QTest::keyClick(dialog.abortBoxes[3], Qt::Key_Escape);
    });
    RunPrinterConditionsCommand(settings, nullptr);
    EXPECT_EQ(StoredMasks(), before);
}

// Each condition against a CUPS state that has it: the bits the spooler
// layer makes from that state show the box checked, and a set holding only
// that box catches the state.
TEST_F(PrinterConditions, EachConditionMeansTheCupsStatesThatSetItsBits) {
    using State = CupsPrinterState;
    // One CUPS printer state, reason list, accepting flag and job state chosen so that the named
    // condition holds.
    struct Case {
        const char* box;
        State printerState;
        std::vector<std::string> printerReasons;
        bool accepting;
        CupsJobState jobState;
    };
    const std::vector<Case> cases = {
        {"ckOffline", State::Idle, {"offline-report"}, true, CupsJobState::Pending},
        {"ckNotAvailable", State::Idle, {}, false, CupsJobState::Pending},
        {"ckTonerOut", State::Stopped, {"toner-empty-error"}, true, CupsJobState::Pending},
        {"ckDoorOpen", State::Stopped, {"door-open"}, true, CupsJobState::Pending},
        {"ckOutputBin", State::Stopped, {"output-area-full-warning"}, true, CupsJobState::Pending},
        {"ckPaperJam", State::Stopped, {"media-jam"}, true, CupsJobState::Pending},
        {"ckPaperProblem", State::Idle, {"media-low-report"}, true, CupsJobState::Pending},
        {"ckPaused", State::Stopped, {"paused"}, true, CupsJobState::Held},
        {"ckPaperOut", State::Stopped, {"media-empty-error"}, true, CupsJobState::Processing},
        {"ckUserInterv", State::Stopped, {"cover-open"}, true, CupsJobState::Processing},
        {"ckPrinterError", State::Stopped, {"other-error"}, true, CupsJobState::Aborted},
    };
    ASSERT_EQ(cases.size(), pc::kConditions.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.box);
        ASSERT_STREQ(pc::kConditions[i].name, c.box);
        // The attribute mask is 0, so a box must show from the status and job status bits that the
        // spooler layer makes from the state alone.
        const pc::Masks state = {0,
                                 PrinterStatusFromCups(static_cast<int>(c.printerState), c.printerReasons, c.accepting),
                                 JobStatusFromCups(static_cast<int>(c.jobState), {}, c.printerReasons)};
        EXPECT_TRUE(pc::Shows(state, pc::kConditions[i]));
        // A set holding only box i, whose masks must share at least one status or job status bit
        // with the state to catch it; attribute bits are not checked here.
        std::array<bool, pc::kConditionCount> only{};
        only[i] = true;
        const pc::Masks set = pc::MasksOf(only);
        EXPECT_TRUE((set.status & state.status) != 0 || (set.jobStatus & state.jobStatus) != 0);
    }
}

}  // namespace
