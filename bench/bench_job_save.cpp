// bench-job-save [FOLDER [SAVES [LOAD]]]: how long saving one job's settings
// holds the control panel's window, on a hive in FOLDER (default: a new
// folder under /var/tmp, on the disk), and how many syncs the window's thread
// makes for it. Each save is timed as the window waits for it: the 100 ms
// pause the save keeps, then its writes. LOAD 1 keeps the disk busy meanwhile
// with a second thread that writes and syncs 4 MiB at a time. Prints, for the
// save as the panel makes it (one transaction on the connection the panel
// keeps open; "apart": each save after the journal was emptied, as saves a
// person makes are; "in-a-row": 100 ms apart), for the same save through a
// connection opened for it (as the panel made it before) and for the same
// values written one by one (one transaction and connection each; the texts
// changed, as in a real save):
//   <way> saves <n> pause_ms 100 median_ms <m> max_ms <x> beyond_pause_max_ms <y>
//       syncs_median <s> syncs_max <t> saves_over_one_sync <k>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "JobSettings.h"
#include "ProgramIdentity.h"
#include "Registry.h"
#include "Tregistrydatas2.h"

// Every sync SQLite makes goes through these; each thread counts its own, so
// the disk loader's syncs stay apart from the saves'.
thread_local int syncsOfThisThread = 0;

template <typename Call>
Call RealCall(const char* name) {
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

extern "C" int fdatasync(int fd) {
    static const auto real = RealCall<int (*)(int)>("fdatasync");
    ++syncsOfThisThread;
    return real(fd);
}

extern "C" int fsync(int fd) {
    static const auto real = RealCall<int (*)(int)>("fsync");
    ++syncsOfThisThread;
    return real(fd);
}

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

// Waits until the store's journal was emptied after its last commit.
void WaitForEmptiedJournal(const std::string& hive) {
    struct stat info {};
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (stat((hive + "-wal").c_str(), &info) == 0 && info.st_size > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

struct Saves {
    std::vector<double> holds;
    std::vector<int> syncs;

    // Times `save` and counts the syncs this thread makes in it.
    void Measure(const std::function<void()>& save) {
        const int syncsBefore = syncsOfThisThread;
        const auto started = Clock::now();
        save();
        holds.push_back(Ms(Clock::now() - started));
        syncs.push_back(syncsOfThisThread - syncsBefore);
    }
};

void Report(const char* way, Saves saves) {
    std::vector<double>& holds = saves.holds;
    std::vector<int>& syncs = saves.syncs;
    std::sort(holds.begin(), holds.end());
    std::sort(syncs.begin(), syncs.end());
    const double max = holds.back();
    const auto overOne = std::count_if(syncs.begin(), syncs.end(), [](int n) { return n > 1; });
    std::printf(
        "%s saves %zu pause_ms %.0f median_ms %.1f max_ms %.1f beyond_pause_max_ms %.1f syncs_median %d "
        "syncs_max %d saves_over_one_sync %td\n",
        way, holds.size(), Ms(kPause), holds[holds.size() / 2], max, max - Ms(kPause), syncs[syncs.size() / 2],
        syncs.back(), overOne);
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
    std::string key;
    {
        TRegistryDatas2 store(identity::kSettingsKey, hive);
        key = store.GetFreeJobKeyName();
        store.CreateJob(key);
    }

    std::atomic<bool> stop{false};
    std::thread loader;
    if (load) loader = std::thread([&] { LoadDisk(folder + "/load.bin", stop); });

    const auto pause = [] { std::this_thread::sleep_for(kPause); };
    // As the panel saved before: no connection of the process outlives a
    // call, so each close checkpoints. No kept connection is open meanwhile.
    Saves perCallSaves;
    Saves oneByOne;
    {
        TRegistryDatas2 perCall(identity::kSettingsKey, hive);
        for (int round = 0; round < saves; ++round) {
            perCallSaves.Measure([&] { WriteJobSettings(perCall, key, SampleJob(round), round == 0, pause); });
            const std::vector<RegValueInfo> values = SavedValues(hive, key);
            if (values.size() < 20) {
                std::fprintf(stderr, "the save wrote %zu values\n", values.size());
                return 1;
            }
            oneByOne.Measure([&] {
                pause();
                // Changed texts: a write that changes nothing would not reach the disk.
                for (const RegValueInfo& value : values) perCall.WriteJobValue(key, value.name, value.text + "~");
            });
        }
    }
    // The panel's store now.
    Saves keptApart;
    Saves keptInARow;
    {
        TRegistryDatas2 kept(identity::kSettingsKey, hive, HiveUse::KeepConnection);
        for (int round = 0; round < saves; ++round) {
            WaitForEmptiedJournal(hive);
            keptApart.Measure([&] { WriteJobSettings(kept, key, SampleJob(saves + round), false, pause); });
        }
        for (int round = 0; round < saves; ++round) {
            keptInARow.Measure([&] { WriteJobSettings(kept, key, SampleJob(2 * saves + round), false, pause); });
        }
    }
    stop = true;
    if (loader.joinable()) loader.join();
    Report("kept-connection-apart", keptApart);
    Report("kept-connection-in-a-row", keptInARow);
    Report("connection-per-save", perCallSaves);
    Report("value-by-value", oneByOne);
    if (madeFolder) std::filesystem::remove_all(folder);
    return 0;
}
