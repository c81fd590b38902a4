// Where and how large the windows open on a laptop's screen (the test runs
// once on a 1366 x 768 and once on a 1280 x 800 screen): the main window's
// first start and its stored placement, and every window and dialog fitting
// the screen with every button reachable.

#include <QAbstractButton>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QtTest/QTest>

#include "DialogFixture.h"
#include "PanelHarness.h"
#include "dialogs/Caboutwnd.h"
#include "dialogs/Cuserinfownd.h"
#include "dialogs/ExternalViewerWnd.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "dialogs/PrintJobSettingsWnd.h"
#include "dialogs/PrinterConditionsWnd.h"
#include "models/JobGridColumns.h"

namespace {

QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The global rectangle of `widget`.
QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// The window lies on the screen, and each of its shown buttons lies inside
// it, once the area that scrolls it (if any) has scrolled it into view.
void ExpectFitsWithEveryButtonReachable(QWidget& window, const char* name) {
    SCOPED_TRACE(name);
    QApplication::processEvents();
    EXPECT_TRUE(Screen().contains(window.frameGeometry()))
        << "window " << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->window() != &window) continue;
        for (QWidget* up = button->parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* scroller = qobject_cast<QScrollArea*>(up)) scroller->ensureWidgetVisible(button);
        }
        QApplication::processEvents();
        const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window.rect().contains(inWindow))
            << button->objectName().toStdString() << " " << button->text().toStdString();
    }
}

TEST(WindowGeometry, TheScreenIsALaptopsOne) {
    const QSize size = Screen().size();
    EXPECT_TRUE(size == QSize(1366, 768) || size == QSize(1280, 800)) << size.width() << "x" << size.height();
}

TEST(WindowGeometry, TheFirstStartShowsTheDesignClientAreaBelowTheMenus) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    QApplication::processEvents();
    EXPECT_EQ(window.width(), TZazeDiriradFrontendWnd::kDesignWidth);
    EXPECT_EQ(window.height() - window.menuBar()->height(), TZazeDiriradFrontendWnd::kDesignHeight);
    ExpectFitsWithEveryButtonReachable(window, "main window");
}

TEST(WindowGeometry, OneStoredAxisKeepsTheWindowSystemsPlaceOnTheOther) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        QPoint expected;
    };
    // Where the window system put the window's client area (WndLeft and
    // WndTop are the client area's place, below the frame's title bar).
    const QPoint system(137, 15);
    for (const Case& c :
         {Case{"top alone", {{"WndTop", "70"}}, {137, 70}}, Case{"left alone", {{"WndLeft", "60"}}, {60, 15}},
          Case{"both", {{"WndLeft", "60"}, {"WndTop", "70"}}, {60, 70}}}) {
        PanelHarness harness;
        for (const auto& [name, value] : c.stored) harness.SetRoot(name, value);
        TZazeDiriradFrontendWnd& window = harness.MakeWindow(false);
        window.setGeometry(QRect(system, window.size()));
        window.show();
        // QTRY_* report to QTest, not to GoogleTest: wait with qWaitFor.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry().topLeft() == c.expected; }))
            << c.name << ": " << window.geometry().x() << "," << window.geometry().y();
    }
}

TEST(WindowGeometry, APlacementSavedOnALargerScreenIsClampedToThisOne) {
    PanelHarness harness;
    harness.SetRoot("WndLeft", "1500");
    harness.SetRoot("WndTop", "900");
    harness.SetRoot("WndWidth", "2600");
    harness.SetRoot("WndHeight", "1700");
    harness.SetRoot("PanRightWidth", "600");
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    QApplication::processEvents();
    ExpectFitsWithEveryButtonReachable(window, "main window placed on a larger screen");
    const std::vector<QWidget*> parts = {window.RightPanel(), &window.Statistics(), window.JobGrid(),
                                         window.JobButtonRow().DeleteButton(), window.statusBar()};
    for (const QWidget* part : parts) {
        EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
        EXPECT_TRUE(Screen().contains(GlobalRect(part))) << part->objectName().toStdString();
    }
}

// The right panel closed with its page's close box, the window closed and
// opened again, the panel shown: it has the width it had before.
TEST(WindowGeometry, AClosedRightPanelComesBackAtTheWidthItHad) {
    PanelHarness harness;
    constexpr int kWidth = 420;  // wider than the design's 334
    {
        TZazeDiriradFrontendWnd& window = harness.MakeWindow();
        QApplication::processEvents();
        const QList<int> sizes = window.RightSplitter()->sizes();
        window.RightSplitter()->setSizes({sizes[0] + sizes[1] - kWidth, kWidth});
        QApplication::processEvents();
        ASSERT_EQ(window.RightPanel()->width(), kWidth);
        emit window.InspectorPages()->tabCloseRequested(0);
        QApplication::processEvents();
        ASSERT_FALSE(window.RightPanelVisible());
        harness.CloseWindow();
    }
    EXPECT_EQ(harness.Root("PanRightWidth"), std::to_string(kWidth));
    EXPECT_EQ(harness.Root("PanRightVisible"), "NO");

    TZazeDiriradFrontendWnd& again = harness.MakeWindow();
    QApplication::processEvents();
    again.Menus().mm_ViewOverviewwindow1->trigger();
    EXPECT_TRUE(Eventually([&] { return again.RightPanel()->width() == kWidth; })) << again.RightPanel()->width();
    // Hidden and shown again while the window is open: the same.
    again.Menus().mm_ViewOverviewwindow1->trigger();
    QApplication::processEvents();
    again.Menus().mm_ViewOverviewwindow1->trigger();
    EXPECT_TRUE(Eventually([&] { return again.RightPanel()->width() == kWidth; })) << again.RightPanel()->width();
}

TEST(WindowGeometry, NamesAndNextRunTimesShowWholeAndTheStatusTextMovesNothing) {
    PanelHarness harness;
    const QString longName = "Job Nummer 4711 Faxeingang Buchhaltung";
    harness.AddJob("0", {{"NAME", longName.toStdString()}, {"TYP", "0"}, {"ACTIVE", "NO"}});
    harness.AddJob("1", {{"NAME", "Scans"}, {"TYP", "1"}, {"ACTIVE", "YES"}});
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    QApplication::processEvents();
    window.GridModel()->SetNextRun("0", "12.12.2026 19:30:00");
    window.GridModel()->SetRunState("0", RunState::Running);  // bold
    QApplication::processEvents();
    QFont face = window.JobGrid()->font();
    face.setBold(true);
    face.setItalic(true);
    const QFontMetrics metrics(face);
    // The cell's text area is the column less the style's margins.
    EXPECT_GE(window.JobGrid()->columnWidth(jobcol::kName), metrics.horizontalAdvance(longName) + 8);
    EXPECT_GE(window.JobGrid()->columnWidth(jobcol::kNextRun), metrics.horizontalAdvance("12.12.2026 19:30:00") + 8);
    EXPECT_LE(window.JobGrid()->columnWidth(jobcol::kName), window.JobGrid()->viewport()->width());

    // The running dots change the status text, not the place of the buttons.
    window.Strip().show();
    QApplication::processEvents();
    QList<int> places;
    for (const char* text : {"Running", "Running .", "Running .....", "Not running", "Paused"}) {
        window.Strip().StatusLabel()->setText(text);
        QApplication::processEvents();
        places << window.Strip().StartButton()->x() << window.RightPanel()->x();
    }
    for (int i = 2; i < places.size(); ++i) EXPECT_EQ(places[i], places[i % 2]) << i;
}

// At the window's default size: the account's caption, the state's caption
// and the state whole, the account below its caption and cut only where a
// long one has no room (whole in the hints); the strip, its buttons and the
// right panel in one place in every state.
TEST(WindowGeometry, TheStripKeepsItsCaptionsWholeAndItsWidthInEveryState) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    ServiceStrip& strip = window.Strip();
    strip.show();
    QApplication::processEvents();
    auto* caption = strip.findChild<QLabel*>("nxUserAccount");
    auto* stateCaption = strip.findChild<QLabel*>("NxLabel9");
    QLabel* account = strip.UserAccountLabel();
    const auto whole = [](const QLabel* label) {
        return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text());
    };
    const QString longAccount = "EXAMPLEDOMAIN\\" + QString(40, 'a');
    QList<int> places;
    for (const QString& name : {QString("root"), longAccount}) {
        strip.SetUserAccount(name);
        for (int code : {svcstate::kRunning, svcstate::kPaused, svcstate::kStopped, svcstate::kStartPending}) {
            strip.ShowState(code);
            QApplication::processEvents();
            SCOPED_TRACE(name.toStdString() + " in state " + std::to_string(code));
            EXPECT_TRUE(whole(caption)) << caption->width();
            EXPECT_TRUE(whole(stateCaption));
            EXPECT_TRUE(whole(strip.StatusLabel()));
            EXPECT_GE(account->y(), caption->y() + caption->height());
            EXPECT_EQ(account->x(), caption->x());
            places << strip.width() << strip.StatusLabel()->x() << strip.StartButton()->x() << window.RightPanel()->x();
        }
        EXPECT_EQ(whole(account), name == "root");
        for (QLabel* label : {caption, account}) EXPECT_EQ(label->toolTip(), "Running Useraccount: " + name);
    }
    for (int i = 4; i < places.size(); ++i) EXPECT_EQ(places[i], places[i % 4]) << i;
}

class DialogGeometry : public DialogTest {};

TEST_F(DialogGeometry, EveryDialogFitsTheScreenWithEveryButtonReachable) {
    printers.printers = {{"laser1", "L1", "Floor 1", "ipp://l1", "Generic PCL"}};
    printers.defaultName = "laser1";
    AddJob("0", {{"NAME", "Faxes"}, {"TYP", "0"}, {"RXRFILES", "YES"}, {"CREATESUBDIRS", "YES"}});
    AddJob("1", {{"NAME", "Scans"}, {"TYP", "1"}});
    {
        TPrintJobSettingsWnd dialog(settings, "0", printers, questions);
        dialog.show();
        ExpectFitsWithEveryButtonReachable(dialog, "print job");
        EXPECT_LT(dialog.minimumHeight(), Screen().height() / 2) << "the groups scroll, the dialog can be lowered";
    }
    {
        TPrintJobSettingsWnd dialog(settings, "", printers, questions);
        dialog.show();
        ExpectFitsWithEveryButtonReachable(dialog, "new print job");
    }
    {
        TMoveJobSettingsWnd dialog(settings, "1", questions);
        dialog.show();
        ExpectFitsWithEveryButtonReachable(dialog, "move job");
    }
    {
        TActionsOnPrinterErrorsWnd dialog;
        dialog.show();
        ExpectFitsWithEveryButtonReachable(dialog, "printer conditions");
    }
    {
        TExternalViewerWnd dialog(questions);
        dialog.show();
        ExpectFitsWithEveryButtonReachable(dialog, "viewer");
    }
    {
        TUserInfoWnd form(nullptr, questions, service);
        form.show();
        ExpectFitsWithEveryButtonReachable(form, "install form");
    }
    {
        TAboutWnd about;
        about.show();
        ExpectFitsWithEveryButtonReachable(about, "about box");
    }
}

}  // namespace
