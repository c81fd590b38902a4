/*
 * Asks the panel's modal questions through Qt dialogs parented to parent_. MessageBox splits its
 * flags through the masks into an icon part and a button part and maps the pressed button back to
 * an mb code. The folder and file choosers share Chosen, so a dialog that returns no path gives an
 * empty optional.
 */
#include "QtModalQuestions.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Only the bits under kIconMask are compared, so button bits in the same flags do not change the
// choice; any other icon value shows no icon.
QMessageBox::Icon IconOf(unsigned flags) {
    switch (flags & mb::kIconMask) {
        case mb::MB_ICONERROR: return QMessageBox::Critical;
        case mb::MB_ICONQUESTION: return QMessageBox::Question;
        case mb::MB_ICONWARNING: return QMessageBox::Warning;
        case mb::MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// Example: MB_YESNO | MB_ICONWARNING keeps only MB_YESNO here and gives Yes and No; an unlisted
// button set falls back to a single Ok.
QMessageBox::StandardButtons ButtonsOf(unsigned flags) {
    switch (flags & mb::kButtonMask) {
        case mb::MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
        case mb::MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case mb::MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

// The Qt file and folder dialogs return an empty string when cancelled, so an empty path becomes
// nullopt.
std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

int QtModalQuestions::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QMessageBox box(IconOf(flags), Q(caption), Q(text), ButtonsOf(flags), parent_);
    switch (box.exec()) {
        case QMessageBox::Ok: return mb::IDOK;
        case QMessageBox::Yes: return mb::IDYES;
        case QMessageBox::No: return mb::IDNO;
        // Any other result, such as closing the box without a button, is a cancel; a Yes/No box
        // has no Cancel, so there it reads as IDNO.
        default: return (flags & mb::kButtonMask) == mb::MB_YESNO ? mb::IDNO : mb::IDCANCEL;
    }
}

bool QtModalQuestions::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent_, Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
    // value is written only when the dialog is accepted, so a cancelled query leaves the caller's
    // text as it was.
    if (ok) value = typed.toStdString();
    return ok;
}

std::optional<std::string> QtModalQuestions::ChooseFolder(const std::string& caption, const std::string& startFolder) {
    return Chosen(QFileDialog::getExistingDirectory(parent_, Q(caption), Q(startFolder)));
}

std::optional<std::string> QtModalQuestions::ChooseOpenFile(const std::string& caption, const std::string& startFile,
                                                            const std::string& filter) {
    return Chosen(QFileDialog::getOpenFileName(parent_, Q(caption), Q(startFile), Q(filter)));
}

std::optional<std::string> QtModalQuestions::ChooseSaveFile(const std::string& caption, const std::string& startFile,
                                                            const std::string& filter) {
    // The files chosen here are logs, appended to and never replaced: a
    // "replace?" question would only alarm the administrator.
    return Chosen(QFileDialog::getSaveFileName(parent_, Q(caption), Q(startFile), Q(filter), nullptr,
                                               QFileDialog::DontConfirmOverwrite));
}
