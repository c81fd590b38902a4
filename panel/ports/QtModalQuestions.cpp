#include "ports/QtModalQuestions.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyle>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon IconOf(unsigned flags) {
    switch (flags & mb::kIconMask) {
        case mb::MB_ICONERROR: return QMessageBox::Critical;
        case mb::MB_ICONQUESTION: return QMessageBox::Question;
        case mb::MB_ICONWARNING: return QMessageBox::Warning;
        case mb::MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(unsigned flags) {
    switch (flags & mb::kButtonMask) {
        case mb::MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
        case mb::MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case mb::MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

// The window manager draws a dialog's title in a font of its own and cuts
// it to the window's width; a dialog as wide as its text alone loses most of
// a long title. This is the width a title needs in the application's font,
// bold as title bars often draw it, beside the frame's icon and buttons.
int TitleRoom(const QString& caption) {
    constexpr int kIconAndButtons = 150;
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + kIconAndButtons;
}

std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

// Icons and type names by what a stat tells (folder, link, the name's
// suffix), never by a file's content. Qt's own provider reads a file whose
// name says nothing to guess its type; that open and close in this process
// would drop the record locks the panel's SQLite connections hold on
// dest.ABS, its -wal and its -shm. Called from the file model's own thread:
// it hands out copies of icons made once, on the main thread.
class StatOnlyIconProvider final : public QAbstractFileIconProvider {
public:
    StatOnlyIconProvider() {
        const QStyle* style = QApplication::style();
        folder_ = style->standardIcon(QStyle::SP_DirIcon);
        folderLink_ = style->standardIcon(QStyle::SP_DirLinkIcon);
        file_ = style->standardIcon(QStyle::SP_FileIcon);
        fileLink_ = style->standardIcon(QStyle::SP_FileLinkIcon);
        drive_ = style->standardIcon(QStyle::SP_DriveHDIcon);
        computer_ = style->standardIcon(QStyle::SP_ComputerIcon);
        network_ = style->standardIcon(QStyle::SP_DriveNetIcon);
        trash_ = style->standardIcon(QStyle::SP_TrashIcon);
    }
    QIcon icon(IconType type) const override {
        switch (type) {
            case Computer: return computer_;
            case Trashcan: return trash_;
            case Network: return network_;
            case Drive: return drive_;
            case File: return file_;
            default: return folder_;
        }
    }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return drive_;
        const bool link = info.isSymLink();
        if (info.isDir()) return link ? folderLink_ : folder_;
        return link ? fileLink_ : file_;
    }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return "Drive";
        if (info.isDir()) return "Folder";
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QString("File") : suffix.toUpper() + " File";
    }

private:
    QIcon folder_, folderLink_, file_, fileLink_, drive_, computer_, network_, trash_;
};

// Made before the dialog and freed after it: the dialog's file model (and
// the thread that asks the provider) ends in the dialog's destructor.
struct IconProviderHolder {
    StatOnlyIconProvider icons;
};

// Qt's own file dialog (never the platform's, whose provider is not ours),
// listing with the provider above. It is made on the root folder and moved
// to its start only once the provider is in place, as the listing starts
// with the dialog. A folder typed that does not exist is handed back for
// the caller to offer its creation, where Qt's dialog refuses it.
class Chooser final : private IconProviderHolder, public QFileDialog {
public:
    Chooser(QWidget* parent, const std::string& caption, FileMode mode, const std::string& start)
        : QFileDialog(parent, Q(caption), QDir::rootPath()) {
        setOption(DontUseNativeDialog);
        setIconProvider(&icons);
        setFileMode(mode);
        if (mode == Directory) setOption(ShowDirsOnly);
        const QString startPath = Q(start);
        const QFileInfo startInfo(startPath);
        if (startPath.isEmpty()) {
            setDirectory(QDir::currentPath());
        } else if (startInfo.isDir()) {
            setDirectory(startPath);
        } else {
            setDirectory(startInfo.absolutePath());
            selectFile(startInfo.fileName());
        }
    }
    void SetFilter(const std::string& filter) {
        if (!filter.empty()) setNameFilters(Q(filter).split(";;"));
    }
    // The path chosen, or nothing when the choice was cancelled.
    std::optional<std::string> Run() {
        if (exec() != QDialog::Accepted) return std::nullopt;
        return Chosen(typedFolder_.isEmpty() ? selectedFiles().value(0) : typedFolder_);
    }

protected:
    void accept() override {
        // A typed name with a wildcard asks to see those files, as in the
        // file dialogs administrators know; it is never a file name.
        const QString typedName = QFileInfo(selectedFiles().value(0)).fileName();
        if (fileMode() != Directory && typedName.contains(QRegularExpression("[*?\\[]"))) {
            setNameFilter(typedName);
            if (auto* name = findChild<QLineEdit*>("fileNameEdit")) name->clear();
            // An entry the listing selected meanwhile would otherwise be
            // chosen in place of the next name typed.
            for (const char* view : {"listView", "treeView"}) {
                if (auto* list = findChild<QAbstractItemView*>(view)) list->clearSelection();
            }
            return;
        }
        if (fileMode() == Directory) {
            const QString typed = selectedFiles().value(0);
            if (!typed.isEmpty() && !QFileInfo::exists(typed)) {
                typedFolder_ = typed;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString typedFolder_;
};

}  // namespace

int QtModalQuestions::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QMessageBox box(IconOf(flags), Q(caption), Q(text), ButtonsOf(flags), parent_);
    // The box sizes itself by its text: a row as wide as the title holds it open.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(TitleRoom(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    switch (box.exec()) {
        case QMessageBox::Ok: return mb::IDOK;
        case QMessageBox::Yes: return mb::IDYES;
        case QMessageBox::No: return mb::IDNO;
        default: return (flags & mb::kButtonMask) == mb::MB_YESNO ? mb::IDNO : mb::IDCANCEL;
    }
}

bool QtModalQuestions::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(Q(caption));
    dialog.setLabelText(Q(prompt));
    dialog.setTextValue(Q(value));
    // The dialog's layout sets its size from its parts: the prompt holds it open.
    if (auto* label = dialog.findChild<QLabel*>()) label->setMinimumWidth(TitleRoom(dialog.windowTitle()));
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue().toStdString();
    return true;
}

std::optional<std::string> QtModalQuestions::ChooseFolder(const std::string& caption, const std::string& startFolder) {
    Chooser chooser(parent_, caption, QFileDialog::Directory, startFolder);
    if (auto* buttons = chooser.findChild<QDialogButtonBox*>("buttonBox"); buttons != nullptr && help_) {
        buttons->addButton(QDialogButtonBox::Help);
        QObject::connect(buttons, &QDialogButtonBox::helpRequested, &chooser,
                         [help = help_] { help(kFolderHelpContext); });
    }
    return chooser.Run();
}

std::optional<std::string> QtModalQuestions::ChooseOpenFile(const std::string& caption, const std::string& startFile,
                                                            const std::string& filter) {
    Chooser chooser(parent_, caption, QFileDialog::ExistingFile, startFile);
    chooser.SetFilter(filter);
    return chooser.Run();
}

std::optional<std::string> QtModalQuestions::ChooseSaveFile(const std::string& caption, const std::string& startFile,
                                                            const std::string& filter) {
    Chooser chooser(parent_, caption, QFileDialog::AnyFile, startFile);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    // The files chosen here are logs, appended to and never replaced: a
    // "replace?" question would only alarm the administrator.
    chooser.setOption(QFileDialog::DontConfirmOverwrite);
    chooser.SetFilter(filter);
    return chooser.Run();
}
