/*
 * Turns the argument list into the framework's switches, ignoring case; unrecognized words change
 * nothing.
 */
#include "ServiceSwitches.h"

#include "Strings.h"

ServiceSwitches ParseServiceSwitches(const std::vector<std::string>& arguments) {
    ServiceSwitches switches;
    for (const std::string& argument : arguments) {
        std::string word = argument;
        // Only one prefix character is removed: "//install" stays "/INSTALL" and matches nothing.
        if (!word.empty() && (word[0] == '/' || word[0] == '-')) word.erase(0, 1);
        word = UpperCase(word);
        if (word == "INSTALL") switches.install = true;
        else if (word == "UNINSTALL") switches.uninstall = true;
        else if (word == "SILENT") switches.silent = true;
    }
    return switches;
}
