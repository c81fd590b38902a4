// What files held by a writer cost one run of a move job: COUNT files (200
// unless given) in a hot folder, each held open for writing by another
// process for the whole run, beside a run over the same folder with none
// held. Prints each run's time and its "held" lines. A measurement, never a
// test: the run is expected to wait about two seconds for all held files
// together, whatever their number.
//
//   held-files-cost [COUNT]

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CThPrintFile22.h"

namespace {

// Another process that keeps every file open for writing until it is killed.
pid_t HoldOpenForWriting(const std::vector<std::string>& paths) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        for (const std::string& path : paths) {
            if (::open(path.c_str(), O_WRONLY) < 0) ::_exit(1);
        }
        if (::write(ready[1], "1", 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    const bool held = pid > 0 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    return held ? pid : -1;
}

// One move job run over `source` to the empty folder `dest`; its time in seconds.
double TimedRun(const std::string& source, const std::string& dest, const std::string& log) {
    WorkerStart start;
    start.settings.name = "held";
    start.settings.kind = JobKind::Move;
    start.settings.sourceDir = source;
    start.settings.destDir = dest;
    start.settings.fileFilter = "ALL Files (*.*)";
    start.settings.logEnabled = true;
    start.settings.logFile = log;
    // The run opens its job log itself, as the scheduler's runs do.
    auto worker = std::make_unique<TThPrintFile22>(true, std::move(start), MasterErrorReporter());
    const auto began = std::chrono::steady_clock::now();
    worker->Resume();
    worker->WaitFor();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

int LinesHeld(const std::string& log) {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find("FILE HELD BY A WRITER") != std::string::npos;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    char pattern[] = "/tmp/quorvex-held-XXXXXX";
    if (count <= 0 || ::mkdtemp(pattern) == nullptr) return 2;
    const std::string root = pattern;
    // The records of moves under way go beside a private hive.
    ::setenv("QUORVEX_REGISTRY", (root + "/registry.db").c_str(), 1);
    const std::string source = root + "/in";
    std::filesystem::create_directories(source);

    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(source + "/fax" + std::to_string(i) + ".tif");
        std::ofstream(paths.back()) << "fax " << i << "\n";
    }
    const pid_t holder = HoldOpenForWriting(paths);
    if (holder < 0) return 3;
    std::filesystem::create_directories(root + "/held-out");
    const double held = TimedRun(source, root + "/held-out", root + "/held.log");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    std::filesystem::create_directories(root + "/free-out");
    const double free = TimedRun(source, root + "/free-out", root + "/free.log");

    std::printf("%d files held by a writer: run %.2f s, %d held lines\n", count, held, LinesHeld(root + "/held.log"));
    std::printf("%d files free:             run %.2f s (moved)\n", count, free);
    std::printf("held files cost the run    %.2f s\n", held - free);
    std::filesystem::remove_all(root);
    return 0;
}
