// Switching a running job off from the window, with the real service
// program under the service manager: a move job fed new files all the time
// runs on until the panel switches it off, by an edit saved unchanged or by
// the switches an administrator makes after it; then its run stops and no
// run starts again while files keep arriving.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "DialogFixture.h"
#include "GridReading.h"
#include "ServiceHarness.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "models/JobGridColumns.h"
#include "window/JobButtons.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WaitUntil;

// Drops a new file into `folder` every few milliseconds, each written
// elsewhere first and renamed in, so the job never meets a half-written one.
class FileFeeder {
public:
    FileFeeder(std::string staging, std::string folder) : staging_(std::move(staging)), folder_(std::move(folder)) {
        fs::create_directories(staging_);
        thread_ = std::thread([this] {
            for (int n = 0; !stop_; ++n) {
                const std::string name = "fax-" + std::to_string(n) + ".pdf";
                testsupport::WriteFile(staging_ + "/" + name, "page");
                fs::rename(staging_ + "/" + name, folder_ + "/" + name);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~FileFeeder() {
        stop_ = true;
        thread_.join();
    }
    FileFeeder(const FileFeeder&) = delete;
    FileFeeder& operator=(const FileFeeder&) = delete;

private:
    std::string staging_;
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class JobSwitchWithServiceTest : public ::testing::Test {
protected:
    TZazeDiriradFrontendWnd& Window() { return service.Window(); }
    std::string In(const std::string& name) const { return service.panel.folder / name; }
    int Runs() const {
        int starts = 0;
        for (const std::string& line : testsupport::ReadLines(In("job.log"))) {
            starts += line.find("START MOVE JOB") != std::string::npos ? 1 : 0;
        }
        return starts;
    }
    std::string RowValue(const std::string& column) {
        TABSDatabase database(service.panel.databasePath);
        TABSQuery query(database);
        query.SetSQL("SELECT * FROM JobDatas WHERE SREGNAME='0'");
        query.Open();
        return query.RecordCount() == 1 ? query.FieldByName(column).AsString() : "<no row>";
    }
    void Toggle() {
        service.panel.fakes.questions.messageAnswers = {mb::IDYES};
        Window().JobGrid()->clicked(Window().GridModel()->index(Window().GridModel()->RowOfJob("0"), jobcol::kActive));
    }
    void EditSavedUnchanged() {
        Window().JobGrid()->selectRow(Window().GridModel()->RowOfJob("0"));
        WhenModalShows<TMoveJobSettingsWnd>([](TMoveJobSettingsWnd& dialog) { dialog.btnSave->click(); });
        Window().JobButtonRow().EditButton()->click();
    }
    bool AwaitRun() {
        const int before = Runs();
        return WaitUntil([&] { return Runs() > before && RowValue("SSTATUS") == "STARTED"; }, std::chrono::seconds(30));
    }
    // Waits for the run to end and reports how long that took: a run asked
    // to stop ends after the file in hand, however long its backlog.
    void ExpectTheRunStops(const char* after) {
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil([&] { return RowValue("SSTATUS") != "STARTED"; }, std::chrono::seconds(60)))
            << "the run goes on after " << after;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        std::cout << "[ measured ] run ended " << took.count() << " ms after " << after << "\n";
        // Files keep arriving: a job the service still counts as on would start again at once.
        const int runs = Runs();
        QTest::qWait(3000);
        EXPECT_EQ(Runs(), runs) << "a new run started after " << after;
        EXPECT_EQ(RowValue("ACTIVE"), "NO");
        EXPECT_NE(service.panel.Settings().ReadJobValue("0", "ACTIVE"), "YES");
        service.Tick();
        ShownJob shown(*Window().GridModel(), "0");
        EXPECT_EQ(shown.Value(jobcol::kActive), jobimage::kInactive);
        EXPECT_EQ(shown.Run(), RunState::Idle);
    }

    ServiceHarness service;
};

TEST_F(JobSwitchWithServiceTest, ARunningJobSwitchedOffFromTheWindowStopsAndStaysOff) {
    fs::create_directories(In("in"));
    fs::create_directories(In("out"));
    service.panel.AddJob("0", {{"NAME", "Mover"},
                               {"TYP", "1"},
                               {"ACTIVE", "YES"},
                               {"INTERVALART", "0"},
                               {"INTERVAL", "0"},
                               {"IMGDIR", In("in")},
                               {"PRINTEDDIR", In("out")},
                               {"FILEFILTER", "ALL Files (*.*)"},
                               {"LOGFILEACTIVE", "YES"},
                               {"LOGFILE", In("job.log")}});
    // A backlog makes the first run a long one; the feeder keeps the job busy after it.
    for (int n = 0; n < 3000; ++n) testsupport::WriteFile(In("in/backlog-" + std::to_string(n) + ".pdf"), "page");
    FileFeeder feeder(In("staging"), In("in"));
    service.MakeWindow();
    service.InstallAsRoot();
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    service.ClickWhenEnabled(Window().Strip().StartButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kRunning));

    ASSERT_TRUE(AwaitRun());
    EditSavedUnchanged();
    ExpectTheRunStops("an edit saved unchanged");

    // As the administrator went on: activated, and while it ran, edited,
    // activated and deactivated again.
    Toggle();
    ASSERT_TRUE(AwaitRun()) << "activated again, it runs";
    EditSavedUnchanged();
    Toggle();
    Toggle();
    ExpectTheRunStops("an edit, an activation and a deactivation");

    Toggle();
    ASSERT_TRUE(AwaitRun());
    Toggle();
    ExpectTheRunStops("a deactivation");
    EXPECT_TRUE(service.panel.fakes.questions.Messages().size() >= 1);
}

}  // namespace
