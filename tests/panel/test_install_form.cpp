// The install form's keys: Enter in its edit fields installs; Enter on a
// focused button presses that button, so a focused Abort aborts; Escape
// aborts anywhere. The install request goes to the manager off the
// window's thread, the form busy meanwhile.

#include "DialogFixture.h"
#include "PanelHarness.h"
#include "dialogs/Cuserinfownd.h"

namespace {

class InstallForm : public DialogTest {};

// A manager that does not answer (held) leaves the window answering and the
// form busy: nothing in it works, Escape and the window's close box
// included, until the answer comes. A refusal then says the manager's
// reason and the form can be used again; an existing registration counts as
// installed and closes the form.
TEST_F(InstallForm, TheRequestWaitsOffTheWindowsThreadWithTheFormBusy) {
    TUserInfoWnd form(nullptr, questions, service);
    form.FInstallName = "QuorvexInstallTest";
    service.refusal = "The account name is invalid";
    Activate(form);
    form.edUser->setText("nobody");
    service.Hold();
    form.btnInstall->click();
    EXPECT_TRUE(PostedEventRunsWhile(form, [&] { return form.Installing(); }));
    for (QWidget* control : std::initializer_list<QWidget*>{form.edUser, form.edPass, form.btnInstall, form.btnAbort})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(form.lbInstalling->isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    form.close();
    EXPECT_TRUE(form.isVisible()) << "a form whose request is out closed";
    EXPECT_TRUE(questions.Messages().empty());

    service.Release();
    ASSERT_TRUE(Eventually([&] { return !form.Installing(); }));
    ASSERT_EQ(questions.Messages().size(), 1u);
    EXPECT_EQ(questions.Messages()[0].text, "Error installing service:\nThe account name is invalid");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.FInstallResult, -1);
    EXPECT_TRUE(form.btnInstall->isEnabled());
    EXPECT_TRUE(form.edUser->isEnabled());
    EXPECT_FALSE(form.lbInstalling->isVisible());

    service.registered = true;
    QTest::keyClick(form.edUser, Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] { return !form.Installing(); }));
    EXPECT_EQ(form.FInstallResult, 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(questions.Messages().size(), 1u);
}

TEST_F(InstallForm, EnterOnTheFocusedAbortButtonAborts) {
    TUserInfoWnd form(nullptr, questions, service);
    form.FInstallName = "QuorvexKeyTest";
    Activate(form);
    form.edUser->setText("nobody");
    form.btnAbort->setFocus();
    ASSERT_EQ(FocusName(), "btnAbort");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        form.show();
        form.btnAbort->setFocus();
        QTest::keyClick(&form, key);  // reaches the focused button
        EXPECT_EQ(form.FInstallResult, -1);
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(questions.Messages().empty()) << "no install was tried";
    }
}

TEST_F(InstallForm, EscapeAbortsFromTheFieldsAndTheButtons) {
    TUserInfoWnd form(nullptr, questions, service);
    const std::vector<QWidget*> places = {form.edUser, form.edPass, form.btnInstall, form.btnAbort};
    for (QWidget* place : places) {
        Activate(form);
        place->setFocus();
        QTest::keyClick(place, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible()) << place->objectName().toStdString();
        EXPECT_EQ(form.FInstallResult, -1);
    }
    EXPECT_TRUE(questions.Messages().empty());
}

}  // namespace
