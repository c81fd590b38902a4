// The real ports the program hands to the window: Qt's message and input
// boxes answer in the Windows manner, programs start detached from an
// argument vector, and the service state comes from the service manager.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "JobDatabaseSchema.h"
#include "PanelHarness.h"
#include "ProcessFiles.h"
#include "ServiceManager.h"
#include "TestSupport.h"
#include "dialogs/MoveJobSettingsWnd.h"
#include "ports/ServiceManagerPort.h"
#include "ports/DetachedProgramStarter.h"
#include "ports/QtModalQuestions.h"

namespace {

// Acts on the modal dialog that the next call opens.
void OnNextDialog(const std::function<void(QWidget&)>& act) {
    // QTimer::singleShot with a zero delay queues the lambda, and it runs only when an event loop
    // turns. The modal dialog's own loop, opened by the call that follows, is that loop. So
    // OnNextDialog must be called before that call, and the action is copied into the lambda
    // because it runs after this function has returned.
    QTimer::singleShot(0, [act] {
        // activeModalWidget gives the topmost modal widget when the timer fires. A null means no
        // dialog had opened yet. The ASSERT inside the lambda only leaves the lambda, so the test
        // records a failure and the pending call must still end on its own.
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

// Clicks one standard button of the next message box. The second ASSERT catches a box built
// without that button, which would otherwise hand click() a null pointer.
void Press(QMessageBox::StandardButton which) {
    OnNextDialog([which](QWidget& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(which), nullptr) << "no such button";
        box->button(which)->click();
    });
}

// Table-driven check: each case gives Windows-style flags, the button to press, and the
// Windows-style result id that MessageBox must return.
TEST(QtModalQuestionsTest, MessageBoxesShowTheAskedButtonsAndReturnThePressedOne) {
    struct Case {
        // Each value combines a button set with at most one icon value; the icon part is taken out
        // with kIconMask further down.
        unsigned flags;
        QMessageBox::StandardButton press;  // NoButton: closed with Escape
        int result;
    };
    // The two Escape cases show what a dismissed box answers: MB_YESNO gives IDNO, and
    // MB_YESNOCANCEL gives IDCANCEL.
    const Case cases[] = {
        {mb::MB_OK | mb::MB_ICONERROR, QMessageBox::Ok, mb::IDOK},
        {mb::MB_YESNO | mb::MB_ICONQUESTION, QMessageBox::Yes, mb::IDYES},
        {mb::MB_YESNO | mb::MB_ICONQUESTION, QMessageBox::No, mb::IDNO},
        {mb::MB_YESNO, QMessageBox::NoButton, mb::IDNO},
        {mb::MB_OKCANCEL | mb::MB_ICONWARNING, QMessageBox::Cancel, mb::IDCANCEL},
        {mb::MB_OKCANCEL, QMessageBox::Ok, mb::IDOK},
        {mb::MB_YESNOCANCEL, QMessageBox::NoButton, mb::IDCANCEL},
        {mb::MB_YESNOCANCEL | mb::MB_ICONINFORMATION, QMessageBox::No, mb::IDNO},
    };
    // One QtModalQuestions instance serves every case, so every MessageBox call needs its own
    // OnNextDialog queued just before it.
    QtModalQuestions questions;
    for (const Case& c : cases) {
        // shownText and shownIcon are captured by reference. The callback fills them inside the
        // modal loop, before MessageBox returns, so they can be checked right after the call.
        QString shownText;
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        OnNextDialog([&, c](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            shownIcon = box->icon();
            if (c.press == QMessageBox::NoButton) {
                // Escape goes to the box itself, so the box's escape handling chooses the result
                // instead of a visible button being clicked.
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(c.press)->click();
            }
        });
        // The loop has no SCOPED_TRACE, so the flags and the pressed button are streamed to name
        // the failing case.
        EXPECT_EQ(questions.MessageBox("Delete the job?", "Quorvex", c.flags), c.result) << c.flags << " " << c.press;
        EXPECT_EQ(shownText.toStdString(), "Delete the job?");
        // The expected icon comes from the masked flags. For example, MB_YESNO alone leaves no
        // icon bits, so the chain ends at NoIcon, while MB_OKCANCEL | MB_ICONWARNING picks
        // Warning.
        const unsigned icon = c.flags & mb::kIconMask;
        const QMessageBox::Icon expectedIcon = icon == mb::MB_ICONERROR         ? QMessageBox::Critical
                                               : icon == mb::MB_ICONQUESTION    ? QMessageBox::Question
                                               : icon == mb::MB_ICONWARNING     ? QMessageBox::Warning
                                               : icon == mb::MB_ICONINFORMATION ? QMessageBox::Information
                                                                                : QMessageBox::NoIcon;
        EXPECT_EQ(shownIcon, expectedIcon) << c.flags;
    }
    // A last call uses an empty caption and plain MB_OK, the simplest box.
    Press(QMessageBox::Ok);
    EXPECT_EQ(questions.MessageBox("Done", "", mb::MB_OK), mb::IDOK);
}

// InputQuery takes the value by reference. It seeds the dialog's text and is overwritten only when
// the dialog is accepted.
TEST(QtModalQuestionsTest, AnInputQueryChangesTheValueOnlyWhenConfirmed) {
    QtModalQuestions questions;
    std::string value = "Old name";
    OnNextDialog([](QWidget& dialog) {
        auto* input = qobject_cast<QInputDialog*>(&dialog);
        ASSERT_NE(input, nullptr);
        // Checks that the dialog opens showing the current value.
        EXPECT_EQ(input->textValue(), "Old name");
        input->setTextValue("New name");
        input->accept();
    });
    EXPECT_TRUE(questions.InputQuery("Enter the new Job name", "Rename Job to:", value));
    EXPECT_EQ(value, "New name");

    // The second round edits the text and then rejects. The value must still hold "New name" from
    // the first round, not "Other".
    OnNextDialog([](QWidget& dialog) {
        auto* input = qobject_cast<QInputDialog*>(&dialog);
        ASSERT_NE(input, nullptr);
        input->setTextValue("Other");
        input->reject();
    });
    EXPECT_FALSE(questions.InputQuery("Enter the new Job name", "Rename Job to:", value));
    EXPECT_EQ(value, "New name");
}

// ---- file choosers

// A chooser lists the start folder while the panel's connection reads
// dest.ABS: finding each entry's type and icon must not open the database's
// files, whose close would drop the connection's locks.
TEST(FileChooserTest, ListingAFolderWithALiveDatabaseKeepsItsLocks) {
    testsupport::TempDir folder("quorvex-chooser");
    const std::string database = folder / "dest.ABS";
    // The schema helper creates the database. A raw sqlite3 connection then opens it and keeps it
    // open through all three choosers.
    jobdb::CreateJobDatabase(database);
    // A file without a suffix and a subfolder give the listing entries of other kinds besides the
    // database and its side files.
    testsupport::WriteFile(folder / "error", "no suffix either");
    std::filesystem::create_directory(folder / "logs");
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &connection), SQLITE_OK);
    // WAL mode plus an open read transaction makes SQLite create the -shm file and take record
    // locks. COMMIT and close come only after the loop, so the locks stay held while every chooser
    // lists the folder.
    ASSERT_EQ(sqlite3_exec(connection, "PRAGMA journal_mode=WAL; BEGIN; SELECT count(*) FROM JobDatas;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The -shm file and a non-empty lock list confirm the precondition. Without them the later
    // comparison would pass without testing anything.
    ASSERT_TRUE(std::filesystem::exists(database + "-shm"));
    const std::vector<std::string> locks = RecordLocksHeld();
    ASSERT_FALSE(locks.empty());

    QtModalQuestions questions;
    // Three chooser kinds: an open chooser started at a file path with two filters, a save chooser
    // with an empty start path, and a folder chooser started at the temp folder.
    const std::function<std::optional<std::string>()> choosers[] = {
        [&] { return questions.ChooseOpenFile("Log file", folder / "error.log", "Log file (*.log);;All files (*)"); },
        [&] { return questions.ChooseSaveFile("Log file", "", "All files (*)"); },
        [&] { return questions.ChooseFolder("Select a directory", folder.Path()); },
    };
    // WhenModal pairs a readiness condition with an action for the next QFileDialog. Here the
    // condition waits until ChooserListed reports the folder listed. The action then rejects 300
    // ms later, which leaves time for any late per-entry work to touch the files before the
    // chooser closes.
    for (const auto& choose : choosers) {
        // Cancelled once every entry has its type and icon.
        WhenModal<QFileDialog>([&](QFileDialog& dialog) { return ChooserListed(dialog, folder.Path()); },
                               [](QFileDialog& dialog) { QTimer::singleShot(300, &dialog, &QDialog::reject); });
        // A rejected chooser returns an empty optional.
        EXPECT_FALSE(choose());
        // The whole list is compared, not just whether it is empty, so losing a single lock among
        // several still fails.
        EXPECT_EQ(RecordLocksHeld(), locks);
    }
    // Return codes are ignored here; only the transaction and the connection are closed.
    sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
}

// The job dialogs offer to create a folder that does not exist: the chooser
// hands a typed one back instead of refusing it.
TEST(FileChooserTest, AFolderTypedInTheChooserIsCreatedAfterTheConfirmation) {
    testsupport::TempDir folder("quorvex-chooser");
    // The settings are backed by registry.db inside the temp folder, so the dialog works against a
    // real store.
    TRegistryDatas2 settings("QOR Zaze Dirirad Service3", folder / "registry.db");
    QtModalQuestions questions;
    // The real QtModalQuestions is passed, so both the chooser and the creation question are
    // genuine Qt dialogs, each handled by its own WhenModal.
    TMoveJobSettingsWnd dialog(settings, "", questions, nullptr);
    const std::string typed = folder / "new/deeper";
    // The condition waits for the chooser's "fileNameEdit" line edit to exist before typing into
    // it.
    WhenModal<QFileDialog>(
        [](QFileDialog& chooser) { return chooser.findChild<QLineEdit*>("fileNameEdit") != nullptr; },
        [&](QFileDialog& chooser) {
            auto* name = chooser.findChild<QLineEdit*>("fileNameEdit");
            name->setText(QString::fromStdString(typed));
            // Return submits the typed path. If the chooser is still visible afterwards, it
            // refused a folder that does not exist yet, so the test records a failure and rejects
            // the chooser, leaving its modal loop so the run does not hang.
            QTest::keyClick(name, Qt::Key_Return);
            if (chooser.isVisible()) {
                ADD_FAILURE() << "the chooser refused the typed folder";
                chooser.reject();
            }
        });
    std::string asked;
    // Answers the creation question. It clicks Yes when the box has one, and otherwise closes the
    // box with 0 so the test cannot block.
    WhenModal<QMessageBox>([](QMessageBox&) { return true; },
                           [&](QMessageBox& box) {
                               asked = box.text().toStdString();
                               if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
                                   yes->click();
                               } else {
                                   box.done(0);
                               }
                           });
    // BrowseFolder opens the chooser first and the question second, the order in which the two
    // handlers fire.
    dialog.BrowseFolder(dialog.ed_SrcDir);
    // The expected question quotes the typed path and breaks its line with \r\n.
    EXPECT_EQ(asked, "The directory '" + typed + "' does not exist.\r\nCreate it?");
    EXPECT_TRUE(std::filesystem::is_directory(typed));
    EXPECT_EQ(dialog.ed_SrcDir->text().toStdString(), typed);
}

// A wildcard typed into a file chooser lists those files and chooses
// nothing; the name typed next is the one chosen.
TEST(FileChooserTest, AWildcardTypedInTheChooserListsFilesAndIsNoName) {
    testsupport::TempDir folder("quorvex-chooser");
    testsupport::WriteFile(folder / "old.txt", "x");
    QtModalQuestions questions;
    // Four pattern kinds: a bare star, a suffix pattern, a single-character '?' and a bracket set.
    for (const QString& wildcard : {QString("*"), QString("*.txt"), QString("fax?.log"), QString("[ab]*")}) {
        QStringList filtersAfterWildcard;
        bool openAfterWildcard = false;
        WhenModal<QFileDialog>(
            [](QFileDialog& chooser) { return chooser.findChild<QLineEdit*>("fileNameEdit") != nullptr; },
            [&](QFileDialog& chooser) {
                auto* name = chooser.findChild<QLineEdit*>("fileNameEdit");
                name->setText(wildcard);
                QTest::keyClick(name, Qt::Key_Return);
                // After Return with a wildcard, the chooser must still be open and its name
                // filters replaced by exactly that pattern.
                openAfterWildcard = chooser.isVisible();
                filtersAfterWildcard = chooser.nameFilters();
                // A plain name follows. Its Return should accept the chooser, and the reject only
                // runs if the chooser stayed open.
                name->setText("error.log");
                QTest::keyClick(name, Qt::Key_Return);
                if (chooser.isVisible()) chooser.reject();
            });
        // The save chooser starts at start.log. The name typed afterwards is error.log in the same
        // folder, a file that does not exist.
        const std::optional<std::string> chosen =
            questions.ChooseSaveFile("Error log", folder / "start.log", "Log file (*.log)");
        EXPECT_TRUE(openAfterWildcard) << wildcard.toStdString();
        EXPECT_EQ(filtersAfterWildcard, QStringList{wildcard});
        // value_or("") lets a cancelled chooser compare as an empty string instead of throwing.
        EXPECT_EQ(chosen.value_or(""), folder / "error.log") << wildcard.toStdString();
    }
}

TEST(DetachedProgramStarterTest, StartsFromAnArgumentVectorAndSaysWhyNot) {
    testsupport::TempDir dir("quorvex-start");
    const std::string marker = dir / "it ran; really";
    DetachedProgramStarter starter;
    // A shell would split the name at the blank and run the part after ';'.
    const StartResult started = starter.StartDetached("/usr/bin/touch", {marker});
    EXPECT_TRUE(started.started) << started.errorText;
    // The program runs detached, so its effect is polled with Eventually instead of being checked
    // as soon as StartDetached returns.
    ASSERT_TRUE(Eventually([&] { return std::ifstream(marker).good(); }));

    // A program that does not exist must come back as not started, with a non-empty reason.
    const StartResult missing = starter.StartDetached(dir / "no-such-program", {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorText.empty());
}

TEST(ServiceManagerPortTest, ReadsRegistrationAndStateFromTheServiceManager) {
    testsupport::TempDir dir("quorvex-svcport");
    // PrivateManager sets both variables for its lifetime and unsets them in its destructor. They
    // are therefore cleared even when an ASSERT leaves the test early.
    struct PrivateManager {
        explicit PrivateManager(const testsupport::TempDir& dir) {
            setenv("QUORVEX_REGISTRY", (dir / "registry.db").c_str(), 1);
            setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
        }
        ~PrivateManager() {
            unsetenv("QUORVEX_REGISTRY");
            unsetenv("QUORVEX_RUNDIR");
        }
    } privateManager(dir);
    // The port is created after the variables are set, and every query below runs while they are
    // in force.
    ServiceManagerPort port;
    EXPECT_FALSE(port.IsInstalled("QORTPrnSrv"));
    // A service that is not registered reports kUnknown, not kStopped.
    EXPECT_EQ(port.QueryState("QORTPrnSrv"), svcstate::kUnknown);

    // Registration goes through TServiceManager directly, so the port is shown reading what
    // another client of the same manager wrote.
    const auto manager = TServiceManager::Open();
    ASSERT_NE(manager, nullptr);
    ServiceConfig config;
    config.name = "QORTPrnSrv";
    config.displayName = "QOR Zaze Dirirad Service";
    config.binaryPath = dir / "Quorvex";
    ASSERT_TRUE(manager->CreateService(config));
    EXPECT_TRUE(port.IsInstalled("QORTPrnSrv"));
    // A freshly created service reads as stopped.
    EXPECT_EQ(port.QueryState("QORTPrnSrv"), svcstate::kStopped);
}

// Sequence: install, duplicate install, pause a stopped service, remove, remove again. LastError
// is read after the success and after each refusal.
TEST(ServiceManagerPortTest, RequestsReachTheManagerAndEachRefusalKeepsOnlyItsOwnReason) {
    testsupport::TempDir dir("quorvex-svcport");
    setenv("QUORVEX_REGISTRY", (dir / "registry.db").c_str(), 1);
    setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
    ServiceManagerPort port;
    EXPECT_FALSE(port.Exists("QORTPrnSrv"));
    ASSERT_TRUE(port.Install("QOR Zaze Dirirad Service", "QORTPrnSrv", dir / "Quorvex", "", ""));
    EXPECT_TRUE(port.Exists("QORTPrnSrv"));
    // A successful Install leaves LastError empty.
    EXPECT_EQ(port.LastError(), "");
    EXPECT_FALSE(port.Install("QOR Zaze Dirirad Service", "QORTPrnSrv", dir / "Quorvex", "", ""));
    // The duplicate install carries the manager's own reason.
    EXPECT_EQ(port.LastError(), "The specified service already exists");
    // Pausing a stopped service is refused; the manager has no reason for
    // it, and the earlier refusal's text does not carry over.
    EXPECT_FALSE(port.Pause("QORTPrnSrv"));
    EXPECT_EQ(port.LastError(), "");
    ASSERT_TRUE(port.Remove("QORTPrnSrv"));
    EXPECT_FALSE(port.Exists("QORTPrnSrv"));
    EXPECT_FALSE(port.Remove("QORTPrnSrv"));
    // A second Remove fails with the port's own text, because the manager gives none for a service
    // that is gone.
    EXPECT_EQ(port.LastError(), "Service couldn't removed, not installed?");
    unsetenv("QUORVEX_REGISTRY");
    unsetenv("QUORVEX_RUNDIR");
}

}  // namespace
