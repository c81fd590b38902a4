// A print scheduler that accepts and does not answer (stopped with
// SIGSTOP, as a hung or overloaded one is): the window and its dialogs go
// on handling events, show what they have, say when it gave no answer in
// its time-out, ask again, and fill in once it answers.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <QApplication>
#include <QTimer>
#include <fstream>

#include "PanelHarness.h"
#include "Spooler.h"
#include "cupsd_fixture.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "models/InspectorItems.h"
#include "window/JobManagement.h"

namespace {

const QString kAsking = QStringLiteral("\u2026");
const QString kNoAnswer = QString::fromUtf8(jobinspector::kNoSchedulerAnswer);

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

// The spooler's time-out shortened, so a question goes unanswered in about
// two seconds (its second is libcups' own wait); put back at the end.
class ShortSpoolerTimeout {
public:
    ShortSpoolerTimeout() { SetSpoolerTimeout(std::chrono::milliseconds(1000)); }
    ~ShortSpoolerTimeout() { SetSpoolerTimeout(previous_); }

private:
    std::chrono::milliseconds previous_ = GetSpoolerTimeout();
};

std::string PortOf(const std::string& name) {
    for (const PrinterEntry& printer : jobinspector::InstalledPrinters().value_or(std::vector<PrinterEntry>())) {
        if (printer.name == name) return printer.portName;
    }
    return "";
}

TEST(UnansweringSpoolerTest, TheInspectorAndThePrintJobDialogWaitWithoutHoldingTheWindow) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("hung_office", "raw");
    const std::string expectedPort = PortOf("hung_office");
    ASSERT_FALSE(expectedPort.empty());
    PanelHarness harness;
    harness.AddJob("0", {{"NAME", "Faxes"}, {"TYP", "0"}, {"SELPRINTER", "hung_office"}, {"IMGDIR", "/in"}});
    harness.AddJob("1", {{"NAME", "Mover"}, {"TYP", "1"}, {"IMGDIR", "/in/m"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.StatusTimer()->stop();
    const auto rowOf = [&](const char* key) { return window.GridModel()->RowOfJob(key); };

    ShortSpoolerTimeout shortTimeout;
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
    // No answer in the time-out is said as such, never as a printer
    // without details, and the window still answers while it asks again.
    EXPECT_TRUE(Eventually([&] { return Detail(window, inspectoritem::kPrinterShare) == kNoAnswer; },
                           std::chrono::seconds(30)));
    EXPECT_EQ(Detail(window, inspectoritem::kPrinterName), "hung_office");
    EXPECT_TRUE(PostedEventRunsWhile(window, [&] { return Detail(window, inspectoritem::kPrinterPort) == kAsking; }));

    // The edit dialog opens at once with the stored printer; it too says
    // that no answer came and keeps the stored printer, which a save
    // meanwhile keeps. Once the scheduler answers the list fills in.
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
        EXPECT_TRUE(Eventually([&] { return dialog->lbShareName->text() == kNoAnswer; }, std::chrono::seconds(30)));
        EXPECT_EQ(dialog->cbPrinters->count(), 1);
        EXPECT_EQ(dialog->ChosenPrinter(), "hung_office");
        dialog->SaveJobSettings("0", false);

        stopped.Continue();
        EXPECT_TRUE(
            Eventually([&] { return dialog->lbPort->text().toStdString() == expectedPort; }, std::chrono::seconds(60)));
        EXPECT_EQ(dialog->ChosenPrinter(), "hung_office");
        EXPECT_GE(dialog->cbPrinters->count(), 1);
        EXPECT_NE(dialog->lbShareName->text(), kNoAnswer);
        dialog->reject();
    });
    poll->start(10);
    JobManagement::Of(window)->grid1DblClick();
    poll->deleteLater();
    ASSERT_TRUE(checked) << "the dialog did not open";
    EXPECT_EQ(harness.Settings().ReadJobValue("0", "SELPRINTER"), "hung_office");

    // The inspector's next question is answered: the details fill in for the job shown.
    EXPECT_TRUE(Eventually([&] { return Detail(window, inspectoritem::kPrinterPort).toStdString() == expectedPort; },
                           std::chrono::seconds(60)));
    EXPECT_NE(Detail(window, inspectoritem::kPrinterShare), kNoAnswer);
}

TEST(UnansweringSpoolerTest, ANewPrintJobsDialogOpensWithAnEmptyListAndTakesTheDefaultWhenItComes) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("default_office", "raw");
    ASSERT_TRUE(cupsd->Client({"lpadmin", "-d", "default_office"}));
    PanelHarness harness;
    TRegistryDatas2 settings = harness.Settings();
    FakeQuestions questions;
    SpoolerPrinterSource printers;
    ShortSpoolerTimeout shortTimeout;
    StoppedCupsd stopped(*cupsd);
    ASSERT_TRUE(stopped.Stopped());
    {
        TPrintJobSettingsWnd dialog(settings, "", printers, questions);
        dialog.SetNewJobDefaults();
        EXPECT_EQ(dialog.cbPrinters->count(), 0);
        EXPECT_TRUE(PostedEventRunsWhile(dialog, [&] { return printers.Asking(); }));
        // Closed before the answer: the answer finds no dialog and is dropped.
    }
    TPrintJobSettingsWnd dialog(settings, "", printers, questions);
    dialog.SetNewJobDefaults();
    // No answer is no list of no printers: nothing chosen, nothing to save.
    ASSERT_TRUE(Eventually([&] { return dialog.lbShareName->text() == kNoAnswer; }, std::chrono::seconds(30)));
    EXPECT_EQ(dialog.cbPrinters->count(), 0);
    EXPECT_EQ(dialog.ChosenPrinter(), "");
    stopped.Continue();
    ASSERT_TRUE(Eventually([&] { return dialog.ChosenPrinter() == "default_office"; }, std::chrono::seconds(60)));
    EXPECT_EQ(dialog.lbPort->text().toStdString(), PortOf("default_office"));
}

}  // namespace
