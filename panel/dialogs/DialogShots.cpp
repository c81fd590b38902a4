// quorvex-panel-dialog-shots OUTDIR: shows each dialog of the job settings,
// the printer conditions and the log viewer on sample settings (a hive of
// its own in a temporary folder) and saves a picture of each into OUTDIR,
// for a person to look at. Called by scripts/panel-screenshot.sh.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "JobSettings.h"
#include "ProgramIdentity.h"
#include "dialogs/ExternalViewerWnd.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "dialogs/PrinterConditionsWnd.h"
#include "ports/QtModalQuestions.h"

namespace {

// Two fixed printers, so the print job dialog shows the same list wherever the pictures are made.
class SamplePrinters final : public PrinterSource {
public:
    std::vector<PrinterEntry> Printers() override {
        return {{"Fax-Out", "faxout", "Mail room, ground floor", "ipp://printhost/printers/Fax-Out", "Generic PCL 6"},
                {"Office", "office", "Second floor", "socket://10.0.0.17:9100", "HP LaserJet 4250"}};
    }
    // Names one of the two entries above, so the default is a listed printer.
    std::string DefaultPrinterName() override { return "Office"; }
};

// Creates the job's key first, then writes its values; the true is passed as the isNew argument,
// as the dialogs' own Save passes it for a created job.
void AddJob(TRegistryDatas2& settings, const std::string& key, const JobSettings& job) {
    settings.CreateJob(key);
    WriteJobSettings(settings, key, job, true);
}

// Fills the schedule, maintenance, folder, subfolder and log fields, so the picture shows them
// with values.
JobSettings SamplePrintJob() {
    JobSettings job;
    job.name = "Incoming faxes";
    job.kind = JobKind::Print;
    job.schedule.unit = IntervalUnit::Minutes;
    job.schedule.interval = 5;
    job.maintenance = {true, "22:00:00", "23:00:00"};
    job.sourceDir = "/srv/fax/in";
    job.reportMode = true;
    job.stopOnUnreadable = false;
    job.errorDir = "/srv/fax/errors";
    job.destDir = "/srv/fax/printed";
    job.printer = "Fax-Out";
    job.whenTargetExists = WhenTargetExists::AddPrefix;
    job.subfolders.create = true;
    job.subfolders.maxFiles = 500;
    job.subfolders.format = "printed-%DATE%-%INC_NR%";
    job.logEnabled = true;
    job.logFile = "/var/log/quorvex/faxes.log";
    return job;
}

// A daily start, no maintenance and Keep for existing targets show the other state of the schedule
// group and of the existing-file pair.
JobSettings SampleMoveJob() {
    JobSettings job;
    job.name = "Archive scans";
    job.kind = JobKind::Move;
    job.schedule.unit = IntervalUnit::Minutes;
    job.schedule.runAt = "06:30:00";
    job.sourceDir = "/srv/scan/in";
    job.fileFilter = "*.tiff;*.tif;*.jpg;*.jpeg;*.pdf";
    job.destDir = "/srv/scan/archive";
    job.whenTargetExists = WhenTargetExists::Keep;
    job.subfolders.create = job.subfolders.daily = true;
    job.logFile = "/var/log/quorvex/scans.log";
    return job;
}

// Shows the widget and runs pending events so layout and painting are done before the grab. It
// then saves the picture under name in folder, prints the outcome either way, hides the widget
// again and returns whether the file was written.
bool Save(QWidget& widget, const QString& folder, const char* name) {
    widget.show();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name);
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "cannot save", path.toLocal8Bit().constData());
    widget.hide();
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The exit code is 2 for wrong usage, 1 if any picture failed and 0 otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex-panel-dialog-shots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The settings live in a folder of their own that QTemporaryDir removes when work goes out of
    // scope.
    QTemporaryDir work;
    TRegistryDatas2 settings(identity::kSettingsKey, (work.path() + "/registry.db").toStdString());
    // Keys "0" and "1" are the ones the job dialogs below open.
    AddJob(settings, "0", SamplePrintJob());
    AddJob(settings, "1", SampleMoveJob());
    SamplePrinters printers;
    QtModalQuestions questions;
    bool ok = true;

    TPrintJobSettingsWnd print(settings, "0", printers, questions);
    ok &= Save(print, out, "dialog-print-job.png");
    // An empty key is the new-job form, with Reload hidden and Save named Create Job.
    TPrintJobSettingsWnd fresh(settings, "", printers, questions);
    fresh.FJobName = "New print job";
    ok &= Save(fresh, out, "dialog-print-job-new.png");
    TMoveJobSettingsWnd move(settings, "1", questions);
    ok &= Save(move, out, "dialog-move-job.png");

    TActionsOnPrinterErrorsWnd conditions;
    conditions.FMasks = printerconditions::kDefaultMasks;
    ok &= Save(conditions, out, "dialog-printer-conditions-abort.png");
    // Index 1 is the page control's second page; the same dialog is saved once per page.
    conditions.NxPageControl1->setCurrentIndex(1);
    ok &= Save(conditions, out, "dialog-printer-conditions-stop.png");

    TExternalViewerWnd viewer(questions);
    viewer.edEditor->setText("/usr/bin/mousepad");
    ok &= Save(viewer, out, "dialog-external-viewer.png");
    return ok ? 0 : 1;
}
