// The about box with both programs' versions, and the help command.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include "PanelHarness.h"
#include "QtPrinters.h"
#include "dialogs/Caboutwnd.h"

namespace {

// Runs `look` on the about box About1Click shows, then closes it with Escape.
void WithAboutBox(TZazeDiriradFrontendWnd& window, const std::function<void(TAboutWnd&)>& look) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TAboutWnd*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        look(*about);
        seen = true;
        QTest::keyClick(about, Qt::Key_Escape);
    });
    window.About1Click();
    EXPECT_TRUE(seen);
}

TEST(AboutBoxTest, ShowsTheVersionsBothProgramsWrote) {
    struct Case {
        const char* service;  // nullptr: never written
        const char* shownService;
    };
    for (const Case& c : {Case{"1.0.3.4", "Service version   : 1.0.3.4"}, Case{nullptr, "Service version   : 1.0"}}) {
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
    TAboutWnd about;
    about.show();
    EXPECT_EQ(about.lbFrontendVersion->text(), "Frontend version: ");
}

TEST(AboutBoxTest, AnyKeyOrAClickClosesIt) {
    const auto closes = [](const std::function<void(TAboutWnd&)>& act) {
        TAboutWnd about;
        about.show();
        act(about);
        return !about.isVisible();
    };
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_A, Qt::Key_F5})
        EXPECT_TRUE(closes([key](TAboutWnd& about) { QTest::keyClick(&about, key); })) << key;
    EXPECT_TRUE(closes([](TAboutWnd& about) { QTest::mouseClick(&about, Qt::LeftButton); }));
    EXPECT_TRUE(closes([](TAboutWnd& about) { QTest::mouseClick(about.lbServiceVersion, Qt::LeftButton); }));
}

TEST(HelpTest, OpensTheHelpFileOfTheStartFolderWithTheDesktopsOpenerOnlyWhenItExists) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    window.QORZazeDiriradHelp1->trigger();
    EXPECT_TRUE(harness.fakes.programs.started.empty());
    EXPECT_TRUE(harness.fakes.questions.asked.empty());

    const std::string help = harness.folder / "Quorvex3.chm";
    testsupport::WriteFile(help, "help");
    window.QORZazeDiriradHelp1->trigger();
    ASSERT_EQ(harness.fakes.programs.started.size(), 1u);
    EXPECT_EQ(harness.fakes.programs.started[0].program, "xdg-open");
    EXPECT_EQ(harness.fakes.programs.started[0].arguments, std::vector<std::string>{help});

    // An opener that cannot be started is not reported.
    harness.fakes.programs.result = {false, "No such file or directory"};
    window.QORZazeDiriradHelp1->trigger();
    EXPECT_TRUE(harness.fakes.questions.asked.empty());
}

}  // namespace
