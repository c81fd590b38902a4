/*
 * Starts a program detached through QProcess, passing each argument as its own list entry, with no
 * shell between.
 */
#include "ports/DetachedProgramStarter.h"

#include <QProcess>
#include <QStringList>

StartResult DetachedProgramStarter::StartDetached(const std::string& program,
                                                  const std::vector<std::string>& arguments) {
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    process.setArguments(list);
    // The started program does not depend on this local QProcess; on failure its errorString
    // becomes the result's text.
    if (process.startDetached()) return {true, ""};
    return {false, process.errorString().toStdString()};
}
