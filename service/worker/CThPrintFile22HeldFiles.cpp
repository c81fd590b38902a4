// Files a writer holds when the run reaches them are probed together at the
// end of the run, not one after the other: each keeps its five attempts
// 500 ms apart, so a run waits about two seconds for all of them however
// many there are, and names each one still held once.

#include "CThPrintFile22.h"
#include "WorkerFiles.h"

namespace {

constexpr int kHoldAttempts = 5;
constexpr int kHoldPauseMs = 500;

}  // namespace

void TThPrintFile22::HoldBack(const std::string& path, std::function<FileResult()> retry) {
    for (const HeldFile& held : FHeldFiles) {
        if (held.path == path) return;
    }
    FHeldFiles.push_back(HeldFile{path, std::move(retry)});
}

FileResult TThPrintFile22::RetryHeldFiles() {
    FileResult code = Pending;
    // The first attempt was each file's own turn in the passes.
    for (int attempt = 2; attempt <= kHoldAttempts && !FHeldFiles.empty(); ++attempt) {
        Sleep(kHoldPauseMs);
        if (Terminated() || MaintenanceTimeReached()) break;
        std::vector<HeldFile> round;
        round.swap(FHeldFiles);
        for (size_t i = 0; i < round.size(); ++i) {
            if (IsStopCode(code) || Terminated() ||
                workerfiles::ProbeHold(round[i].path) == workerfiles::HoldState::Held) {
                FHeldFiles.push_back(std::move(round[i]));
                continue;
            }
            // A retry that meets a hold again holds itself back anew, as
            // far as it got (a printed fax only waits for its move).
            const FileResult result = round[i].retry();
            if (IsStopCode(result)) code = result;
        }
        if (IsStopCode(code)) break;
    }
    return code;
}

void TThPrintFile22::LogHeldLine(const std::string& path) const {
    LogLine("FILE HELD BY A WRITER   : '" + path + "', LEFT FOR THE NEXT RUN");
}

void TThPrintFile22::NameFilesStillHeld() {
    for (const HeldFile& held : FHeldFiles) {
        LogHeldLine(held.path);
    }
    FHeldFiles.clear();
}
