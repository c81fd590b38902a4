// quorvex-db: makes, checks and repairs the job database file.
//   quorvex-db create PATH   new dest.ABS (PATH = the file, or a folder)
//   quorvex-db check PATH    exit 0 sound, 1 damaged or unreadable
//   quorvex-db repair PATH   rebuilds a damaged file, prints the repair log

#include <iostream>
#include <string>
#include <vector>

#include "ABSError.h"
#include "DatabaseRepair.h"
#include "JobDatabaseSchema.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage() {
    std::cerr << "usage: quorvex-db create PATH   make a new job database (PATH: file, or folder for "
              << jobdb::kDatabaseFileName << ")\n"
              << "       quorvex-db check PATH    check the file (exit 0 sound, 1 damaged)\n"
              << "       quorvex-db repair PATH   repair a damaged file and print what was lost\n";
    return kExitUsage;
}

int Create(const std::string& path) {
    jobdb::CreateJobDatabase(path);
    std::cout << "created " << path << "\n";
    return kExitOk;
}

int Check(const std::string& path) {
    const DatabaseCheckResult result = CheckDatabaseFile(path);
    if (result.sound) {
        std::cout << path << ": ok\n";
        return kExitOk;
    }
    std::cout << path << ": damaged\n";
    for (const std::string& problem : result.problems) std::cout << "  " << problem << "\n";
    return kExitFailed;
}

int Repair(const std::string& path) {
    // The repair's log is empty both for a sound file and for one rebuilt
    // without loss; the check tells the two apart.
    if (CheckDatabaseFile(path).sound) {
        std::cout << path << ": sound, nothing to repair\n";
        return kExitOk;
    }
    const std::string log = RepairDatabaseFile(path);
    if (log.empty()) std::cout << path << ": repaired, nothing lost\n";
    else std::cout << log << "\n";
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 2 || args[1].empty()) return Usage();
    const std::string& command = args[0];
    const std::string path = jobdb::ResolveDatabasePath(args[1]);
    try {
        if (command == "create") return Create(path);
        if (command == "check") return Check(path);
        if (command == "repair") return Repair(path);
    } catch (const EABSError& error) {
        std::cerr << "quorvex-db " << command << ": " << error.what() << "\n";
        return kExitFailed;
    }
    return Usage();
}
