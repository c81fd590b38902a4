#pragma once
// Helpers for the tests of the print job run: a print-job worker, TIFF and
// report files, file times.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "CThPrintFile22.h"
#include "OtherUser.h"
#include "test_worker_support.h"
#include "tiff_fixtures.h"

namespace printtest {

// A print job's worker as the scheduler leaves it: settings in, not started.
template <typename Worker = TestWorker>
std::unique_ptr<Worker> MakePrintWorker(const std::string& source, const std::string& dest, const std::string& logs,
                                        const std::string& printer = "") {
    auto worker = workertest::MakeWorker<Worker>(source, dest, logs);
    worker->FStart.settings.name = "faxes";
    worker->FStart.settings.kind = JobKind::Print;
    worker->FStart.settings.printer = printer;
    worker->FStart.settings.errorDir = logs + "/corrupted";
    ::mkdir(worker->FStart.settings.errorDir.c_str(), 0755);
    worker->FImageIO = std::make_unique<TImageEnIO>();
    worker->FImageProc = std::make_unique<TImageEnProc>();
    return worker;
}

inline void WriteFax(const std::string& path, int pages = 1) {
    if (!tifffixtures::WriteNamedFixture("fax-g4-normal", path, pages)) throw std::runtime_error("no fixture");
}

// TIFF by its first bytes, but no page can be read from it.
inline void WriteUnloadableTiff(const std::string& path) {
    WriteFax(path);
    tifffixtures::TruncateFile(path, 8);
}

inline void WriteReport(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    testsupport::WriteFile(path, text);
}

// Sets a file's modification time to `hoursAgo` hours before now.
inline void SetAgeHours(const std::string& path, double hoursAgo) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[1] = times[0];
    times[1].tv_sec -= static_cast<time_t>(hoursAgo * 3600);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat " + path);
}

// A print-job worker on three fresh folders: source, destination, logs.
class PrintWorkerTest : public ::testing::Test {
protected:
    testsupport::TempDir root_{"quorvex-print"};
    std::string source_ = root_ / "in";
    std::string dest_ = root_ / "out";
    std::string logs_ = root_ / "logs";
    std::unique_ptr<TestWorker> worker_;

    void SetUp() override {
        for (const auto& folder : {source_, dest_, logs_}) ::mkdir(folder.c_str(), 0755);
        worker_ = MakePrintWorker(source_, dest_, logs_);
    }

    std::string In(const std::string& name) const { return source_ + "/" + name; }
};

// A print room's hot folder: everyone may drop files, only the owner of an
// entry may remove or rename it; a second, unprivileged user drops faxes.
class SharedHotFolderTest : public PrintWorkerTest {
protected:
    void SetUp() override {
        PrintWorkerTest::SetUp();
        ASSERT_EQ(::chmod(root_.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(source_.c_str(), 01777), 0);
    }

    // Steps of the second user; each returns 0 when it did what it meant to.
    void AsUser(const std::function<int()>& steps) {
        ASSERT_EQ(testsupport::RunAsUser(user, steps), 0) << "the second user's steps failed";
    }
    void UserWritesFax(const std::string& name, int pages = 1) {
        AsUser([&] {
            WriteFax(In(name), pages);
            return 0;
        });
    }

    testsupport::OtherUser user = testsupport::UnprivilegedUser();
};

}  // namespace printtest
