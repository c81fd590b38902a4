#pragma once
// The help file: "Quorvex3.chm" in the control panel's start folder, opened
// with the desktop's opener from the Help menu and from the Help buttons of
// the dialogs that have one.

#include <string>

#include "dialogs/LogFiles.h"
#include "ports/ModalQuestions.h"
#include "ports/ProgramStarter.h"

namespace helpfile {

inline constexpr const char* kFileName = "Quorvex3.chm";

// Does nothing when the file is missing; says why when no program can open it.
void OpenHelp(const std::string& startFolder, ModalQuestions& questions, ProgramStarter& programs,
              const std::string& desktopOpener = logfiles::kDesktopOpener);

}  // namespace helpfile
