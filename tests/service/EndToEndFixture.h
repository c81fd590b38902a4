/*
 * Drives the service program as a separate process. SetUp registers it under the name QORTPrnSrv
 * with the service tool, and each test writes jobs into the store, starts and stops the service
 * through Sc, then inspects folders and logs. The fixture's own module is never built here, so the
 * test and the program share only the files under dir and the environment passed to child
 * processes. TearDown stops and deletes the service before the base fixture clears its
 * environment, whatever state the test left it in.
 */
#pragma once
// The real service program under the service manager, on the temporary
// hive, job database and logs of ServiceFixture.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ServiceTestFixture.h"
#include "Tregistrydatas2.h"

namespace servicetest {

class EndToEnd : public ServiceFixture {
protected:
    void SetUp() override {
        // The base SetUp must come first: it sets QUORVEX_REGISTRY and creates the job database,
        // and the child processes started below inherit that environment.
        ServiceFixture::SetUp();
        clock.reset();  // the program runs on the real clock
        setenv("QUORVEX_RUNDIR", (dir / "run").c_str(), 1);
        // A nonzero exit aborts SetUp, so no test body runs against a service that was never
        // registered.
        ASSERT_EQ(Sc({"create", "QORTPrnSrv", "binPath=", QUORVEX_PROGRAM}).exitCode, 0);
    }
    void TearDown() override {
        // Results are ignored here, because the test may already have stopped the service or
        // failed before starting it.
        Sc({"stop", "QORTPrnSrv"});
        Sc({"delete", "QORTPrnSrv"});
        unsetenv("QUORVEX_RUNDIR");
        ServiceFixture::TearDown();
    }
    // The arguments are taken by value, so prepending the tool path leaves the caller's vector
    // unchanged.
    testsupport::ProgramResult Sc(std::vector<std::string> args) {
        args.insert(args.begin(), QUORVEX_SC_TOOL);
        return testsupport::RunProgram(args);
    }
    void Start() {
        auto started = Sc({"start", "QORTPrnSrv"});
        // On failure the tool's output and errors are printed; as an ASSERT inside a helper, it
        // only leaves this helper, not the calling test.
        ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    }
    void Stop() {
        auto stopped = Sc({"stop", "QORTPrnSrv"});
        ASSERT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    }
    // Each key in overrides replaces or adds one job value after the defaults, so {"ACTIVE","NO"}
    // turns the job off; the default key "0" logs to dir/job0.log.
    void AddMoveJob(const std::string& in, const std::string& out, const std::string& key = "0",
                    const std::string& name = "Mover", const std::map<std::string, std::string>& overrides = {}) {
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        // clang-format off
        std::map<std::string, std::string> values = {
            {"NAME", name}, {"TYP", "1"}, {"ACTIVE", "YES"}, {"INTERVALART", "0"}, {"INTERVAL", "0"},
            {"IMGDIR", in}, {"PRINTEDDIR", out}, {"CREATESUBDIRS", "YES"}, {"CREATEDAYSUBDIRS", "YES"},
            {"FILEFILTER", "ALL Files (*.*)"}, {"LOGFILEACTIVE", "YES"}, {"LOGFILE", JobLog(key)}};
        // clang-format on
        for (const auto& [value, text] : overrides) values[value] = text;
        AddJob(key, values);
    }
    // A print job on a queue of the test's cupsd, with the control panel's
    // default condition masks unless the test sets others.
    void AddPrintJob(const std::string& key, const std::string& name, const std::string& in, const std::string& out,
                     const std::string& printer, const std::map<std::string, std::string>& overrides = {}) {
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        // Created beforehand because CORRUPTED_IMGS_DIR below points at this folder.
        std::filesystem::create_directories(ErrorFolder(key));
        // clang-format off
        std::map<std::string, std::string> values = {
            {"NAME", name}, {"TYP", "0"}, {"ACTIVE", "YES"}, {"INTERVALART", "0"}, {"INTERVAL", "0"},
            {"IMGDIR", in}, {"PRINTEDDIR", out}, {"CREATESUBDIRS", "NO"}, {"CREATEDAYSUBDIRS", "NO"},
            {"RXRFILES", "NO"}, {"STOP_CORRUPTED_IMG", "NO"}, {"CORRUPTED_IMGS_DIR", ErrorFolder(key)},
            {"SELPRINTER", printer}, {"FILEFILTER", "ALL Files (*.*)"}, {"LOGFILEACTIVE", "YES"},
            {"LOGFILE", JobLog(key)}};
        // clang-format on
        for (const auto& [value, text] : overrides) values[value] = text;
        AddJob(key, values);
        TRegistryDatas2 store(kAppKey);
        const std::pair<const char*, const char*> masks[] = {
            {"ABORT_PR_ATTR", "0"},   {"ABORT_PR_STATUS", "1048594"}, {"ABORT_JOB_STATUS", "1090"},
            {"STOP_PR_ATTR", "1024"}, {"STOP_PR_STATUS", "5509202"},  {"STOP_JOB_STATUS", "1122"}};
        // A mask is written only while its base value is empty, so masks that a test set
        // beforehand, or that an earlier print job wrote, stay as they are.
        for (const auto& [mask, text] : masks) {
            if (store.ReadBaseValue(mask).empty()) store.WriteBaseValue(mask, text);
        }
    }
    // Per-key paths in the test folder: key "2" gives dir/job2.log and dir/error2.
    std::string JobLog(const std::string& key = "0") const { return dir / ("job" + key + ".log"); }
    std::string ErrorFolder(const std::string& key) const { return dir / ("error" + key); }

    // Returns the full paths of regular files anywhere below folder, in the iterator's order; a
    // missing folder gives an empty list.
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
