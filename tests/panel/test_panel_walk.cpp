// The panel as an administrator meets it, over one installation: the window
// starts in a folder that holds only the service program and dest.ABS,
// installs the service, makes a print job and a move job in their dialogs,
// activates them, starts the service, and follows the runs over a private
// cupsd: rows running, file counts falling, today's counters; then pause
// and continue, stop, a deleted job and the removed service. The files, the
// printed pages and the logs are checked where the service left them.

#include <filesystem>

#include "GridReading.h"
#include "DialogFixture.h"
#include "ServiceHarness.h"
#include "cupsd_fixture.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "models/JobGridColumns.h"
#include "models/JobStatistics.h"
#include "tiff_fixtures.h"
#include "window/JobManagement.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FilesBelow;
using testsupport::WaitUntil;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PanelWalk : public ::testing::Test {
protected:
    TZazeDiriradFrontendWnd& Window() { return service.Window(); }
    std::string In(const std::string& name) const { return service.panel.folder / name; }
    int Row(const std::string& key) { return Window().GridModel()->RowOfJob(QString::fromStdString(key)); }
    // What the grid shows of the job `key`'s row.
    ShownJob Shown(const std::string& key) { return ShownJob(*Window().GridModel(), key); }
    std::string LastMessage() {
        const auto messages = service.panel.fakes.questions.Messages();
        return messages.empty() ? "" : messages.back().text;
    }
    // Runs the window's event loop while `done` is awaited, so counts and timers come in.
    bool Await(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(90)) {
        return WaitUntil(
            [&] {
                QTest::qWait(20);
                service.Tick();
                return done();
            },
            timeout);
    }
    void AddJob(QPushButton* button, const std::string& name) {
        service.panel.fakes.questions.textAnswers = {name};
        button->click();
    }
    void ToggleActive(const std::string& key) {
        Window().JobGrid()->selectRow(Row(key));
        service.panel.fakes.questions.messageAnswers = {mb::IDYES};
        Window().Menus().mm_ActivateselectedJob1->trigger();
    }

    ServiceHarness service;
};

TEST_F(PanelWalk, AnAdministratorRunsPrintAndMoveJobsFromTheWindow) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = "panel_walk_queue";
    cupsd->AddQueue(queue, "pdf", {"-o", "PageSize=A4"});
    for (const char* folder : {"fax-in", "fax-out", "fax-bad", "archive-in", "archive-out"})
        fs::create_directories(In(folder));
    EXPECT_EQ(FilesBelow(service.panel.folder.Path()),
              (std::vector<std::string>{"Quorvex", "dest.ABS", "registry.db"}));

    // The window on an installation without a registered service.
    TZazeDiriradFrontendWnd& window = service.MakeWindow();
    EXPECT_TRUE(window.Banner().isVisible());
    EXPECT_EQ(window.GridModel()->rowCount(), 0);
    service.InstallAsRoot();
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    EXPECT_FALSE(window.Banner().isVisible());

    // A print job on the private queue and a move job, made in their dialogs.
    WhenModalShows<TPrintJobSettingsWnd>([&](TPrintJobSettingsWnd& dialog) {
        dialog.ed_Interval->setText("0");  // due at once, so the walk need not wait
        dialog.ed_SrcDir->setText(QString::fromStdString(In("fax-in")));
        dialog.ed_CorruptedTiffsDir->setText(QString::fromStdString(In("fax-bad")));
        dialog.ed_DestDir->setText(QString::fromStdString(In("fax-out")));
        // The list comes from cupsd once it answers.
        EXPECT_TRUE(Eventually([&] { return dialog.cbPrinters->findText(QString::fromStdString(queue)) >= 0; }))
            << "the private queue is listed";
        const int index = dialog.cbPrinters->findText(QString::fromStdString(queue));
        dialog.cbPrinters->setCurrentIndex(index);
        dialog.ck_LogEnabled->setChecked(true);
        dialog.ed_Logfile->setText(QString::fromStdString(In("faxes.log")));
        dialog.btnSave->click();
    });
    AddJob(window.JobButtonRow().AddPrintJobButton(), "Incoming faxes");
    WhenModalShows<TMoveJobSettingsWnd>([&](TMoveJobSettingsWnd& dialog) {
        dialog.ed_Interval->setText("0");
        dialog.ed_SrcDir->setText(QString::fromStdString(In("archive-in")));
        dialog.ed_DestDir->setText(QString::fromStdString(In("archive-out")));
        dialog.cb_FileExt->setCurrentText(TMoveJobSettingsWnd::kFilterAll);
        dialog.ck_LogEnabled->setChecked(true);
        dialog.ed_Logfile->setText(QString::fromStdString(In("archive.log")));
        dialog.btnSave->click();
    });
    AddJob(window.JobButtonRow().AddMoveJobButton(), "Archive");
    ASSERT_TRUE(service.panel.fakes.questions.Messages().empty()) << LastMessage();
    ASSERT_EQ(window.GridModel()->rowCount(), 2);
    EXPECT_EQ(Shown("0").Text(jobcol::kPrinterName).toStdString(), queue);
    for (const char* key : {"0", "1"}) {
        EXPECT_EQ(Shown(key).Value(jobcol::kActive), jobimage::kInactive) << "a new job waits for its activation";
        ToggleActive(key);
        EXPECT_EQ(Shown(key).Value(jobcol::kActive), jobimage::kActive);
    }

    // Faxes of several pages and other files arrive; the rows count them.
    ASSERT_TRUE(tifffixtures::WriteNamedFixture("fax-g4", In("fax-in/fax-1.tif"), 3));
    ASSERT_TRUE(tifffixtures::WriteNamedFixture("fax-g4-normal", In("fax-in/fax-2.tif"), 2));
    testsupport::WriteFile(In("fax-in/cover.txt"), "not a fax");
    testsupport::WriteFile(In("archive-in/scan.pdf"), "pdf");
    testsupport::WriteFile(In("archive-in/notes.txt"), "notes");
    ASSERT_TRUE(Await(
        [&] { return Shown("0").Value(jobcol::kSourceFiles) == 3 && Shown("1").Value(jobcol::kSourceFiles) == 2; }));

    service.ClickWhenEnabled(window.Strip().StartButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kRunning)) << LastMessage();
    EXPECT_EQ(window.Strip().StartButton()->text(), "Stop service");
    bool sawRunning[2] = {false, false};
    ASSERT_TRUE(Await([&] {
        for (int job = 0; job < 2; ++job) {
            const std::string key = std::to_string(job);
            sawRunning[job] = sawRunning[job] || Shown(key).Run() == RunState::Running;
        }
        return Shown("0").Value(jobcol::kSourceFiles) == 0 && Shown("1").Value(jobcol::kSourceFiles) == 0 &&
               cupsd->OutputFiles(queue).size() >= 5;
    })) << testsupport::ReadFile(In("faxes.log"));
    EXPECT_TRUE(sawRunning[0] && sawRunning[1]) << "both rows were seen running";

    // Today's counters as the window shows them, once both jobs' runs have ended.
    window.Statistics().setCurrentIndex(StatisticsTabs::Today);
    StatisticsTabs& statistics = service.Window().Statistics();
    const auto today = [&] {
        std::vector<int> shown;
        for (size_t counter = 0; counter < std::size(jobstats::kCounterColumns); ++counter)
            shown.push_back(statistics.ValueLabel(StatisticsTabs::Today, counter)->text().toInt());
        return shown;
    };
    // Files processed (the print job's TIFF files; a move job counts none of
    // these), TIFF files, printed, pages, TIFF moved, other files, other moved
    // (the print job's cover sheet and the move job's two files).
    const std::vector<int> expected = {2, 2, 2, 3 + 2, 2, 1 + 2, 1 + 2};
    EXPECT_TRUE(Await([&] { return today() == expected; }, std::chrono::seconds(30)))
        << ::testing::PrintToString(today());

    // Paused, the service leaves a new file alone; continued, it takes it.
    service.ClickWhenEnabled(window.Strip().PauseButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kPaused));
    EXPECT_EQ(window.Strip().StatusLabel()->text(), "Paused");
    testsupport::WriteFile(In("archive-in/late.pdf"), "late");
    QTest::qWait(2500);
    EXPECT_TRUE(fs::exists(In("archive-in/late.pdf")));
    service.ClickWhenEnabled(window.Strip().PauseButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kRunning));
    ASSERT_TRUE(Await([&] { return !fs::exists(In("archive-in/late.pdf")); }));

    // Stopped; the move job goes with its rows.
    service.ClickWhenEnabled(window.Strip().StartButton());
    ASSERT_TRUE(service.TickUntil(svcstate::kStopped));
    window.JobGrid()->selectRow(Row("1"));
    service.panel.fakes.questions.messageAnswers = {mb::IDYES};
    window.JobButtonRow().DeleteButton()->click();
    ASSERT_TRUE(AwaitDeletion(window));
    EXPECT_EQ(Row("1"), -1);
    EXPECT_EQ(service.panel.Settings().ReadJobValue("1", "NAME"), "");
    {
        TABSDatabase database(service.panel.databasePath);
        TABSQuery query(database);
        query.SetSQL("SELECT SREGNAME FROM JobStats UNION SELECT SREGNAME FROM JobDatas");
        query.Open();
        std::vector<std::string> keys;
        for (query.First(); !query.Eof(); query.Next()) keys.push_back(query.FieldByName("SREGNAME").AsString());
        EXPECT_EQ(keys, std::vector<std::string>{"0"});
    }

    // Removed from the service manager: the banner is back.
    ASSERT_TRUE(WaitUntil([&] {
        window.Menus().mm_Removefromservices1->trigger();
        return service.AwaitManager() && !service.Registration();
    }));
    service.Tick();
    EXPECT_TRUE(window.Banner().isVisible());

    // Every page printed once, every file where it belongs.
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 5u) << "one document per page, none twice";
    EXPECT_TRUE(FilesBelow(In("fax-in")).empty());
    EXPECT_EQ(FilesBelow(In("fax-out")), (std::vector<std::string>{"cover.txt", "fax-1.tif", "fax-2.tif"}));
    EXPECT_TRUE(FilesBelow(In("fax-bad")).empty());
    EXPECT_TRUE(FilesBelow(In("archive-in")).empty());
    EXPECT_EQ(FilesBelow(In("archive-out")), (std::vector<std::string>{"late.pdf", "notes.txt", "scan.pdf"}));

    // The logs as the service writes them.
    const std::string faxes = testsupport::ReadFile(In("faxes.log"));
    EXPECT_TRUE(Contains(faxes, "START PRINT JOB, NAME   : Incoming faxes")) << faxes;
    EXPECT_TRUE(Contains(faxes, "Selected Printer is     : " + queue)) << faxes;
    const std::string archive = testsupport::ReadFile(In("archive.log"));
    EXPECT_TRUE(Contains(archive, "START MOVE JOB, NAME   : Archive")) << archive;
    const std::string master = testsupport::ReadFile(In("master.log"));
    EXPECT_TRUE(Contains(master, "Daily Report for Print Job\nJob Name         : Incoming faxes\n")) << master;
    EXPECT_TRUE(Contains(master, "pages printed    : 5\n")) << master;
    EXPECT_TRUE(Contains(master, "Daily Report for Move Job\nJob Name         : Archive\n")) << master;
    EXPECT_EQ(testsupport::ReadFile(In("error.log")), "") << "no run failed";
}

}  // namespace
