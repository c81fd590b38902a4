#pragma once
// quorvex-reg: reads and changes the registry hive from the command line.

#include <ostream>
#include <string>
#include <vector>

constexpr int kRegToolOk = 0;
constexpr int kRegToolNotFound = 1;  // also: the hive cannot be used
constexpr int kRegToolBadArguments = 2;

// `args` without the program name.
int RunRegTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
