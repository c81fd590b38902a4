// Jobs made in the settings dialogs, run by the real service program under
// the service manager, over a private cupsd: the service reads what the
// dialogs wrote unchanged.

#include <QCheckBox>
#include <filesystem>

#include "DialogFixture.h"
#include "PanelHarness.h"
#include "RunProgram.h"
#include "cupsd_fixture.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "dialogs/PrinterConditionsWnd.h"
#include "tiff_fixtures.h"

namespace {

namespace fs = std::filesystem;

using testsupport::FilesBelow;

// Puts the service-control tool named by QUORVEX_SC_TOOL in front of the arguments as the program
// to run.
testsupport::ProgramResult Sc(std::vector<std::string> args) {
    args.insert(args.begin(), QUORVEX_SC_TOOL);
    return testsupport::RunProgram(args);
}

// Saves a new job the way the job management does: the dialog accepts, the
// caller makes the key and saves into it; then activates it as activation
// does before the service starts (registry ACTIVE "YES").
template <typename Dialog>
std::string CreateAndActivate(TRegistryDatas2& settings, Dialog& dialog) {
    // The save must report FResult 1 before a key is made; a failed expectation here still lets
    // the rest of the save go on.
    dialog.btnSaveClick();
    EXPECT_EQ(dialog.FResult, 1);
    const std::string key = settings.GetFreeJobKeyName();
    // CreateJob must succeed for the free key before any values are written under it.
    EXPECT_TRUE(settings.CreateJob(key));
    // The key is set on the dialog before SaveJobSettings, as the calling code does.
    dialog.FJobKeyName = key;
    dialog.SaveJobSettings(key, true);
    // A freshly saved job reads ACTIVE "0"; only the write that follows sets "YES".
    EXPECT_EQ(settings.ReadJobValue(key, "ACTIVE"), "0");
    settings.WriteJobValue(key, "ACTIVE", "YES");
    return key;
}

TEST(DialogJobsInService, APrintJobAndAMoveJobRunAsTheDialogsSetThem) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = "panel_dialog_queue";
    // The "pdf" queue writes each printed document to a file, so OutputFiles can count the prints.
    cupsd->AddQueue(queue, "pdf", {"-o", "PageSize=A4"});

    PanelHarness harness;
    const testsupport::TempDir& dir = harness.folder;
    // Set in the test process before the service is started through Sc, and unset again only after
    // it is stopped and deleted.
    setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
    TRegistryDatas2 settings = harness.Settings();
    settings.WriteBaseValue("FRONTEND_PATH", dir.Path());
    // Every folder exists before the dialogs save and before the service starts.
    for (const char* folder : {"fax-in", "fax-out", "fax-bad", "move-in", "move-out"})
        fs::create_directories(dir / folder);
    // Gathers any message a dialog would show; an empty list after each save means that dialog
    // raised no complaint.
    FakeQuestions questions;

    // The print job: every field a user fills in, the printer from CUPS's list.
    SpoolerPrinterSource printers;
    TPrintJobSettingsWnd print(settings, "", printers, questions);
    print.FJobName = "Dialog faxes";
    print.show();
    // The printer list comes from the spooler asynchronously, so cbPrinters is searched only after
    // Asking turns false.
    ASSERT_TRUE(Eventually([&] { return !printers.Asking(); })) << "the spooler's list came";
    print.ed_Interval->setText("0");  // due at once, so the test need not wait
    print.ed_SrcDir->setText(QString::fromStdString(dir / "fax-in"));
    print.ed_CorruptedTiffsDir->setText(QString::fromStdString(dir / "fax-bad"));
    print.ed_DestDir->setText(QString::fromStdString(dir / "fax-out"));
    // findText gives -1 when the private queue is missing from the list.
    const int queueIndex = print.cbPrinters->findText(QString::fromStdString(queue));
    ASSERT_GE(queueIndex, 0) << "the private queue is listed";
    print.cbPrinters->setCurrentIndex(queueIndex);
    // setCurrentIndex does not emit activated, which Qt raises only for user choices, so the
    // signal is emitted by hand to run the dialog's handler for a chosen printer.
    print.cbPrinters->activated(queueIndex);
    print.ck_LogEnabled->setChecked(true);
    print.ed_Logfile->setText(QString::fromStdString(dir / "print-job.log"));
    // The key is kept so ACTIVE can be read back after the service run.
    const std::string printKey = CreateAndActivate(settings, print);
    // The streamed text is evaluated only when the assertion fails, that is, when the list has an
    // entry to show.
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;

    // The move job: pictures only, one folder per day.
    TMoveJobSettingsWnd move(settings, "", questions);
    move.FJobName = "Dialog mover";
    move.show();
    move.ed_Interval->setText("0");
    move.ed_SrcDir->setText(QString::fromStdString(dir / "move-in"));
    move.ed_DestDir->setText(QString::fromStdString(dir / "move-out"));
    move.cb_FileExt->setCurrentIndex(0);  // "*.tiff;*.tif;*.jpg;*.jpeg;*.pdf"
    // The moved file lands in a folder named by the day, checked below as yyyyMMdd/scan.pdf.
    move.ck_DaySubs->setChecked(true);
    move.ck_LogEnabled->setChecked(true);
    move.ed_Logfile->setText(QString::fromStdString(dir / "move-job.log"));
    CreateAndActivate(settings, move);
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;

    // A two-page fax; the queue receives one document per page, which is why the wait needs at
    // least two output files.
    ASSERT_TRUE(tifffixtures::WriteNamedFixture("fax-g4-normal", dir / "fax-in/fax.tif", 2));
    // scan.pdf matches the chosen filter and is moved; notes.txt matches none and has to stay
    // behind.
    testsupport::WriteFile(dir / "move-in/scan.pdf", "pdf");
    testsupport::WriteFile(dir / "move-in/notes.txt", "stays");

    // Registers QORTPrnSrv with the program under test as its binary; "binPath=" and its value are
    // passed as separate arguments.
    ASSERT_EQ(Sc({"create", "QORTPrnSrv", "binPath=", QUORVEX_PROGRAM}).exitCode, 0);
    const auto started = Sc({"start", "QORTPrnSrv"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    const std::string day = QDate::currentDate().toString("yyyyMMdd").toStdString();
    // Polls for up to 90 s until both jobs have moved their single file and the queue holds at
    // least two documents.
    const bool done = testsupport::WaitUntil(
        [&] {
            return FilesBelow(dir / "fax-out").size() == 1 && FilesBelow(dir / "move-out").size() == 1 &&
                   cupsd->OutputFiles(queue).size() >= 2;
        },
        std::chrono::seconds(90));
    // Stop and delete run before the ASSERT on the wait, so a timed-out run still leaves no
    // service registered.
    Sc({"stop", "QORTPrnSrv"});
    Sc({"delete", "QORTPrnSrv"});
    unsetenv("QUORVEX_RUNDIR");
    // On a timeout, both job logs become the failure message.
    ASSERT_TRUE(done) << testsupport::ReadFile(dir / "print-job.log") << testsupport::ReadFile(dir / "move-job.log");

    EXPECT_EQ(FilesBelow(dir / "fax-out"), std::vector<std::string>{"fax.tif"});
    EXPECT_TRUE(FilesBelow(dir / "fax-in").empty());
    // Exactly two documents, not just the "at least two" the wait accepted.
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 2u) << "one document per page";
    EXPECT_EQ(FilesBelow(dir / "move-out"), std::vector<std::string>{day + "/scan.pdf"});
    EXPECT_EQ(FilesBelow(dir / "move-in"), std::vector<std::string>{"notes.txt"});
    const std::string printLog = testsupport::ReadFile(dir / "print-job.log");
    EXPECT_NE(printLog.find("START PRINT JOB, NAME   : Dialog faxes"), std::string::npos) << printLog;
    EXPECT_NE(printLog.find("Selected Printer is     : " + queue), std::string::npos) << printLog;
    const std::string moveLog = testsupport::ReadFile(dir / "move-job.log");
    EXPECT_NE(moveLog.find("START MOVE JOB, NAME   : Dialog mover"), std::string::npos) << moveLog;
    // ACTIVE stays "YES" only while no run of the job has failed.
    EXPECT_EQ(settings.ReadJobValue(printKey, "ACTIVE"), "YES") << "no run failed";
}

// The job's next start as the service wrote it into dest.ABS.
std::string NextStartOf(const std::string& databasePath, const std::string& key) {
    TABSDatabase database(databasePath);
    TABSQuery query(database);
    query.SetSQL("SELECT STARTNEXTAT FROM JobDatas WHERE SREGNAME='" + key + "'");
    query.Open();
    // A missing row gives "<no row>", so a failed comparison shows a readable value instead of an
    // empty string.
    const std::string next = query.RecordCount() == 1 ? query.FieldByName("STARTNEXTAT").AsString() : "<no row>";
    query.Close();
    return next;
}

TEST(DialogJobsInService, NumberedSubfoldersADailyTimeAMaintenanceWindowAndTheConditionsDialogsMasks) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    const std::string queue = "panel_numbered_queue";
    const std::string pausedQueue = "panel_paused_queue";
    cupsd->AddQueue(queue, "pdf", {"-o", "PageSize=A4"});
    cupsd->AddQueue(pausedQueue, "pdf", {"-o", "PageSize=A4"});
    // The second queue is disabled before any job uses it, so its job meets a paused printer.
    ASSERT_TRUE(cupsd->Client({"cupsdisable", pausedQueue}));

    PanelHarness harness;
    const testsupport::TempDir& dir = harness.folder;
    setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
    TRegistryDatas2 settings = harness.Settings();
    settings.WriteBaseValue("FRONTEND_PATH", dir.Path());
    for (const char* folder : {"daily-in", "daily-out", "daily-bad", "paused-in", "paused-out", "paused-bad"}) {
        fs::create_directories(dir / folder);
    }
    FakeQuestions questions;

    // A paused printer ends a run and switches its job off once the
    // conditions dialog has it checked on its first page (the defaults do not).
    bool saved = false;
    // The handler is registered before the command opens its modal dialog, so it runs inside that
    // dialog's loop.
    WhenModalShows<TActionsOnPrinterErrorsWnd>([&](TActionsOnPrinterErrorsWnd& dialog) {
        auto* paused = dialog.findChild<QCheckBox*>("ckPaused1");
        ASSERT_NE(paused, nullptr);
        // The defaults leave the paused check off; the test turns it on and saves.
        EXPECT_FALSE(paused->isChecked());
        paused->setChecked(true);
        dialog.btnSave->click();
        saved = true;
    });
    RunPrinterConditionsCommand(settings, nullptr);
    ASSERT_TRUE(saved);
    // Both masks are compared as decimal strings; checking ckPaused1 adds 0x1 to each stored mask.
    EXPECT_EQ(settings.ReadBaseValue("ABORT_PR_STATUS"), std::to_string(0x100012 | 0x1));
    EXPECT_EQ(settings.ReadBaseValue("ABORT_JOB_STATUS"), std::to_string(0x442 | 0x1));

    SpoolerPrinterSource printers;
    // Finds the queue by name, selects it and emits activated as a user choice would; the ASSERT
    // inside returns only from this lambda.
    const auto choosePrinter = [](TPrintJobSettingsWnd& dialog, const std::string& name) {
        const int index = dialog.cbPrinters->findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        dialog.cbPrinters->setCurrentIndex(index);
        dialog.cbPrinters->activated(index);
    };
    // Daily a few seconds from now, outside a maintenance window later today,
    // into numbered subfolders of one file each.
    // Whole seconds, as the job stores its time: the service starts the job
    // as the clock reaches that second, before the milliseconds of now + 8 s.
    const QTime soon = QTime::currentTime().addSecs(8);
    // Milliseconds are dropped so the time equals what the job stores, e.g. 10:00:08.731 becomes
    // 10:00:08.
    const QTime runAt(soon.hour(), soon.minute(), soon.second());
    TPrintJobSettingsWnd daily(settings, "", printers, questions);
    daily.FJobName = "Daily numbered";
    daily.show();
    ASSERT_TRUE(Eventually([&] { return !printers.Asking(); })) << "the spooler's list came";
    daily.ck_EveryDayAt->setChecked(true);
    daily.time_EveryDay->setTime(runAt);
    daily.ck_PauseJob->setChecked(true);
    // The maintenance window runs from 2 h to 2.5 h after the run time, e.g. 12:00:08 to 12:30:08
    // for a run at 10:00:08, so the run is not held back; addSecs wraps past midnight.
    daily.time_pauseJobFrom->setTime(runAt.addSecs(2 * 3600));
    daily.time_pauseJobTo->setTime(runAt.addSecs(2 * 3600 + 1800));
    daily.ed_SrcDir->setText(QString::fromStdString(dir / "daily-in"));
    daily.ed_CorruptedTiffsDir->setText(QString::fromStdString(dir / "daily-bad"));
    daily.ed_DestDir->setText(QString::fromStdString(dir / "daily-out"));
    daily.ckCreateSubdirs->setChecked(true);
    // At most one file per subfolder, so the two faxes must land in two different "batch-"
    // folders.
    daily.edMaxFilesInSubdir->setText("1");
    daily.edNewSubDirFormat->setText("batch-%INC_NR%");
    choosePrinter(daily, queue);
    daily.ck_LogEnabled->setChecked(true);
    daily.ed_Logfile->setText(QString::fromStdString(dir / "daily.log"));
    const std::string dailyKey = CreateAndActivate(settings, daily);
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;
    // RUNAT is stored as HH:mm:ss, the same whole-second time that runAt holds.
    EXPECT_EQ(settings.ReadJobValue(dailyKey, "RUNAT"), runAt.toString("HH:mm:ss").toStdString());
    EXPECT_EQ(settings.ReadJobValue(dailyKey, "MAINTENANCE"), "YES");
    EXPECT_EQ(settings.ReadJobValue(dailyKey, "CREATESUBDIRS"), "YES");

    TPrintJobSettingsWnd onPaused(settings, "", printers, questions);
    onPaused.FJobName = "On a paused printer";
    onPaused.show();
    ASSERT_TRUE(Eventually([&] { return !printers.Asking(); })) << "the spooler's list came";
    // Due at once, so the paused printer is met on the service's first pass.
    onPaused.ed_Interval->setText("0");  // due at once
    onPaused.ed_SrcDir->setText(QString::fromStdString(dir / "paused-in"));
    onPaused.ed_CorruptedTiffsDir->setText(QString::fromStdString(dir / "paused-bad"));
    onPaused.ed_DestDir->setText(QString::fromStdString(dir / "paused-out"));
    choosePrinter(onPaused, pausedQueue);
    const std::string pausedKey = CreateAndActivate(settings, onPaused);
    ASSERT_TRUE(questions.Messages().empty()) << questions.Messages()[0].text;

    // Single-page faxes: two documents expected on the daily queue, and none on the paused one.
    ASSERT_TRUE(tifffixtures::WriteNamedFixture("fax-g4-normal", dir / "daily-in/a.tif", 1));
    ASSERT_TRUE(tifffixtures::WriteNamedFixture("fax-g4-normal", dir / "daily-in/b.tif", 1));
    ASSERT_TRUE(tifffixtures::WriteNamedFixture("fax-g4-normal", dir / "paused-in/c.tif", 1));

    ASSERT_EQ(Sc({"create", "QORTPrnSrv", "binPath=", QUORVEX_PROGRAM}).exitCode, 0);
    const auto started = Sc({"start", "QORTPrnSrv"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    const bool done = testsupport::WaitUntil(
        [&] {
            // Done once both daily files are moved and the paused job's ACTIVE has changed from
            // "YES".
            return FilesBelow(dir / "daily-out").size() == 2 && settings.ReadJobValue(pausedKey, "ACTIVE") != "YES";
        },
        std::chrono::seconds(90));
    Sc({"stop", "QORTPrnSrv"});
    Sc({"delete", "QORTPrnSrv"});
    unsetenv("QUORVEX_RUNDIR");
    ASSERT_TRUE(done) << testsupport::ReadFile(dir / "daily.log");

    // One file per numbered subfolder, both printed.
    const std::vector<std::string> moved = FilesBelow(dir / "daily-out");
    ASSERT_EQ(moved.size(), 2u);
    // FilesBelow gives paths relative to the folder, so parent_path is the numbered subfolder of
    // each file.
    const std::string firstFolder = fs::path(moved[0]).parent_path().string();
    const std::string secondFolder = fs::path(moved[1]).parent_path().string();
    EXPECT_NE(firstFolder, secondFolder);
    // rfind with position 0 only matches at the start, so this checks that each folder name begins
    // with "batch-".
    for (const std::string& folder : {firstFolder, secondFolder}) EXPECT_EQ(folder.rfind("batch-", 0), 0u) << folder;
    EXPECT_EQ(cupsd->OutputFiles(queue).size(), 2u);
    // The daily job's next start is tomorrow at its time.
    const std::string tomorrow =
        QDate::currentDate().addDays(runAt <= QTime::currentTime() ? 1 : 0).toString("yyyyMMdd").toStdString();
    // The stored next start reads "yyyyMMdd HH:mm:ss".
    EXPECT_EQ(NextStartOf(harness.databasePath, dailyKey), tomorrow + " " + runAt.toString("HH:mm:ss").toStdString());
    EXPECT_EQ(settings.ReadJobValue(dailyKey, "ACTIVE"), "YES");
    // The paused printer ended its job's run and switched it off: nothing printed, nothing moved.
    EXPECT_EQ(settings.ReadJobValue(pausedKey, "ACTIVE"), "NO");
    // The paused job's file stays in its source folder.
    EXPECT_EQ(FilesBelow(dir / "paused-in"), std::vector<std::string>{"c.tif"});
    EXPECT_TRUE(cupsd->OutputFiles(pausedQueue).empty());
}

}  // namespace
