#pragma once
// The framework's own command-line switches: INSTALL, UNINSTALL and SILENT,
// without regard to case, each with an optional leading '/' or '-'.

#include <vector>
#include <string>

struct ServiceSwitches {
    bool install = false;
    bool uninstall = false;
    bool silent = false;
};

ServiceSwitches ParseServiceSwitches(const std::vector<std::string>& arguments);
