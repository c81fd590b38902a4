// The install form's keys: Enter in its edit fields installs; Enter on a
// focused button presses that button, so a focused Abort aborts; Escape
// aborts anywhere. Only the aborting cases run here: installing needs the
// service manager (see the service panel's tests).

#include "DialogFixture.h"
#include "dialogs/Cuserinfownd.h"

namespace {

class InstallForm : public DialogTest {};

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
