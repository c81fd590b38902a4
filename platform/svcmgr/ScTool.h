#pragma once
// The quorvex-sc command over the service manager, in the manner of the
// platform's own service tool:
//   create NAME binPath= PATH [DisplayName= TEXT] [obj= ACCOUNT]
//          [password= TEXT] [start= demand|auto|disabled] [type= own|interact]
//   delete NAME | start NAME [ARG...] | stop NAME | pause NAME
//   continue NAME | query NAME
// Returns the exit code: 0 done, 1 the operation failed, 2 wrong usage.

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

struct ScOptions {
    // How long start, stop, pause and continue wait for the new state.
    std::chrono::milliseconds waitTimeout{30'000};
};

int RunScTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
              const ScOptions& options = {});
