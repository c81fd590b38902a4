#include <iostream>
#include <string>
#include <vector>

#include "ScTool.h"

// Passes the arguments after the program name, with the standard streams and the default options,
// to RunScTool and exits with its code.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunScTool(arguments, std::cout, std::cerr);
}
