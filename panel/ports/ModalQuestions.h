#pragma once
// Every modal question the control panel asks goes through this interface,
// so the window's handlers can be tested with scripted answers. The real
// implementation (QtModalQuestions) shows Qt's standard dialogs.
//
// Message boxes take their buttons and icon as flags in the Windows manner
// and return the button pressed, so handlers read like the message calls
// they answer to ("if (MessageBox(...) == IDYES)").

#include <optional>
#include <string>

namespace mb {
// Buttons (low nibble).
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
// Icons.
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned kButtonMask = 0x0F;
inline constexpr unsigned kIconMask = 0xF0;
// Results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
}  // namespace mb

class ModalQuestions {
public:
    virtual ~ModalQuestions() = default;

    // Returns the button pressed (mb::IDOK, IDCANCEL, IDYES, IDNO); closing
    // the box counts as IDCANCEL, or IDNO when there is no Cancel button.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;

    // An input line with `value` as its first text; true when confirmed, and
    // then `value` holds what was typed.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;

    // A folder, an existing file to open, or a file name to write to (an
    // existing one is taken without a "replace?" question);
    // nothing when the choice is cancelled. `filter` uses Qt's form
    // ("Log file (*.log);;All files (*)").
    virtual std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& startFolder) = 0;
    virtual std::optional<std::string> ChooseOpenFile(const std::string& caption, const std::string& startFile,
                                                      const std::string& filter) = 0;
    virtual std::optional<std::string> ChooseSaveFile(const std::string& caption, const std::string& startFile,
                                                      const std::string& filter) = 0;
};
