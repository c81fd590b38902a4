/*
 * Runs RunRegTool on the arguments after argv[0]; if writing to stdout fails, the exit code
 * becomes 1.
 */
#include <iostream>
#include <string>
#include <vector>

#include "RegTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = RunRegTool(args, std::cout, std::cerr);
    std::cout.flush();
    return std::cout.good() ? code : 1;
}
