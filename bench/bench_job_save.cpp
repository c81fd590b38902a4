// bench-job-save [FOLDER [SAVES [LOAD]]]: how long saving one job's settings
// holds the control panel's window, on a hive in FOLDER (default: a new
// folder under /var/tmp, on the disk). Each save is timed as the window
// waits for it: the 100 ms pause the save keeps, then its writes. LOAD 1
// keeps the disk busy meanwhile with a second thread that writes and syncs
// 4 MiB at a time. Prints, for the save as the panel makes it (one
// transaction) and for the same values written one by one (one transaction
// each, as saves were made before; the texts changed, as in a real save):
//   <way> saves <n> pause_ms 100 median_ms <m> max_ms <x> beyond_pause_max_ms <y>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "JobSettings.h"
#include "ProgramIdentity.h"
#include "Registry.h"
#include "ProgramIdentity.h"
#include "Tregistrydatas2.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPause = std::chrono::milliseconds(100);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

JobSettings SampleJob(int round) {
    JobSettings job;
    job.kind = JobKind::Print;
    job.name = "Incoming faxes " + std::to_string(round);
    job.schedule = {IntervalUnit::Minutes, 5, ""};
    job.maintenance = {true, "01:00:00", "02:30:00"};
    job.sourceDir = "/srv/fax/in";
    job.destDir = "/srv/fax/done";
    job.errorDir = "/srv/fax/bad";
    job.whenTargetExists = WhenTargetExists::Keep;
    job.subfolders = {true, false, "%DATE%-%INC_NR%", 500};
    job.printer = "Office";
    job.logEnabled = true;
    job.logFile = "/var/log/fax.log";
    job.lastChange = job.created = "20261212103000";
    return job;
}

// The values a save wrote, to write them again one by one.
std::vector<RegValueInfo> SavedValues(const std::string& hive, const std::string& key) {
    TRegistry registry(hive);
    if (!registry.OpenKey(std::string("SOFTWARE\\") + identity::kSettingsKey + "\\url\\" + key, false)) return {};
    return registry.GetValues();
}

// Keeps the disk busy: writes and syncs 4 MiB at a time until told to stop.
void LoadDisk(const std::string& path, const std::atomic<bool>& stop) {
    const std::vector<char> block(4 << 20, 'x');
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    while (!stop) {
        if (write(fd, block.data(), block.size()) < 0) break;
        fdatasync(fd);
        if (lseek(fd, 0, SEEK_CUR) > (256 << 20)) lseek(fd, 0, SEEK_SET);
    }
    close(fd);
    unlink(path.c_str());
}

void Report(const char* way, std::vector<double> holds) {
    std::sort(holds.begin(), holds.end());
    const double max = holds.back();
    std::printf("%s saves %zu pause_ms %.0f median_ms %.1f max_ms %.1f beyond_pause_max_ms %.1f\n", way, holds.size(),
                Ms(kPause), holds[holds.size() / 2], max, max - Ms(kPause));
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "";
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const bool load = argc > 3 && std::string(argv[3]) == "1";
    bool madeFolder = false;
    if (folder.empty()) {
        char pattern[] = "/var/tmp/bench-job-save-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        folder = pattern;
        madeFolder = true;
    }
    const std::string hive = folder + "/registry.db";
    TRegistryDatas2 store(identity::kSettingsKey, hive);
    const std::string key = store.GetFreeJobKeyName();
    store.CreateJob(key);

    std::atomic<bool> stop{false};
    std::thread loader;
    if (load) loader = std::thread([&] { LoadDisk(folder + "/load.bin", stop); });

    std::vector<double> inOne;
    std::vector<double> oneByOne;
    for (int round = 0; round < saves; ++round) {
        JobSettings job = SampleJob(round);
        const auto started = Clock::now();
        WriteJobSettings(store, key, job, round == 0, [] { std::this_thread::sleep_for(kPause); });
        inOne.push_back(Ms(Clock::now() - started));

        const std::vector<RegValueInfo> values = SavedValues(hive, key);
        if (values.size() < 20) {
            std::fprintf(stderr, "the save wrote %zu values\n", values.size());
            return 1;
        }
        const auto again = Clock::now();
        std::this_thread::sleep_for(kPause);
        // Changed texts: a write that changes nothing would not reach the disk.
        for (const RegValueInfo& value : values) store.WriteJobValue(key, value.name, value.text + "~");
        oneByOne.push_back(Ms(Clock::now() - again));
    }
    stop = true;
    if (loader.joinable()) loader.join();
    Report("one-transaction", inOne);
    Report("value-by-value", oneByOne);
    if (madeFolder) std::filesystem::remove_all(folder);
    return 0;
}
