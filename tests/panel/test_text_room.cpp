// Texts the panel shows whole: the dates of the job grid in the bold rows of
// running and failed jobs, and the titles of the questions it asks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

#include "PanelHarness.h"
#include "models/JobGridColumns.h"
#include "ports/QtModalQuestions.h"

namespace {

TEST(TextRoom, DatesAndPendingSwitchesShowWholeInTheBoldRowsOfRunningAndFailedJobs) {
    PanelHarness harness;
    // Wide digits; the grid's rows come from the store.
    harness.AddJob("0", {{"NAME", "Faxes"},
                         {"TYP", "0"},
                         {"ACTIVE", "YES"},
                         {"CREATED", "28.08.2088 08:08"},
                         {"LASTCHANGE", "13.12.2026 02:48"}});
    harness.AddJob("1", {{"NAME", "Scans"},
                         {"TYP", "1"},
                         {"ACTIVE", "YES"},
                         {"CREATED", "30.09.2099 09:59"},
                         {"LASTCHANGE", "00.00.0000 00:00"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    QApplication::processEvents();
    window.GridModel()->SetRunState("0", RunState::Running);
    window.GridModel()->SetRunState("1", RunState::FatalError);

    const QStyle* style = window.JobGrid()->style();
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, window.JobGrid()) + 1);
    const auto expectWhole = [&](int row, int column) {
        const QModelIndex cell = window.GridModel()->index(row, column);
        const QString text = cell.data().toString();
        if (text.isEmpty()) return;
        // The font the cell is drawn in: the view's, as the row asks for it.
        QFont drawn = window.JobGrid()->font();
        const QVariant asked = cell.data(Qt::FontRole);
        if (asked.isValid()) drawn = qvariant_cast<QFont>(asked).resolve(drawn);
        ASSERT_TRUE(drawn.bold()) << row << " " << column;
        EXPECT_GE(window.JobGrid()->columnWidth(column), QFontMetrics(drawn).horizontalAdvance(text) + margins)
            << text.toStdString() << " in column " << column;
    };
    // A start time, then the texts of a switch that waits for the job database.
    for (const char* nextRun : {"28.08.2088 08:08:58", jobrows::kActivationPending, jobrows::kDeactivationPending}) {
        window.GridModel()->SetNextRun("0", nextRun);
        window.GridModel()->SetNextRun("1", nextRun);
        QApplication::processEvents();
        for (int row = 0; row < 2; ++row) {
            for (int column : {jobcol::kCreated, jobcol::kLastChange, jobcol::kNextRun}) expectWhole(row, column);
        }
    }
}

// The width a title needs: its text in bold beside a frame's icon and buttons.
int TitleNeeds(const QString& caption) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + 100;
}

TEST(TextRoom, QuestionsAreWideEnoughForTheirTitles) {
    QtModalQuestions questions;
    struct Case {
        const char* caption;
        std::function<void()> ask;
    };
    const std::string panelTitle = "Quorvex Service Control Panel";
    std::string name = "Faxes";
    const std::vector<Case> cases = {
        {"Quorvex Service Control Panel",
         [&] { questions.MessageBox("Delete?", panelTitle, mb::MB_YESNO | mb::MB_ICONQUESTION); }},
        {"Quorvex Service Control Panel", [&] { questions.MessageBox("OK", panelTitle, mb::MB_OK); }},
        {"Enter the new Job name", [&] { questions.InputQuery("Enter the new Job name", "Rename Job to:", name); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0;
        QString title;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            width = dialog->width();
            title = dialog->windowTitle();
            if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
                input->reject();
            } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                box->buttons().first()->click();
            }
        });
        c.ask();
        EXPECT_EQ(title, c.caption);
        EXPECT_GE(width, TitleNeeds(c.caption));
    }
}

}  // namespace
