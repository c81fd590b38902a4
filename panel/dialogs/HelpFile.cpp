/*
 * Opens the help file in the start folder with the desktop opener as a detached program, with a
 * warning box for each way this can fail.
 */
#include "dialogs/HelpFile.h"

#include <sys/stat.h>

namespace helpfile {

void OpenHelp(const std::string& startFolder, ModalQuestions& questions, ProgramStarter& programs,
              const std::string& desktopOpener) {
    const std::string path = startFolder + "/" + kFileName;
    struct stat st {};
    // A missing file, or a folder of that name, returns without a word.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // The opener cannot be told a topic: the file opens at its start.
    const auto warn = [&](const std::string& text) {
        questions.MessageBox(text, "Warning", mb::MB_OK | mb::MB_ICONWARNING);
    };
    // Checked before starting, so a missing opener gets its own message instead of the starter's
    // error text.
    if (!logfiles::ProgramFound(desktopOpener)) {
        warn("No program to open the help file is installed (" + desktopOpener +
             " was not found).\r\nInstall xdg-utils and a viewer for " + kFileName + " files.");
        return;
    }
    const StartResult started = programs.StartDetached(desktopOpener, {path});
    if (!started.started) warn("The help viewer '" + desktopOpener + "' cannot be started:\r\n" + started.errorText);
}

}  // namespace helpfile
