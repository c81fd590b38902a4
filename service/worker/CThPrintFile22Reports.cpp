// Report mode: each reception report is read and its set of TIFF files
// printed when the set is sound; faulty sets wait for the last pass of the
// run and then go to the error folder (or end the run). TIFF files without a
// report are printed once they are more than a day old.
//
// Anyone who may write the source folder may drop a report there, so a set
// takes only the files of the report's owner (any file when root or the
// service's user wrote it): another owner's file counts as missing and is
// neither printed nor moved with the set. That is checked on the entry
// itself, in the source folder held open, when the set is built and again
// before each file is printed or moved.

#include <fcntl.h>
#include <sys/stat.h>

#include "CThPrintFile22.h"
#include "Strings.h"
#include "WorkerFiles.h"
#include "WorkerFolders.h"

namespace {

constexpr int kReportPasses = 5;
// Extra pages are looked for until this many numbers in a row are missing.
constexpr int32_t kExtraPageGap = 15;

bool IsFaulty(const APR_FILE_RXR& report) {
    return !report.Complete || report.ResultCode != 0 || report.MissingCount > 0 ||
           report.FileCount > report.FoundCount;
}

// Whether the entry `name` of the open source folder is a file of the set
// of a report of `reportOwner`: there as a file (a link counts and is never
// followed; a folder, socket or device does not) and one the report may take.
bool IsFileOfSet(int sourceFd, const std::string& name, uid_t reportOwner) {
    struct stat st {};
    if (sourceFd < 0 || ::fstatat(sourceFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return false;
    return rxr::MayTakeFile(reportOwner, st.st_uid);
}

// Looks again at a file of the set just before it is printed or moved:
// gone, or no longer one the report may take, it is left alone.
bool StillInSet(const std::string& sourceDir, const APR_FILE_RXR& report, FileRecord& record) {
    if (!record.Found) return false;
    const workerfiles::OpenedFolder source = workerfiles::OpenConfiguredFolder(sourceDir);
    record.Found = IsFileOfSet(source.Fd.Get(), record.FileName, report.Owner);
    return record.Found;
}

// The first file of the set (or the report itself) that a writer still has
// open or write-locked: a fax still arriving. "" when there is none.
std::string HeldFileOfSet(const std::string& sourceDir, const APR_FILE_RXR& report) {
    const std::string reportPath = workerfiles::JoinPath(sourceDir, report.ReportName);
    if (workerfiles::ProbeHold(reportPath) == workerfiles::HoldState::Held) return reportPath;
    for (const auto& record : report.Files) {
        if (!record->Found) continue;
        const std::string path = workerfiles::JoinPath(sourceDir, record->FileName);
        if (workerfiles::ProbeHold(path) == workerfiles::HoldState::Held) return path;
    }
    return "";
}

std::string SetErrorText(const APR_FILE_RXR& report) {
    if (!report.Complete) return "RXR file corrupt";
    if (report.ResultCode != 0) return "Transcription error";
    if (report.MissingCount > 0) return "Missing tif files";
    if (report.FileCount < report.FoundCount) return "More tif files found";
    return "";
}

}  // namespace

FileResult TThPrintFile22::ProcessRxrFiles() {
    FileResult result = Pending;
    bool stopAll = false;
    FReportsWaiting.clear();
    for (int pass = 0; pass < kReportPasses && !stopAll; ++pass) {
        ForEachSourceFile(PassFiles::Reports, false, [&](FileRecord& record) {
            if (FReportsWaiting.count(record.FileName) != 0) return true;
            result = ProcessRxrFile(record.FileName, pass == kReportPasses - 1);
            stopAll = result == StopChain || result == RunError;
            return !stopAll;
        });
    }
    LogBlankLine();
    return result;
}

void TThPrintFile22::ReadRxrFile(APR_FILE_RXR& report) {
    const workerfiles::OpenedFolder source = workerfiles::OpenConfiguredFolder(FStart.settings.sourceDir);
    const rxr::ReportText text =
        source.Valid() ? rxr::ReadReportFileAt(source.Fd.Get(), report.ReportName) : rxr::ReportText{};
    const auto inSet = [&](const std::string& name) { return IsFileOfSet(source.Fd.Get(), name, text.Owner); };
    report.Owner = text.Owner;
    report.Complete = text.Complete();
    report.ResultCode = text.ResultCode;
    report.FileCount = text.FileCount;
    report.PagesReceived = text.PagesReceived;

    const auto addRecord = [&](const std::string& name, bool found, int32_t pageCount) {
        auto record = std::make_unique<FileRecord>();
        record->FileName = name;
        record->DestDir = FStart.settings.destDir;
        record->IsTiff = true;
        record->Found = found;
        record->PageCount = pageCount;
        report.Files.push_back(std::move(record));
    };
    for (const std::string& name : text.Names) {
        const bool found = inSet(name);
        addRecord(name, found, 0);
        ++(found ? report.FoundCount : report.MissingCount);
    }

    if (text.HasResultCode && text.HasPagesReceived) {
        const std::string base = rxr::ReportBase(report.ReportName);
        if (!base.empty()) {
            for (int32_t n = report.FoundCount + 1; n <= report.FoundCount + kExtraPageGap; ++n) {
                const std::string name = base + IntToHex(static_cast<uint64_t>(n), 3) + ".tif";
                // A page the report named already is not printed a second time.
                bool named = false;
                for (const auto& existing : report.Files) named = named || existing->FileName == name;
                if (named || !inSet(name)) continue;
                addRecord(name, true, 1);
                ++report.FoundCount;
            }
        }
    }
    if (report.FileCount > 0 && report.FoundCount < report.FileCount) {
        report.MissingCount = report.FileCount - report.FoundCount;
    }
    report.ErrorText = SetErrorText(report);
}

FileResult TThPrintFile22::ProcessRxrFile(const std::string& reportName, bool lastPass) {
    APR_FILE_RXR report;
    report.ReportName = reportName;
    ReadRxrFile(report);
    const std::string found = " - Total .tiff files: " + IntToStr(report.FoundCount);

    // A set one of whose files is still being written waits whole, tried
    // again with the run's other held files or at a later run, so it is
    // neither printed in part nor moved without it.
    const std::string held = HeldFileOfSet(FStart.settings.sourceDir, report);
    if (!held.empty()) {
        FReportsWaiting.insert(report.ReportName);
        HoldBack(held, [this, reportName] {
            FReportsWaiting.erase(reportName);
            return ProcessRxrFile(reportName, true);
        });
        return Pending;
    }

    if (IsFaulty(report)) {
        if (!lastPass) return Pending;  // a later pass may find the set whole
        LogBlankLine();
        LogLine("FOUND ERROR IN RXR FILE : " + report.ReportName + found);
        LogLine("RESULT CODE             : " + IntToStr(report.ResultCode) + " " + report.ErrorText);
        if (!report.Complete) LogLine("RXR FILE CORRUPT        : RXR FILE CORRUPT");
        if (report.MissingCount > 0) LogLine("ERROR TEXT              : TIFF FILE NOT FOUND");
        if (report.FileCount > report.FoundCount) {
            for (auto it = report.Files.rbegin(); it != report.Files.rend(); ++it) {
                if (!(*it)->Found) LogLine("MISSING FILE            : " + (*it)->FileName);
            }
        }
        if (FStart.settings.stopOnUnreadable) {
            FErrorText = report.ErrorText;
            return RunError;
        }
        return MoveRxrSet(FStart.settings.errorDir, report);
    }

    return PrintRxrSet(report);
}

FileResult TThPrintFile22::PrintRxrSet(APR_FILE_RXR& report) {
    FileResult result = Pending;
    const std::string found = " - Total .tiff files: " + IntToStr(report.FoundCount);
    LogBlankLine();
    LogLine("Found RXR File          : " + report.ReportName + found);
    const Destination dest = GetDestinationDir();
    if (!dest.Usable()) return RunError;

    // The set passed its test for writers as a whole: a writer who opens one
    // of its faxes from now on does not split it from its report. That fax's
    // printing has begun, so the set is printed and moved whole.
    bool stopped = false;
    for (auto it = report.Files.rbegin(); it != report.Files.rend(); ++it) {
        CheckSuspended();
        FileRecord& record = **it;
        if (!StillInSet(FStart.settings.sourceDir, report, record)) continue;
        LogBlankLine();
        result = PrintOneFile(record, HoldTest::Decided);
        if (IsStopCode(result) || Terminated()) {
            stopped = true;
            break;
        }
        if (result == Pending || result == Moved) record.Found = false;
    }
    if (!stopped) {
        LogBlankLine();
        result = MoveRxrSet(dest.path, report);
        LogLine("END PROCESS RXR FILE    : " + report.ReportName + found);
    }
    return result;
}

FileResult TThPrintFile22::MoveRxrSet(const std::string& dest, APR_FILE_RXR& report) {
    FileResult result = Pending;
    while (!report.Files.empty()) {
        FileRecord& record = *report.Files.back();
        if (StillInSet(FStart.settings.sourceDir, report, record)) {
            record.Result = MoveFileToDest(dest, record, MoveMode::Move, HoldTest::Decided);
            // A lease taken since the set's test refuses the copy to another
            // file system its open: the rest and the report wait for a later
            // run, and this run goes on.
            if (record.Result == SourceHeld) {
                LogHeldLine(workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName));
                FReportsWaiting.insert(report.ReportName);
                return Pending;
            }
            if (record.Result != Moved && record.Result != SourceGone) {
                return RunError;  // the report stays with what is left
            }
        }
        report.Files.pop_back();
    }
    FileRecord reportRecord;
    reportRecord.FileName = report.ReportName;
    reportRecord.DestDir = dest;
    reportRecord.IsTiff = false;
    reportRecord.Result = MoveFileToDest(dest, reportRecord, MoveMode::Move, HoldTest::Decided);
    if (reportRecord.Result == SourceHeld) {
        LogHeldLine(workerfiles::JoinPath(FStart.settings.sourceDir, report.ReportName));
        FReportsWaiting.insert(report.ReportName);
    }
    result = IsMoveFailure(reportRecord.Result) ? RunError : Pending;
    return result;
}

FileResult TThPrintFile22::PrintTiffsWithoutRxr() {
    FileResult result = Pending;
    ForEachSourceFile(PassFiles::Tiff, true, [&](FileRecord& record) {
        if (!TakeWithoutReport(record)) return true;
        result = PrintOneFile(record);
        return !IsStopCode(result) && !Terminated();
    });
    LogBlankLine();
    return result;
}

bool TThPrintFile22::TakeWithoutReport(const FileRecord& record) {
    if (RxrFileExists(record.FileName)) return false;
    if (record.FileDate + 1.0 >= Now()) return false;
    LogLine("TIFF WITHOUT RXR FILE   : " + workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName));
    LogLine("FILE STATUS             : IS OLDER THAN 1 DAYS, TRY TO PRINT");
    return true;
}
