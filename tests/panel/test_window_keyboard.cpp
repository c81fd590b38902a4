// The main window from the keyboard alone: the Tab chain in reading order,
// Space and Enter working the control that has the focus, a Ctrl+Tab that
// changes nothing, and a service strip that keeps its width.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <set>

#include "PanelHarness.h"
#include "dialogs/JobSettingsWnd.h"
#include "models/InspectorItems.h"
#include "window/StatisticsTabs.h"

namespace {

// The object name of what has the focus, or of its nearest named parent
// (a tab widget's bar has none of its own).
std::string FocusName() {
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith("qt_")) return name.toStdString();
    }
    return "(none)";
}

// A key to `target` (the focus widget when null).
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* target = nullptr) {
    if (target == nullptr) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

class WindowKeyboardTest : public ::testing::Test {
protected:
    TZazeDiriradFrontendWnd& Open(int state) {
        harness.fakes.service.installed = true;
        harness.fakes.service.state = state;
        harness.AddJob(
            "0",
            {{"NAME", "Faxes"}, {"TYP", "0"}, {"LOGFILEACTIVE", "YES"}, {"LOGFILE", harness.folder / "no-such.log"}});
        harness.AddJob("1", {{"NAME", "Mover"}, {"TYP", "1"}});
        TZazeDiriradFrontendWnd& window = harness.MakeWindow();
        window.StatusTimer()->stop();
        EXPECT_TRUE(TickAndWait(window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    std::vector<std::string> Chain(QWidget& start, bool backwards, size_t steps) {
        start.setFocus(Qt::TabFocusReason);
        std::vector<std::string> chain{FocusName()};
        for (size_t i = 0; i < steps; ++i) {
            Press(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            chain.push_back(FocusName());
        }
        return chain;
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const AskedQuestion& q : harness.fakes.questions.Messages()) texts.push_back(q.text);
        return texts;
    }

    PanelHarness harness;
};

TEST_F(WindowKeyboardTest, TabAndShiftTabWalkEveryControlInReadingOrderAndTheGridIsOneStop) {
    TZazeDiriradFrontendWnd& window = Open(svcstate::kStopped);
    window.JobGrid()->selectRow(0);
    window.InspectorPages()->setCurrentIndex(0);  // the master log page, with its link
    const std::vector<std::string> order = {
        "btnStartService",      "grid1",          "btnAddNewPrintJob", "btnAddNewMoveJob",      "btnEditJob",
        "btnDeleteJob",         "NxPageControl1", "NextInspector1",    "btnActionOnPrintError", "NxPageControl2",
        "btnResetTodayCounter", "btnStartService"};
    EXPECT_EQ(Chain(*window.Strip().StartButton(), false, order.size() - 1), order);
    EXPECT_EQ(Chain(*window.Strip().StartButton(), true, order.size() - 1),
              std::vector<std::string>(order.rbegin(), order.rend()));
    // Walking the grid's rows moves no focus out of it.
    window.JobGrid()->clearSelection();
    window.JobGrid()->setCurrentIndex({});
    window.JobGrid()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    Press(Qt::Key_Right);
    EXPECT_EQ(FocusName(), "grid1");
    EXPECT_EQ(window.SelectedRow(), 1);
}

TEST_F(WindowKeyboardTest, SpaceAndEnterWorkTheControlThatHasTheFocus) {
    TZazeDiriradFrontendWnd& window = Open(svcstate::kStopped);
    window.JobGrid()->selectRow(window.GridModel()->RowOfJob("0"));
    for (int key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        for (QPushButton* button :
             {window.JobButtonRow().AddPrintJobButton(), window.Statistics().btnResetTodayCounter}) {
            QSignalSpy clicked(button, &QPushButton::clicked);
            button->setFocus(Qt::TabFocusReason);
            Press(key, Qt::NoModifier, button);
            EXPECT_EQ(clicked.count(), 1) << button->objectName().toStdString();
        }
    }

    // The grid: Enter edits the row's job, Space switches it (its question is asked).
    bool edited = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TJobSettingsWnd*>(QApplication::activeModalWidget())) {
            edited = true;
            dialog->reject();
        }
    });
    poll.start(10);
    window.JobGrid()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Return, Qt::NoModifier, window.JobGrid());
    EXPECT_TRUE(edited) << "Enter opens the job's dialog";
    poll.stop();
    harness.fakes.questions.asked.clear();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // On the row the focus is on, selected or not yet.
    window.JobGrid()->clearSelection();
    window.JobGrid()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space, Qt::NoModifier, window.JobGrid());
    ASSERT_EQ(Messages().size(), 1u) << "Space asks to switch the job";
    EXPECT_NE(Messages()[0].find("Job 'Faxes'"), std::string::npos) << Messages()[0];

    // The job inspector: Enter on "Open logfile" opens the job's log (here: says it is missing).
    harness.fakes.questions.asked.clear();
    InspectorView& inspector = *window.JobInspector();
    const QList<QTreeWidgetItem*> open = inspector.findItems("Open logfile", Qt::MatchRecursive, 1);
    ASSERT_EQ(open.size(), 1);
    inspector.setCurrentItem(open.first());
    inspector.setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Enter, Qt::KeypadModifier, &inspector);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Logfile not exists in filesystem"});

    // The master log page: Space on a switch's row opens its list.
    window.InspectorPages()->setCurrentIndex(0);
    InspectorView& overview = *window.OverviewInspector();
    auto* choice = overview.findChild<QComboBox*>(inspectoritem::kMasterLogSwitch);
    ASSERT_NE(choice, nullptr);
    for (QTreeWidgetItemIterator it(&overview); *it != nullptr; ++it) {
        if (overview.itemWidget(*it, 1) == choice) overview.setCurrentItem(*it);
    }
    overview.setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space, Qt::NoModifier, &overview);
    ASSERT_TRUE(Eventually([&] { return choice->view()->isVisible(); })) << "the list opened";
    // Choosing redraws the page: the keys stay on the switch's row there.
    QTest::keyClick(choice->view(), Qt::Key_Down);
    QTest::keyClick(choice->view(), Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] { return harness.Root("MASTERLOGENABLED") == "NO"; })) << "the choice is stored";
    EXPECT_EQ(window.focusWidget(), &overview);
    ASSERT_NE(overview.currentItem(), nullptr);
    EXPECT_EQ(overview.itemWidget(overview.currentItem(), 1),
              overview.findChild<QComboBox*>(inspectoritem::kMasterLogSwitch));
}

// A service button is disabled while its request is out; the focus it
// handed on comes back once it takes keys again, so a second Space stops
// the service rather than switching a job in the grid.
TEST_F(WindowKeyboardTest, AServiceButtonWorkedByKeyHasTheFocusBackOnceItIsEnabled) {
    harness.SetRoot("MASTERERRORLOGFILE", harness.folder / "error.log");
    harness.SetRoot("MASTERLOGFILE", harness.folder / "master.log");
    TZazeDiriradFrontendWnd& window = Open(svcstate::kStopped);
    harness.fakes.service.acceptsRequests = true;
    QPushButton* startStop = window.Strip().StartButton();
    startStop->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space, Qt::NoModifier, startStop);
    ASSERT_TRUE(Eventually([&] { return !window.Strip().Asking(); }));
    ASSERT_EQ(harness.fakes.service.requests, std::vector<std::string>{"start"});
    EXPECT_FALSE(startStop->hasFocus()) << "held while the service starts";
    harness.fakes.service.state = svcstate::kRunning;
    ASSERT_TRUE(TickAndWait(window));
    EXPECT_EQ(startStop->text(), "Stop service");
    EXPECT_TRUE(startStop->hasFocus());
}

TEST_F(WindowKeyboardTest, CtrlTabChangesNoSelectionAnywhere) {
    TZazeDiriradFrontendWnd& window = Open(svcstate::kStopped);
    window.JobGrid()->selectRow(1);
    const int inspectorPage = window.InspectorPages()->currentIndex();
    const int statisticsPage = window.Statistics().currentIndex();
    QTabBar* inspectorTabs = window.InspectorPages()->findChild<QTabBar*>();
    QTabBar* statisticsTabs = window.Statistics().findChild<QTabBar*>();
    for (QWidget* focus : {static_cast<QWidget*>(window.JobGrid()), static_cast<QWidget*>(inspectorTabs),
                           static_cast<QWidget*>(statisticsTabs), static_cast<QWidget*>(window.JobInspector())}) {
        SCOPED_TRACE(focus->metaObject()->className());
        for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
            focus->setFocus(Qt::TabFocusReason);
            Press(modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
            EXPECT_EQ(window.SelectedRow(), 1);
            EXPECT_EQ(window.InspectorPages()->currentIndex(), inspectorPage);
            EXPECT_EQ(window.Statistics().currentIndex(), statisticsPage);
            EXPECT_EQ(QApplication::focusWidget(), focus);
        }
    }
}

// The strip's captions differ in width from state to state; the strip, and
// the right panel's edge beside it, do not move.
TEST_F(WindowKeyboardTest, TheServiceStripKeepsOneWidthInEveryServiceState) {
    TZazeDiriradFrontendWnd& window = Open(svcstate::kStopped);
    window.resize(800, window.height());
    std::vector<int> strip;
    std::vector<int> rightEdge;
    for (int state : {svcstate::kStopped, svcstate::kRunning, svcstate::kPaused, svcstate::kStartPending,
                      svcstate::kContinuePending, svcstate::kStopped}) {
        SCOPED_TRACE(state);
        harness.fakes.service.state = state;
        ASSERT_TRUE(TickAndWait(window));
        QApplication::processEvents();
        strip.push_back(window.Strip().minimumSizeHint().width());
        rightEdge.push_back(window.RightPanel()->mapTo(&window, QPoint(0, 0)).x());
        // Every caption whole on its button.
        for (QPushButton* button : {window.Strip().StartButton(), window.Strip().PauseButton()})
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    EXPECT_EQ(std::set<int>(strip.begin(), strip.end()).size(), 1u);
    EXPECT_EQ(std::set<int>(rightEdge.begin(), rightEdge.end()).size(), 1u);
}

// Each menu opens with Alt and its letter, and every entry of a menu (the
// menu bar and the grid's pop-up included) has a letter no other entry of
// that menu has.
TEST_F(WindowKeyboardTest, EveryMenuOpensWithAltAndItsLetterAndNoTwoEntriesOfAMenuShareOne) {
    TZazeDiriradFrontendWnd& window = Open(svcstate::kStopped);
    const auto letterOf = [](const QString& text) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        return mnemonic.isEmpty() ? 0 : mnemonic[0].key();
    };
    const auto expectOwnLetters = [&](const QList<QAction*>& entries, const QString& menu) {
        std::set<int> letters;
        for (const QAction* entry : entries) {
            if (entry->isSeparator()) continue;
            const int letter = letterOf(entry->text());
            EXPECT_NE(letter, 0) << menu.toStdString() << ": " << entry->text().toStdString();
            EXPECT_TRUE(letters.insert(letter).second) << menu.toStdString() << ": " << entry->text().toStdString();
        }
    };
    const QList<QAction*> titles = window.menuBar()->actions();
    expectOwnLetters(titles, "menu bar");
    expectOwnLetters(window.Menus().PopupMenu1->actions(), "pop-up");
    for (const QAction* title : titles) {
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr);
        expectOwnLetters(menu->actions(), title->text());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, static_cast<Qt::Key>(letterOf(title->text())), Qt::AltModifier);
        EXPECT_TRUE(Eventually([&] { return menu->isVisible(); }, std::chrono::seconds(2)))
            << title->text().toStdString();
        // Escape closes it, and a second leaves the menu bar.
        QTest::keyClick(menu, Qt::Key_Escape);
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
        EXPECT_TRUE(Eventually([&] { return !menu->isVisible(); }, std::chrono::seconds(2)));
    }
}

}  // namespace
