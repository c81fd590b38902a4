// The about box with both programs' versions, and the help command.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "PanelHarness.h"
#include "QtPrinters.h"
#include "dialogs/Caboutwnd.h"
#include "dialogs/HelpFile.h"
#include "ports/QtModalQuestions.h"

namespace {

// Runs `look` on the about box About1Click shows, then closes it with Escape.
void WithAboutBox(TZazeDiriradFrontendWnd& window, const std::function<void(TAboutWnd&)>& look) {
    // Set only inside the timer callback, so it proves the callback ran while the about box was
    // up; a window that never showed a modal box leaves it false and fails the final check.
    bool seen = false;
    // A zero-delay single shot runs from the event loop that the modal box starts, so the lambda
    // runs while About1Click is still blocked inside it; it has to be queued before that call.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TAboutWnd*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        look(*about);
        seen = true;
        // Escape ends the modal box, which lets About1Click return.
        QTest::keyClick(about, Qt::Key_Escape);
    });
    // Returns only after the queued callback has closed the box.
    window.About1Click();
    EXPECT_TRUE(seen);
}

TEST(AboutBoxTest, ShowsTheVersionsBothProgramsWrote) {
    struct Case {
        const char* service;  // nullptr: never written
        const char* shownService;
    };
    // The first case shows a written service version as it is; the second writes none and expects
    // "1.0". The frontend line is the same in both cases, and the spacing in the strings is
    // compared exactly.
    for (const Case& c : {Case{"1.0.3.4", "Service version   : 1.0.3.4"}, Case{nullptr, "Service version   : 1.0"}}) {
        // A new harness for each case, so the first case's QORTS_VERS value is not seen by the
        // second.
        PanelHarness harness;
        if (c.service != nullptr) harness.SetRoot("QORTS_VERS", c.service);
        TZazeDiriradFrontendWnd& window = harness.MakeWindow();
        WithAboutBox(window, [&](TAboutWnd& about) {
            EXPECT_EQ(about.lbFrontendVersion->text(), "Frontend version: 1.0.3.2");
            EXPECT_EQ(about.lbServiceVersion->text(), c.shownService);
        });
    }
}

TEST(AboutBoxTest, WithoutAFrontendVersionItsLineEndsAfterTheLabel) {
    // A box built on its own, without the main window, has no frontend version, so its label ends
    // right after "Frontend version: ".
    TAboutWnd about;
    about.show();
    EXPECT_EQ(about.lbFrontendVersion->text(), "Frontend version: ");
}

TEST(AboutBoxTest, AnyKeyOrAClickClosesIt) {
    // Builds a new visible box, applies one input to it and reports whether the box is hidden
    // afterwards.
    const auto closes = [](const std::function<void(TAboutWnd&)>& act) {
        TAboutWnd about;
        about.show();
        act(about);
        return !about.isVisible();
    };
    // Escape, Return, a letter and a function key must each close the box; the key is streamed on
    // failure to show which one did not.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_A, Qt::Key_F5})
        EXPECT_TRUE(closes([key](TAboutWnd& about) { QTest::keyClick(&about, key); })) << key;
    EXPECT_TRUE(closes([](TAboutWnd& about) { QTest::mouseClick(&about, Qt::LeftButton); }));
    // A click on the service label must close the box too, not only a click on the box itself.
    EXPECT_TRUE(closes([](TAboutWnd& about) { QTest::mouseClick(about.lbServiceVersion, Qt::LeftButton); }));
}

// PATH for the length of one test, with a folder of the test's own in front.
class PathWith {
public:
    // getenv returns null when PATH is unset; the saved value is then empty, and the destructor
    // sets PATH to "" rather than removing it.
    explicit PathWith(const std::string& folder) : saved_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
        // The test's folder comes first, so its xdg-open is found before any other.
        setenv("PATH", (folder + ":" + saved_).c_str(), 1);
    }
    // Runs at scope end, so PATH is restored even when an ASSERT leaves the test early.
    ~PathWith() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST(HelpTest, OpensTheHelpFileOfTheStartFolderWithTheDesktopsOpenerOnlyWhenItExists) {
    PanelHarness harness;
    // An opener of the test's own on PATH; the fake starter never runs it.
    const std::string bin = harness.folder / "bin";
    std::filesystem::create_directories(bin);
    // A minimal script; it only needs to exist and be executable so the PATH lookup finds it.
    testsupport::WriteFile(bin + "/xdg-open", "#!/bin/sh\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    const PathWith path(bin);
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    // Quorvex3.chm does not exist yet in the start folder, so the command starts nothing and asks
    // nothing.
    window.Menus().QORZazeDiriradHelp1->trigger();
    EXPECT_TRUE(harness.fakes.programs.started.empty());
    EXPECT_TRUE(harness.fakes.questions.asked.empty());

    const std::string help = harness.folder / "Quorvex3.chm";
    testsupport::WriteFile(help, "help");
    // With the file present, xdg-open is started with the file's full path as its only argument.
    window.Menus().QORZazeDiriradHelp1->trigger();
    ASSERT_EQ(harness.fakes.programs.started.size(), 1u);
    EXPECT_EQ(harness.fakes.programs.started[0].program, "xdg-open");
    EXPECT_EQ(harness.fakes.programs.started[0].arguments, std::vector<std::string>{help});
    EXPECT_TRUE(harness.fakes.questions.asked.empty());

    // An opener that cannot be started is said so, with the reason.
    harness.fakes.programs.result = {false, "No such file or directory"};
    // The fake starter now reports failure, and its reason follows the message's "\r\n".
    window.Menus().QORZazeDiriradHelp1->trigger();
    ASSERT_EQ(harness.fakes.questions.Messages().size(), 1u);
    EXPECT_EQ(harness.fakes.questions.Messages()[0].text,
              "The help viewer 'xdg-open' cannot be started:\r\nNo such file or directory");
}

TEST(HelpTest, WithoutAProgramToOpenItTheHelpSaysSoAsTheLogsDo) {
    PanelHarness harness;
    testsupport::WriteFile(harness.folder / "Quorvex3.chm", "help");
    // Called directly with an opener name found on no PATH, so the lookup fails and nothing is
    // started.
    helpfile::OpenHelp(harness.folder.Path(), harness.fakes.questions, harness.fakes.programs,
                       "quorvex-no-such-opener");
    EXPECT_TRUE(harness.fakes.programs.started.empty());
    ASSERT_EQ(harness.fakes.questions.Messages().size(), 1u);
    const AskedQuestion message = harness.fakes.questions.Messages()[0];
    EXPECT_EQ(message.caption, "Warning");
    EXPECT_EQ(message.text,
              "No program to open the help file is installed (quorvex-no-such-opener was not found).\r\n"
              "Install xdg-utils and a viewer for Quorvex3.chm files.");
}

// The folder choice offers Help (context 1000) when the program gave it a
// helper; its answer is still the folder chosen.
TEST(HelpTest, TheFolderChoiceHasAHelpButton) {
    testsupport::TempDir folder{"quorvex-help"};
    QtModalQuestions questions;
    std::vector<int> contexts;
    // The helper records every context it is called with; exactly one Help click is expected to
    // give {1000}.
    questions.SetHelp([&contexts](int context) { contexts.push_back(context); });
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        auto* buttons = chooser->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        QPushButton* help = buttons->button(QDialogButtonBox::Help);
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        // The click reaches the helper before reject ends the dialog, so contexts holds the entry
        // by the time ChooseFolder returns.
        help->click();
        seen = true;
        chooser->reject();
    });
    // Rejecting gives no folder, so the answer is nullopt even though Help was pressed.
    EXPECT_EQ(questions.ChooseFolder("Select a directory", folder.Path()), std::nullopt);
    EXPECT_TRUE(seen);
    EXPECT_EQ(contexts, std::vector<int>{1000});

    // The file choices have none.
    QTimer::singleShot(0, [] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        auto* buttons = chooser->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Help), nullptr);
        chooser->reject();
    });
    // The return value is not checked; only the missing Help button matters here.
    questions.ChooseOpenFile("Log file", folder / "x.log", "All files (*)");
}

}  // namespace
