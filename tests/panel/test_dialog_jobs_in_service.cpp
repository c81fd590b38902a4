// Jobs made in the settings dialogs, run by the real service program under
// the service manager, over a private cupsd: the service reads what the
// dialogs wrote unchanged.

#include <filesystem>

#include "DialogFixture.h"
#include "MoveJobSettingsWnd.h"
#include "PanelHarness.h"
#include "PrintJobSettingsWnd.h"
#include "RunProgram.h"
#include "cupsd_fixture.h"
#include "tiff_fixtures.h"

namespace {

namespace fs = std::filesystem;

using testsupport::FilesBelow;

testsupport::ProgramResult Sc(std::vector<std::string> args) {
    args.insert(args.begin(), QUORVEX_SC_TOOL);
    return testsupport::RunProgram(args);
}

// Saves a new job the way the job management does: the dialog accepts, the
// caller makes the key and saves into it; then activates it as activation
// does before the service starts (registry ACTIVE "YES").
template <typename Dialog>
std::string CreateAndActivate(TRegistryDatas2& settings, Dialog& dialog) {
    dialog.btnSaveClick();
    EXPECT_EQ(dialog.FResult, 1);
    const std::string key = settings.GetFreeJobKeyName();
    EXPECT_TRUE(settings.CreateJob(key));
    dialog.FJobKeyName = key;
    dialog.SaveJobSettings(key, true);
    EXPECT_EQ(settings.ReadJobValue(key, "ACTIVE"), "0");
    settings.WriteJobValue(key, "ACTIVE", "YES");
    return key;
}

TEST(DialogJobsInService, APrintJobAndAMoveJobRunAsTheDialogsSetThem) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = "panel_dialog_queue";
    cupsd->AddQueue(queue, "pdf", {"-o", "PageSize=A4"});

    PanelHarness harness;
    const testsupport::TempDir& dir = harness.folder;
    setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
    TRegistryDatas2 settings = harness.Settings();
    settings.WriteBaseValue("FRONTEND_PATH", dir.Path());
    for (const char* folder : {"fax-in", "fax-out", "fax-bad", "move-in", "move-out"}) fs::create_directories(dir / folder);
    FakeQuestions questions;

    // The print job: every field a user fills in, the printer from CUPS's list.
    SpoolerPrinterSource printers;
    TPrintJobSettingsWnd print(settings, "", printers, questions);
    print.FJobName = "Dialog faxes";
    print.show();
    print.ed_Interval->setText("0");  // due at once, so the test need not wait
    print.ed_SrcDir->setText(QString::fromStdString(dir / "fax-in"));
    print.ed_CorruptedTiffsDir->setText(QString::fromStdString(dir / "fax-bad"));
    print.ed_DestDir->setText(QString::fromStdString(dir / "fax-out"));
    const int queueIndex = print.cbPrinters->findText(QString::fromStdString(queue));
    ASSERT_GE(queueIndex, 0) << "the private queue is listed";
    print.cbPrinters->setCurrentIndex(queueIndex);
    print.cbPrinters->activated(queueIndex);
    print.ck_LogEnabled->setChecked(true);
    print.ed_Logfile->setText(QString::fromStdString(dir / "print-job.log"));
    const std::string printKey = CreateAndActivate(settings, print);
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;

    // The move job: pictures only, one folder per day.
    TMoveJobSettingsWnd move(settings, "", questions);
    move.FJobName = "Dialog mover";
    move.show();
    move.ed_Interval->setText("0");
    move.ed_SrcDir->setText(QString::fromStdString(dir / "move-in"));
    move.ed_DestDir->setText(QString::fromStdString(dir / "move-out"));
    move.cb_FileExt->setCurrentIndex(0);  // "*.tiff;*.tif;*.jpg;*.jpeg;*.pdf"
    move.ck_DaySubs->setChecked(true);
    move.ck_LogEnabled->setChecked(true);
    move.ed_Logfile->setText(QString::fromStdString(dir / "move-job.log"));
    CreateAndActivate(settings, move);
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;

    ASSERT_TRUE(tifffixtures::WriteNamedFixture("fax-g4-normal", dir / "fax-in/fax.tif", 2));
    testsupport::WriteFile(dir / "move-in/scan.pdf", "pdf");
    testsupport::WriteFile(dir / "move-in/notes.txt", "stays");

    ASSERT_EQ(Sc({"create", "QORTPrnSrv", "binPath=", QUORVEX_PROGRAM}).exitCode, 0);
    const auto started = Sc({"start", "QORTPrnSrv"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    const std::string day = QDate::currentDate().toString("yyyyMMdd").toStdString();
    const bool done = testsupport::WaitUntil(
        [&] {
            return FilesBelow(dir / "fax-out").size() == 1 && FilesBelow(dir / "move-out").size() == 1 &&
                   cupsd->OutputFiles(queue).size() >= 2;
        },
        std::chrono::seconds(90));
    Sc({"stop", "QORTPrnSrv"});
    Sc({"delete", "QORTPrnSrv"});
    unsetenv("QUORVEX_RUNDIR");
    ASSERT_TRUE(done) << testsupport::ReadFile(dir / "print-job.log") << testsupport::ReadFile(dir / "move-job.log");

    EXPECT_EQ(FilesBelow(dir / "fax-out"), std::vector<std::string>{"fax.tif"});
    EXPECT_TRUE(FilesBelow(dir / "fax-in").empty());
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 2u) << "one document per page";
    EXPECT_EQ(FilesBelow(dir / "move-out"), std::vector<std::string>{day + "/scan.pdf"});
    EXPECT_EQ(FilesBelow(dir / "move-in"), std::vector<std::string>{"notes.txt"});
    const std::string printLog = testsupport::ReadFile(dir / "print-job.log");
    EXPECT_NE(printLog.find("START PRINT JOB, NAME   : Dialog faxes"), std::string::npos) << printLog;
    EXPECT_NE(printLog.find("Selected Printer is     : " + queue), std::string::npos) << printLog;
    const std::string moveLog = testsupport::ReadFile(dir / "move-job.log");
    EXPECT_NE(moveLog.find("START MOVE JOB, NAME   : Dialog mover"), std::string::npos) << moveLog;
    EXPECT_EQ(settings.ReadJobValue(printKey, "ACTIVE"), "YES") << "no run failed";
}

}  // namespace
