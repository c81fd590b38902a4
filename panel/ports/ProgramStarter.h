#pragma once
// Starts an outside program (a log viewer, the desktop's opener) detached
// from the control panel, from an argument vector and never through a shell,
// so a file name can hold any character. The real implementation is
// DetachedProgramStarter; tests record the calls instead.

#include <string>
#include <vector>

struct StartResult {
    bool started = false;
    std::string errorText;  // why it could not be started; empty on success
};

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // `program` is a path or a name looked up in PATH; `arguments` excludes it.
    virtual StartResult StartDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};
