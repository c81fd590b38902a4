// A print scheduler that accepts and does not answer (stopped with
// SIGSTOP, as a hung or overloaded one is): the window and its dialogs go
// on handling events, show what they have, and fill in once it answers.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <QApplication>
#include <QTimer>
#include <fstream>

#include "PanelHarness.h"
#include "cupsd_fixture.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "models/InspectorItems.h"
#include "window/JobManagement.h"

namespace {

const QString kAsking = QStringLiteral("\u2026");

// The daemon stopped while it lives, continued at its end whatever happened.
class StoppedCupsd {
public:
    explicit StoppedCupsd(const testcupsd::PrivateCupsd& cupsd) {
        std::ifstream file(cupsd.Base() + "/cupsd.pid");
        file >> pid_;
        stopped_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0;
    }
    ~StoppedCupsd() { Continue(); }
    bool Stopped() const { return stopped_; }
    void Continue() {
        if (stopped_) kill(pid_, SIGCONT);
        stopped_ = false;
    }

private:
    pid_t pid_ = 0;
    bool stopped_ = false;
};

QString Detail(const TZazeDiriradFrontendWnd& window, const char* id) {
    return window.JobInspectorData().Item(id).value;
}

TEST(UnansweringSpoolerTest, TheInspectorAndThePrintJobDialogWaitWithoutHoldingTheWindow) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("hung_office", "raw");
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "Faxes"}, {"TYP", "0"}, {"SELPRINTER", "hung_office"}, {"IMGDIR", "/in"}});
    harness.AddJob("1", {{"NAME", "Mover"}, {"TYP", "1"}, {"IMGDIR", "/in/m"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.StatusTimer()->stop();
    const auto rowOf = [&](const char* key) { return window.GridModel()->RowOfJob(key); };

    StoppedCupsd stopped(*cupsd);
    ASSERT_TRUE(stopped.Stopped());

    // Selecting the print job: its printer's name at once, the details
    // "…" while the window answers.
    window.JobGrid()->selectRow(rowOf("0"));
    EXPECT_EQ(Detail(window, inspectoritem::kPrinterName), "hung_office");
    EXPECT_TRUE(PostedEventRunsWhile(window, [&] { return Detail(window, inspectoritem::kPrinterShare) == kAsking; }));
    // The other kind of row, and back: the one question out serves both.
    window.JobGrid()->selectRow(rowOf("1"));
    EXPECT_FALSE(window.JobInspectorData().Section(inspectoritem::kPrintersSection).visible);
    window.JobGrid()->selectRow(rowOf("0"));

    // The edit dialog opens at once with the stored printer; a save
    // meanwhile keeps it.
    bool checked = false;
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto* dialog = qobject_cast<TPrintJobSettingsWnd*>(QApplication::activeModalWidget());
        if (dialog == nullptr || checked) return;
        checked = true;
        poll->stop();
        EXPECT_EQ(dialog->cbPrinters->count(), 1);
        EXPECT_EQ(dialog->ChosenPrinter(), "hung_office");
        EXPECT_TRUE(PostedEventRunsWhile(*dialog, [&] { return dialog->lbShareName->text() == kAsking; }));
        dialog->SaveJobSettings("0", false);
        dialog->reject();
    });
    poll->start(10);
    JobManagement::Of(window)->grid1DblClick();
    poll->deleteLater();
    ASSERT_TRUE(checked) << "the dialog did not open";
    EXPECT_EQ(harness.Settings().ReadJobValue("0", "SELPRINTER"), "hung_office");
    EXPECT_EQ(Detail(window, inspectoritem::kPrinterShare), kAsking);

    // The scheduler answers: the details fill in for the job shown.
    stopped.Continue();
    EXPECT_TRUE(Eventually([&] { return Detail(window, inspectoritem::kPrinterShare) != kAsking; },
                           std::chrono::seconds(60)));
    std::string expectedPort;
    for (const PrinterEntry& printer : jobinspector::InstalledPrinters()) {
        if (printer.name == "hung_office") expectedPort = printer.portName;
    }
    EXPECT_FALSE(expectedPort.empty());
    EXPECT_EQ(Detail(window, inspectoritem::kPrinterPort).toStdString(), expectedPort);
}

TEST(UnansweringSpoolerTest, ANewPrintJobsDialogOpensWithAnEmptyListAndTakesTheDefaultWhenItComes) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("default_office", "raw");
    ASSERT_TRUE(cupsd->Client({"lpadmin", "-d", "default_office"}));
    PanelHarness harness;
    TRegistryDatas2 settings = harness.Settings();
    FakeQuestions questions;
    SpoolerPrinterSource printers;
    {
        StoppedCupsd stopped(*cupsd);
        ASSERT_TRUE(stopped.Stopped());
        TPrintJobSettingsWnd dialog(settings, "", printers, questions);
        dialog.SetNewJobDefaults();
        EXPECT_EQ(dialog.cbPrinters->count(), 0);
        EXPECT_TRUE(PostedEventRunsWhile(dialog, [&] { return printers.Asking(); }));
        // Closed before the answer: the answer finds no dialog and is dropped.
    }
    TPrintJobSettingsWnd dialog(settings, "", printers, questions);
    dialog.SetNewJobDefaults();
    ASSERT_TRUE(Eventually([&] { return !printers.Asking(); }, std::chrono::seconds(60)));
    EXPECT_EQ(dialog.ChosenPrinter(), "default_office");
    EXPECT_NE(dialog.lbPort->text(), kAsking);
}

}  // namespace
