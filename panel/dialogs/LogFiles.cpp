/*
 * Turns the Master Logfiles page's clicks and switch picks into stored settings and viewer
 * launches. OverviewItemClicked and OverviewChoiceMade match the item id and pass it to
 * ChooseMasterLogFile, SwitchSelected or OpenLog, each of which writes base values through the
 * settings store and updates the page's items in place. ChooseMasterLogFile always ends in
 * SwitchSelected, so choosing a file also turns that log on. OpenLog asks Viewer for the
 * configured program and, when there is none, uses the desktop opener once ProgramFound has
 * located it on PATH.
 */
#include "dialogs/LogFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "dialogs/ExternalViewerWnd.h"
#include "models/InspectorItems.h"
#include "models/JobInspector.h"
#include "models/JobSettingsText.h"

namespace logfiles {

namespace {

// Only Log::Error takes the error log's item and value names; every other log, Job included, takes
// the master log's.
const jobinspector::MasterLogItems& NamesOf(Log log) {
    return log == Log::Error ? jobinspector::kErrorLogItems : jobinspector::kMasterLogItems;
}

// An empty path fails before stat is called. Because stat follows symbolic links, a link to a
// regular file counts as a file, while a directory does not.
bool IsFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsExecutableFile(const std::string& path) { return IsFile(path) && access(path.c_str(), X_OK) == 0; }

void Warn(ModalQuestions& questions, const std::string& text) {
    questions.MessageBox(text, "Warning", mb::MB_OK | mb::MB_ICONWARNING);
}

}  // namespace

// A name containing a slash is checked as it stands, relative to the working folder. Otherwise
// each PATH entry is tried in turn: with PATH "/usr/local/bin::/usr/bin", "xdg-open" is looked for
// in /usr/local/bin, then ".", then /usr/bin.
bool ProgramFound(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return IsExecutableFile(program);
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry, such as one between two colons, means the current folder.
        if (IsExecutableFile((folder.empty() ? "." : folder) + "/" + program)) return true;
        // The last entry has no colon after it, so the search ends here without a match.
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

LogFileCommands::LogFileCommands(TRegistryDatas2& settings, ModalQuestions& questions, ProgramStarter& programs,
                                 std::string desktopOpener)
    : settings_(settings), questions_(questions), programs_(programs), desktopOpener_(std::move(desktopOpener)) {}

void LogFileCommands::SwitchSelected(InspectorData& overview, Log log, const std::string& entry) {
    const jobinspector::MasterLogItems& names = NamesOf(log);
    settings_.WriteBaseValue(names.enabledValue, entry);
    InspectorItem& item = overview.Item(names.switchId);
    item.value = QString::fromStdString(entry);
    // Only the exact text "YES" gets the yes colour; any other entry gets the no colour, and the
    // caption takes the same colour as the value.
    item.valueColor = entry == "YES" ? jobinspector::kYesColor : jobinspector::kNoColor;
    item.captionColor = item.valueColor;
}

void LogFileCommands::ChooseMasterLogFile(InspectorData& overview, Log log) {
    const jobinspector::MasterLogItems& names = NamesOf(log);
    InspectorItem& file = overview.Item(names.fileId);
    const auto chosen = questions_.ChooseSaveFile("Log file", file.value.toStdString(), jobtext::kLogFileFilter);
    // Cancelling or choosing an empty name leaves both the item and the stored value unchanged.
    if (!chosen || chosen->empty()) return;
    // The item and the store both receive the extended path, so the page shows exactly what was
    // written.
    const std::string path = jobtext::WithLogExtension(*chosen);
    file.value = QString::fromStdString(path);
    settings_.WriteBaseValue(names.fileValue, path);
    // The open item for the error log is shown after either log's file is chosen, but the master
    // log's open item only after a master file.
    overview.Item(inspectoritem::kOpenErrorLog).visible = true;
    if (log == Log::Master) overview.Item(inspectoritem::kOpenMasterLog).visible = true;
    SwitchSelected(overview, log, "YES");
}

std::string LogFileCommands::Viewer() {
    const std::string stored = settings_.ReadBaseValue(rootvalue::kExternalEditor);
    // A stored value that names no regular file counts as no viewer, so OpenLog falls back to the
    // desktop opener.
    return IsFile(stored) ? stored : std::string();
}

void LogFileCommands::OpenLog(Log log, const std::string& path) {
    if (!IsFile(path)) {
        // Only an empty error-log path gets the "not defined" message; an empty master or job path
        // gets the "not exists" message.
        Warn(questions_, log == Log::Error && path.empty() ? "No Error Logfile is defined yet"
                                                           : "Logfile not exists in filesystem");
        return;
    }
    std::string program = Viewer();
    if (program.empty()) {
        // The opener is checked before anything starts, so a missing opener produces the install
        // hint instead of a start failure.
        if (!ProgramFound(desktopOpener_)) {
            Warn(questions_, "No program to open the logfile is installed (" + desktopOpener_ +
                                 " was not found).\r\nInstall xdg-utils, or configure an external viewer for "
                                 "logfiles in the Tools menu.");
            return;
        }
        program = desktopOpener_;
    }
    const StartResult started = programs_.StartDetached(program, {path});
    if (!started.started) Warn(questions_, "The viewer '" + program + "' cannot be started:\r\n" + started.errorText);
}

void LogFileCommands::ConfigureViewer(QWidget* owner) {
    TExternalViewerWnd dialog(questions_, owner);
    dialog.edEditor->setText(QString::fromStdString(Viewer()));
    dialog.exec();
    // Any result other than 1 leaves the stored viewer untouched.
    if (dialog.FResult != 1) return;
    // Taken as typed: a path with blanks around it names another file.
    const std::string text = dialog.edEditor->text().toStdString();
    // An empty text goes back to the desktop's opener; a path that names no
    // file keeps the former setting.
    if (text.empty() || IsFile(text)) settings_.WriteBaseValue(rootvalue::kExternalEditor, text);
}

bool LogFileCommands::OverviewChoiceMade(InspectorData& overview, const QString& id, const QString& entry) {
    // A picked entry other than "YES" or "NO" is rejected even for a switch id, and nothing is
    // stored.
    if (entry != "YES" && entry != "NO") return false;
    if (id == inspectoritem::kErrorLogSwitch) {
        SwitchSelected(overview, Log::Error, entry.toStdString());
    } else if (id == inspectoritem::kMasterLogSwitch) {
        SwitchSelected(overview, Log::Master, entry.toStdString());
    } else {
        return false;
    }
    return true;
}

bool LogFileCommands::OverviewItemClicked(InspectorData& overview, const QString& id) {
    // The file item and its link both lead to the same file choice.
    if (id == inspectoritem::kErrorLog || id == inspectoritem::kErrorLogLink) {
        ChooseMasterLogFile(overview, Log::Error);
    } else if (id == inspectoritem::kMasterLog || id == inspectoritem::kMasterLogLink) {
        ChooseMasterLogFile(overview, Log::Master);
    } else if (id == inspectoritem::kOpenErrorLog) {
        OpenLog(Log::Error, overview.Item(inspectoritem::kErrorLog).value.toStdString());
    } else if (id == inspectoritem::kOpenMasterLog) {
        OpenLog(Log::Master, overview.Item(inspectoritem::kMasterLog).value.toStdString());
    } else {
        return false;
    }
    return true;
}

}  // namespace logfiles
