#include "CThPrintFile22.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Paths.h"
#include "WorkerFileExists.h"
#include "WorkerFiles.h"
#include "WorkerFolders.h"

TThPrintFile22::TThPrintFile22(bool createSuspended, WorkerStart start, MasterErrorReporter masterErrorReporter)
    : TThread(true), FStart(std::move(start)), FMasterErrorReporter(std::move(masterErrorReporter)) {
    SetLowerPriority();
    if (!createSuspended) Resume();
}

TThPrintFile22::~TThPrintFile22() = default;

void TThPrintFile22::LogLine(const std::string& text) const {
    if (FJobLog) FJobLog->WriteLine(text);
}

void TThPrintFile22::LogBlankLine() const {
    if (FJobLog) FJobLog->WriteRawLine("");
}

void TThPrintFile22::LogLabeledLine(const std::string& label, const std::string& text) const {
    if (FJobLog) FJobLog->WriteLabeledLine(label, text);
}

void TThPrintFile22::LogLineWithTab(const std::string& before, const std::string& after) const {
    if (FJobLog) FJobLog->WriteLineWithTab(before, after);
}

void TThPrintFile22::LeaveInPlace(const std::string& name) {
    if (FLeftInPlace.insert(name).second) {
        LogLine("SOCKET OR DEVICE LEFT   : '" + workerfiles::JoinPath(FStart.settings.sourceDir, name) + "'");
    }
}

void TThPrintFile22::LeaveUnread(const std::string& name, int readError) {
    if (!FLeftUnread.insert(name).second) return;
    const std::string path = workerfiles::JoinPath(FStart.settings.sourceDir, name);
    // Only a write lease refuses an open that does not wait: a writer's
    // hold, tried again with the run's other held files.
    if (readError == EAGAIN) {
        HoldBack(path, [this, name] { return TakeLeasedFile(name); });
    } else {
        LogLine("FILE TYPE NOT READABLE  : '" + path + "' (" + std::strerror(readError) + "), LEFT FOR THE NEXT RUN");
    }
}

void TThPrintFile22::ReportToMasterErrorLog(const std::string& text) const {
    if (FMasterErrorReporter) FMasterErrorReporter(text);
}

void TThPrintFile22::Execute() {
    FPageDeadline.Clear();
    Sleep(200);
    bool setupOk = true;
    try {
        if (!OpenJobLog()) setupOk = false;
        if (!CreateImagingObjects()) setupOk = false;
        if (!WaitForFolders()) setupOk = false;
    } catch (const std::exception&) {
        // A failing step skips the ones after it; the run sees the result so far.
    }
    try {
        if (FStart.settings.IsPrintJob()) RunPrintJob(setupOk);
        else RunMoveJob(setupOk);
        Sleep(200);
    } catch (const std::exception& e) {
        LogLine(std::string("ERROR: ") + e.what());
    }
    FreeFileList();
    if (FStart.settings.IsPrintJob()) LogLine("Print files Job complete: " + FStart.settings.name);
    else LogLine("Move files Job complete :" + FStart.settings.name);
    FJobLog.reset();
    FImageProc.reset();
    FImageIO.reset();
    FPrinterStatus.reset();  // left by a run that ended in an exception
    // The printer object is needed no more; a document it still holds is cancelled.
    FPrinter.reset();
}

bool TThPrintFile22::OpenJobLog() {
    if (!FStart.settings.logEnabled) return true;
    if (!workerfiles::DirectoryExists(ExtractFilePath(FStart.settings.logFile))) {
        FErrorText = "LOG FILE DIR DON'T EXISTS";
        return false;
    }
    // A log folder other users may write into can hold a link or a file of
    // theirs under the log's name: such a log is never written. A folder of
    // that name fails the write test, as it always did. The log folder
    // itself must be one nobody else can swap for a link, like the job's
    // other folders.
    struct stat st {};
    const bool present = ::lstat(FStart.settings.logFile.c_str(), &st) == 0;
    std::string refused =
        present && S_ISDIR(st.st_mode) ? std::string() : RefusedLogFileReason(FStart.settings.logFile);
    if (refused.empty()) {
        const workerfiles::OpenedFolder logFolder =
            workerfiles::OpenConfiguredFolder(ExtractFilePath(FStart.settings.logFile));
        if (logFolder.Refused) refused = logFolder.Reason;
    }
    if (!refused.empty()) {
        ReportToMasterErrorLog("ERROR, Job '" + FStart.settings.name + "': log file '" + FStart.settings.logFile +
                               "' refused: " + refused);
        FErrorText = "CAN'T WRITE TO LOG FILE";
        return false;
    }
    if (!present || S_ISDIR(st.st_mode)) {
        // The write test makes a new file of its own, never one prepared by someone else.
        const int probe =
            ::open(FStart.settings.logFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
        if (probe < 0) {
            FErrorText = "CAN'T CREATE LOG FILE ON DIR";
            return false;
        }
        static const char kTestText[] = "aaaa\n";
        const bool written = ::write(probe, kTestText, sizeof kTestText - 1) == sizeof kTestText - 1;
        ::close(probe);
        ::unlink(FStart.settings.logFile.c_str());  // the first line creates it again
        if (!written) {
            FErrorText = "CAN'T WRITE TO LOG FILE";
            return false;
        }
    }
    FJobLog = std::make_unique<TCLog>();
    FJobLog->FFileName = FStart.settings.logFile;
    FJobLog->FEnabled = true;
    return true;
}

bool TThPrintFile22::CreateImagingObjects() {
    const auto failed = [this](const char* text) {
        FErrorText = text;
        LogLine(std::string("ERROR: ") + text);
        return false;
    };
    try {
        FImageIO = std::make_unique<TImageEnIO>();
    } catch (const std::exception&) {
        return failed("CAN'T ALLOCATE MEMORY FOR 'ieo'");
    }
    try {
        FImageProc = std::make_unique<TImageEnProc>();
    } catch (const std::exception&) {
        return failed("CAN'T ALLOCATE MEMORY FOR 'ieoProc'");
    }
    try {
        FFiles = std::make_unique<std::vector<std::unique_ptr<FileRecord>>>();
    } catch (const std::exception&) {
        return failed("CAN'T ALLOCATE MEMORY FOR 'mFiles'");
    }
    return true;
}

bool TThPrintFile22::WaitForFolders() {
    const struct {
        const std::string& folder;
        const char* error;
    } folders[] = {{FStart.settings.sourceDir, "DON'T FOUND SOURCE DIRECTORY"},
                   {FStart.settings.destDir, "DON'T FOUND DESTINATION DIRECTORY"}};
    for (const auto& f : folders) {
        bool found = false;
        for (int check = 0; check < 5 && !found; ++check) {
            found = workerfiles::DirectoryExists(f.folder);
            if (!found) {
                Sleep(3000);
                workerfiles::FileExists(f.folder + "/test.txt");  // a look inside can wake an automounted share
            }
        }
        if (!found) {
            FErrorText = f.error;
            LogLine(std::string("ERROR: ") + f.error + " '" + f.folder + "'");
            return false;
        }
    }
    return RefuseUnsafeFolders();
}

bool TThPrintFile22::RefuseUnsafeFolders() {
    // A folder whose path another user could change would let that user
    // send the service's moves into, or out of, any folder: the job does
    // not run.
    const struct {
        std::string folder;
        const char* what;
    } folders[] = {{FStart.settings.sourceDir, "SOURCE DIRECTORY"},
                   {FStart.settings.destDir, "DESTINATION DIRECTORY"},
                   {FStart.settings.IsPrintJob() ? FStart.settings.errorDir : std::string(), "ERROR DIRECTORY"}};
    for (const auto& f : folders) {
        if (f.folder.empty()) continue;
        const workerfiles::OpenedFolder opened = workerfiles::OpenConfiguredFolder(f.folder);
        if (!opened.Refused) continue;
        FErrorText = std::string("UNSAFE PATH TO ") + f.what + " " + opened.Reason;
        LogLine("ERROR: " + FErrorText.Get());
        return false;
    }
    return true;
}

void TThPrintFile22::FreeFileList() {
    FFiles.reset();
    FClaims.clear();
}
