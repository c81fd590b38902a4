#pragma once
// ProgramStarter over QProcess::startDetached: the program runs on after the
// control panel ends and is never waited for.

#include "ports/ProgramStarter.h"

class DetachedProgramStarter final : public ProgramStarter {
public:
    StartResult StartDetached(const std::string& program, const std::vector<std::string>& arguments) override;
};
