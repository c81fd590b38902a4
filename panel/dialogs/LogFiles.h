#pragma once
// The log files as the control panel handles them: the master log switches
// and file choices of the "Master Logfiles" page, the commands that open the
// error log, the master log and a job's log in a viewer, and the choice of
// that viewer. The page's content is the window's InspectorData; these
// commands change it and the window redraws it.
//
// A log opens with the program named by EXTERNALEDITOR when that names an
// existing file, else with the desktop's opener. The program gets the log's
// path as its one argument and is started detached, never through a shell.

#include <QString>
#include <string>

#include "Tregistrydatas2.h"
#include "models/InspectorData.h"
#include "ports/ModalQuestions.h"
#include "ports/ProgramStarter.h"

class QWidget;

namespace logfiles {

enum class Log { Error, Master, Job };

inline constexpr const char* kDesktopOpener = "xdg-open";

// Whether `program` names an executable file, by path or on PATH.
bool ProgramFound(const std::string& program);

class LogFileCommands {
public:
    LogFileCommands(TRegistryDatas2& settings, ModalQuestions& questions, ProgramStarter& programs,
                    std::string desktopOpener = kDesktopOpener);

    // A switch set to "YES" or "NO": stored, and the switch takes its colour.
    void SwitchSelected(InspectorData& overview, Log log, const std::string& entry);
    // Chooses a master log's file; a chosen file also switches that log on.
    void ChooseMasterLogFile(InspectorData& overview, Log log);
    // Opens the log at `path` in the viewer, or says why it cannot.
    void OpenLog(Log log, const std::string& path);
    // Runs the viewer dialog and stores its choice.
    void ConfigureViewer(QWidget* owner);

    // The page's item `id` was clicked: runs its command; false when the id
    // is none of the log items. A click on a file item or its link "here"
    // chooses that log's file; a click on a switch changes nothing.
    bool OverviewItemClicked(InspectorData& overview, const QString& id);
    // `entry` was picked in the switch `id`: stored; false when the id is no switch.
    bool OverviewChoiceMade(InspectorData& overview, const QString& id, const QString& entry);

private:
    std::string Viewer();
    TRegistryDatas2& settings_;
    ModalQuestions& questions_;
    ProgramStarter& programs_;
    std::string desktopOpener_;
};

}  // namespace logfiles
