#pragma once
// The real service program under the service manager, on the fixture's hive,
// job database and logs, with run files in the test's folder.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ServiceTestFixture.h"

namespace servicetest {

class EndToEnd : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        clock.reset();  // the program runs on the real clock
        setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
        ASSERT_EQ(Sc({"create", "QORTPrnSrv", "binPath=", QUORVEX_PROGRAM}).exitCode, 0);
    }
    void TearDown() override {
        Sc({"stop", "QORTPrnSrv"});
        Sc({"delete", "QORTPrnSrv"});
        unsetenv("QUORVEX_RUNDIR");
        ServiceFixture::TearDown();
    }
    testsupport::ProgramResult Sc(std::vector<std::string> args) {
        args.insert(args.begin(), QUORVEX_SC_TOOL);
        return testsupport::RunProgram(args);
    }
    void Start() {
        auto started = Sc({"start", "QORTPrnSrv"});
        ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    }
    void Stop() {
        auto stopped = Sc({"stop", "QORTPrnSrv"});
        ASSERT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    }
    // Job "0", moving into day folders; `changes` replace or add settings.
    void AddMoveJob(const std::string& in, const std::string& out,
                    const std::map<std::string, std::string>& changes = {}) {
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        std::map<std::string, std::string> values = {
            {"NAME", "Mover"},         {"TYP", "1"},           {"ACTIVE", "YES"},
            {"INTERVALART", "0"},      {"INTERVAL", "0"},      {"IMGDIR", in},
            {"PRINTEDDIR", out},       {"CREATESUBDIRS", "YES"}, {"CREATEDAYSUBDIRS", "YES"},
            {"FILEFILTER", "ALL Files (*.*)"}, {"LOGFILEACTIVE", "YES"}, {"LOGFILE", JobLog()}};
        for (const auto& [name, value] : changes) values[name] = value;
        AddJob("0", values);
    }
    std::string JobLog() const { return dir / "job.log"; }

    static std::vector<std::string> FilesBelow(const std::string& folder) {
        std::vector<std::string> files;
        if (!std::filesystem::exists(folder)) return files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            // A run ended by force may leave a temporary copy or test file;
            // such names are never taken for real files.
            if (e.is_regular_file() && e.path().filename().string().rfind(".quorvex-tmp-", 0) != 0) {
                files.push_back(e.path());
            }
        }
        return files;
    }
};

}  // namespace servicetest
