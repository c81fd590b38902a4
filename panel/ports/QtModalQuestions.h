#pragma once
// ModalQuestions with Qt's standard dialogs, parented to one window.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ports/ModalQuestions.h"

class QtModalQuestions final : public ModalQuestions {
public:
    explicit QtModalQuestions(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    // What a dialog's Help button does, given the dialog's help context;
    // without it the dialogs show no Help button.
    using HelpHandler = std::function<void(int helpContext)>;
    void SetHelp(HelpHandler help) { help_ = std::move(help); }
    // The folder choice's help context.
    static constexpr int kFolderHelpContext = 1000;

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& startFolder) override;
    std::optional<std::string> ChooseOpenFile(const std::string& caption, const std::string& startFile,
                                              const std::string& filter) override;
    std::optional<std::string> ChooseSaveFile(const std::string& caption, const std::string& startFile,
                                              const std::string& filter) override;

private:
    QPointer<QWidget> parent_;
    HelpHandler help_;
};
