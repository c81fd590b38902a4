// Where a handled file goes, and how it gets there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "CThPrintFile22.h"
#include "Paths.h"
#include "Strings.h"
#include "WorkerFiles.h"
#include "WorkerFolders.h"
#include "WorkerSourceRemoval.h"
#include "WorkerTargetNames.h"

using workerfiles::JoinPath;

namespace {

const char* const kIncNr = "%INC_NR%";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The part of `path` below `folder`; "" when it is not below it.
std::string BelowFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return "";
    std::string prefix = WithoutTrailingSeparators(folder);
    if (prefix.back() != '/') prefix += '/';
    const std::string rest = WithoutTrailingSeparators(path);
    if (rest.size() <= prefix.size() || rest.compare(0, prefix.size(), prefix) != 0) return "";
    return rest.substr(prefix.size());
}

}  // namespace

std::string TThPrintFile22::GeneratedSubfolder(const std::string& folder) const {
    // The configured error folder is the administrator's choice wherever it
    // lies, also below the destination folder.
    if (!FStart.settings.errorDir.empty() &&
        WithoutTrailingSeparators(folder) == WithoutTrailingSeparators(FStart.settings.errorDir)) {
        return "";
    }
    return BelowFolder(folder, FStart.settings.destDir);
}

std::string TThPrintFile22::Destination::LogName() const {
    switch (problem) {
        case Problem::None: return path;
        case Problem::CantCreateSubdir: return "THF_CANTCREATESUBDIR";
        case Problem::MaxFilesReached: return "THF_MAXFILESREACHED";
    }
    return path;
}

TThPrintFile22::Destination TThPrintFile22::GetDestinationDir() {
    if (!FStart.settings.subfolders.create) return FStart.settings.destDir;

    const TDateTime now = Now();
    std::string result;
    if (FStart.settings.subfolders.daily) {
        result = JoinPath(FStart.settings.destDir, FormatDateTime("yyyymmdd", now));
        if (!FStart.settings.destDir.empty() && OpenDestination(result, true).Valid()) return result;
        FErrorText = "Can't create subdir on " + FStart.settings.destDir;
        return Destination::Failed(Destination::Problem::CantCreateSubdir);
    }

    // A negative or unreadable limit means no limit, like 0.
    const int32_t configured = FStart.settings.subfolders.Limit();
    const uint32_t limit = configured > 0 ? static_cast<uint32_t>(configured) : 0;
    std::string name = FStart.settings.subfolders.format;
    name = StringReplaceAll(name, "%DATE%", FormatDateTime("yyyymmdd", now));
    name = StringReplaceAll(name, "%TIME%", FormatDateTime("hhnn", now));
    name = StringReplaceAll(name, "%HOUR%", FormatDateTime("hh", now));
    if (Pos(kIncNr, name) > 0) name = BuildIncNrSubDir(name, limit);

    const std::string path = JoinPath(FStart.settings.destDir, name);
    if (!FStart.settings.destDir.empty() && OpenDestination(path, true).Valid()) {
        result = path;
    } else {
        FErrorText = "Can't create subdir on " + FStart.settings.destDir;
        return Destination::Failed(Destination::Problem::CantCreateSubdir);
    }
    if (limit != 0 && static_cast<uint32_t>(CountFiles(result)) >= limit) {
        FErrorText = "Max. files in dest directory reached " + result;
        return Destination::Failed(Destination::Problem::MaxFilesReached);
    }
    return result;
}

workerfiles::OpenedFolder TThPrintFile22::OpenDestination(const std::string& dest, bool create, bool report) {
    const std::string relative = GeneratedSubfolder(dest);
    if (relative.empty()) return workerfiles::OpenConfiguredFolder(dest);
    workerfiles::OpenedFolder folder =
        workerfiles::OpenSubfolder(workerfiles::OpenConfiguredFolder(FStart.settings.destDir), relative, create);
    if (folder.Refused && report) {
        ReportToMasterErrorLog("ERROR, Job '" + FStart.settings.name + "': destination folder '" + dest +
                               "' refused: " + folder.Reason);
    }
    return folder;
}

std::string TThPrintFile22::BuildIncNrSubDir(const std::string& name, uint32_t limit) {
    const size_t pos = Pos(kIncNr, name);
    if (pos == 0) return name;
    const uint64_t highest = FindHighestIncNr(FStart.settings.destDir, name, pos);
    std::string candidate = StringReplaceAll(name, kIncNr, std::to_string(highest));
    if (limit != 0 && static_cast<uint32_t>(CountFiles(JoinPath(FStart.settings.destDir, candidate))) >= limit) {
        candidate = StringReplaceAll(name, kIncNr, std::to_string(highest + 1));
    }
    return candidate;
}

uint64_t TThPrintFile22::FindHighestIncNr(const std::string& folder, const std::string& name, size_t incNrPos) {
    if (incNrPos == 0 || incNrPos > name.size()) return 0;
    const std::string prefix = name.substr(0, incNrPos - 1);
    const size_t afterPlaceholder = incNrPos - 1 + std::string(kIncNr).size();
    const std::string suffix = afterPlaceholder < name.size() ? name.substr(afterPlaceholder) : std::string();

    uint64_t highest = 0;
    workerfiles::FolderListing listing(folder);
    workerfiles::FolderEntry entry;
    while (listing.Next(entry)) {
        if (!entry.IsFolder) continue;
        const std::string& entryName = entry.Name;
        int64_t value = 0;
        if (prefix.empty() && suffix.empty()) {
            if (!AllDigits(entryName)) continue;
            value = StrToInt64Def(entryName, 0);
        } else {
            // An empty prefix is never found at the first position, so a pattern
            // that begins with the number and has text after it matches nothing.
            if (prefix.empty() || entryName.size() <= prefix.size() || !StartsWith(entryName, prefix)) continue;
            std::string rest = entryName.substr(prefix.size());
            if (!suffix.empty()) {
                const size_t p = Pos(suffix, rest);
                if (p < 2) continue;
                rest = rest.substr(0, p - 1);
            }
            value = StrToInt64Def(rest, 0);
        }
        // A folder named with a minus sign would otherwise count as a number
        // near 2^64 and make every later number wrap around.
        if (value < 0) continue;
        if (static_cast<uint64_t>(value) > highest) highest = static_cast<uint64_t>(value);
    }
    return highest;
}

namespace {

using enum FileResult;

// Held by a writer: the caller holds the file back for the run's common
// attempts, which name it if it stays held.
FileResult SourceStillHeld(FileRecord& record) {
    record.IsMoved = false;
    record.HasError = false;
    return SourceHeld;
}

bool SameFolder(int first, int second) {
    struct stat a {
    }, b{};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool OnOneFileSystem(int first, int second) {
    struct stat a {
    }, b{};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev;
}

}  // namespace

void TThPrintFile22::SettleInterruptedMoves() {
    const workerfiles::OpenedFolder sourceFolder = workerfiles::OpenConfiguredFolder(FStart.settings.sourceDir);
    if (!sourceFolder.Valid()) return;
    for (const workerfiles::MoveRecord& gone :
         workerfiles::SettleMovesOfVanishedFiles(sourceFolder.Fd.Get(), FStart.settings.sourceDir)) {
        ReportToMasterErrorLog("ERROR, Job '" + FStart.settings.name + "': the record of an unfinished move of '" +
                               JoinPath(gone.SourceFolder, gone.SourceName) + "' to '" +
                               JoinPath(gone.TargetFolder, gone.TargetName) +
                               "' matches no file any more: its folder is gone; the record was removed");
    }
}

// A move's state as its steps build it up: the two folders opened once, the
// run's claim on the file and the name the file gets.
struct TThPrintFile22::PlannedMove {
    std::string stamp;       // the prefix's time, taken once
    std::string dest;        // the destination folder as chosen
    std::string targetName;  // in the destination folder
    std::string targetPath;  // as the job log names it
    std::string sourcePath;
    workerfiles::OpenedFolder destFolder;
    workerfiles::OpenedFolder sourceFolder;
    bool foldersOpen = false;
    // Released before the folders close.
    std::unique_ptr<workerfiles::MoveClaim> claim;
    // The claim found a move of a run that is gone, to be settled first.
    bool wasInterrupted = false;

    bool TargetTaken(const std::string& name) const {
        struct stat st {};
        return destFolder.Valid() && ::fstatat(destFolder.Fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
};

FileResult TThPrintFile22::FailMove(FileRecord& record, FileResult code, const std::string& message,
                                    const std::string& targetPath) {
    record.IsMoved = false;
    record.HasError = true;
    FErrorText = message;
    if (code == ExistsInDestination) LogLine("ERROR: " + message + "  '" + targetPath + "'");
    else LogLine("ERROR: " + message + ", '" + targetPath + "'");
    return code;
}

FileResult TThPrintFile22::SourceLeft(FileRecord& record, const std::string& sourcePath) {
    record.IsMoved = false;
    record.HasError = false;
    LogLine("FILE LEFT THE FOLDER    : '" + sourcePath + "' DURING THE RUN");
    return SourceGone;
}

FileResult TThPrintFile22::MoveEnded(FileRecord& record, const workerfiles::MoveResult& moved,
                                     const std::string& targetPath, int sourceFolder) {
    if (moved.Outcome == workerfiles::MoveOutcome::SourceHeld) return SourceStillHeld(record);
    struct stat source {};
    if (moved.Outcome != workerfiles::MoveOutcome::Moved && sourceFolder >= 0 &&
        ::fstatat(sourceFolder, record.FileName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        return SourceLeft(record, workerfiles::JoinPath(FStart.settings.sourceDir, record.FileName));
    }
    if (moved.Outcome != workerfiles::MoveOutcome::Moved) {
        const FileResult code =
            FailMove(record, MoveFailed, "FILE CAN NOT BE MOVED TO DESTINATON DIRECTORY (1003)", targetPath);
        if (!moved.Reason.empty()) LogLine("ERROR REASON            : " + moved.Reason);
        return code;
    }
    LogLine("FILE MOVED TO           : '" + targetPath + "'");
    record.IsMoved = true;
    record.HasError = false;
    return Moved;
}

FileResult TThPrintFile22::ExistsAlready(FileRecord& record, const std::string& targetPath) {
    return FailMove(record, ExistsInDestination, "FILE EXISTS ALLREADY IN DESTINATON DIRECTORY", targetPath);
}

// The steps of a move, in their order: the destination's own problem, the
// folders, the run's claim on the file, the target's name, the source's
// readiness, a move of a run that is gone settled, the destination's write
// test; then, unless only checked, the move itself.
FileResult TThPrintFile22::MoveFileToDest(const Destination& destination, FileRecord& record, MoveMode mode,
                                          HoldTest holdTest) {
    PlannedMove move;
    move.stamp = FormatDateTime("yyyymmddhhnnss", Now());
    move.targetName = record.FileName;
    move.targetPath = JoinPath(destination.LogName(), move.targetName);

    if (const std::optional<FileResult> refused = OpenMoveFolders(destination, record, move)) return *refused;
    if (const std::optional<FileResult> notOurs = ClaimForMove(record, move)) return *notOurs;
    move.wasInterrupted = move.claim && move.claim->HasLeftover();
    if (!move.wasInterrupted && !ChooseTargetName(record, move)) return ExistsAlready(record, move.targetPath);
    if (const std::optional<FileResult> notReady = CheckSourceReady(record, move, holdTest)) return *notReady;
    if (move.wasInterrupted) {
        const workerfiles::MoveRecord& leftover = move.claim->Leftover();
        const std::string settledPath = JoinPath(leftover.TargetFolder, leftover.TargetName);
        if (workerfiles::SettleLeftover(move.sourceFolder.Fd.Get(), *move.claim) == workerfiles::Settlement::Finished) {
            return MoveEnded(record, workerfiles::MoveResult{workerfiles::MoveOutcome::Moved, ""}, settledPath, -1);
        }
        // Undone: the file is handled as any other.
        if (!ChooseTargetName(record, move)) return ExistsAlready(record, move.targetPath);
    }
    if (!DestinationTakesFiles(move)) {
        return FailMove(record, MoveFailed, "FILE CAN NOT BE MOVED TO DESTINATON DIRECTORY (1002)", move.targetPath);
    }

    if (mode == MoveMode::CheckOnly) {
        if (move.claim) FClaims[record.FileName] = std::move(move.claim);
        return Pending;
    }

    const workerfiles::MoveResult moved =
        move.foldersOpen
            ? workerfiles::MoveFileNoReplace(move.sourceFolder.Fd.Get(), record.FileName, move.destFolder.Fd.Get(),
                                             move.targetName, move.dest, move.claim.get())
            : workerfiles::MoveResult{};
    return MoveEnded(record, moved, move.targetPath, move.foldersOpen ? move.sourceFolder.Fd.Get() : -1);
}

std::optional<FileResult> TThPrintFile22::OpenMoveFolders(const Destination& destination, FileRecord& record,
                                                          PlannedMove& move) {
    if (destination.problem == Destination::Problem::CantCreateSubdir) {
        return FailMove(record, SubdirMissing, "CAN'T CREATE SUBDIRECTORY IN IN DESTINATON FOLDER", move.targetPath);
    }
    if (destination.problem == Destination::Problem::MaxFilesReached) {
        // The destination choice has already named the full subfolder.
        std::string message = FErrorText.Get();
        if (!StartsWith(message, "Max. files in dest directory reached"))
            message = "Max. files in dest directory reached";
        return FailMove(record, SubdirMissing, message, move.targetPath);
    }
    move.dest = destination.path;

    // Every step below works inside this folder, so a link or folder put in
    // its place meanwhile is never followed.
    move.destFolder = OpenDestination(move.dest, false);
    if (move.destFolder.Refused) {
        return FailMove(record, SubdirMissing, "CAN'T CREATE SUBDIRECTORY IN IN DESTINATON FOLDER", move.targetPath);
    }
    move.sourceFolder = workerfiles::OpenConfiguredFolder(FStart.settings.sourceDir);
    move.foldersOpen = move.sourceFolder.Valid() && move.destFolder.Valid();
    // A destination that is the source folder itself (by its path, or through
    // a link) holds the file already: moving it there could only rename it
    // inside the folder, to be handled again at every run.
    if (move.foldersOpen && SameFolder(move.sourceFolder.Fd.Get(), move.destFolder.Fd.Get())) {
        return ExistsAlready(record, move.targetPath);
    }
    return std::nullopt;
}

std::optional<FileResult> TThPrintFile22::ClaimForMove(FileRecord& record, PlannedMove& move) {
    // The run claims the file before it prints or moves it, and keeps the
    // claim from the check before printing until the move: a file another
    // live run has claimed is that run's. The claim also finds a move of
    // the service's own that a kill cut short, the only kind ever finished here.
    if (const auto held = FClaims.find(record.FileName); held != FClaims.end()) {
        move.claim = std::move(held->second);
        FClaims.erase(held);
        if (move.foldersOpen && !move.claim->Covers(move.sourceFolder.Fd.Get(), record.FileName)) move.claim.reset();
    }
    move.sourcePath = JoinPath(FStart.settings.sourceDir, record.FileName);
    if (move.claim || !move.foldersOpen) return std::nullopt;
    std::string reason;
    switch (workerfiles::MoveClaim::Take(move.sourceFolder.Fd.Get(), FStart.settings.sourceDir, record.FileName,
                                         move.claim, reason)) {
        case workerfiles::MoveClaim::Outcome::Claimed: break;
        case workerfiles::MoveClaim::Outcome::HeldByOtherRun:
            // Another live run's file is as good as gone for this run:
            // not tried again, and the job goes on.
            record.IsMoved = false;
            record.HasError = false;
            LogLine("FILE TAKEN BY OTHER RUN : '" + move.sourcePath + "', LEFT TO IT");
            return SourceGone;
        case workerfiles::MoveClaim::Outcome::Gone: return SourceLeft(record, move.sourcePath);
        case workerfiles::MoveClaim::Outcome::Unrecorded:
            // A move within one file system is one rename and needs no
            // record; any other move cannot be made safely, so the file
            // is neither printed nor moved.
            if (!OnOneFileSystem(move.sourceFolder.Fd.Get(), move.destFolder.Fd.Get())) {
                const FileResult code = FailMove(
                    record, MoveFailed, "FILE CAN NOT BE MOVED TO DESTINATON DIRECTORY (1002)", move.targetPath);
                LogLine("ERROR REASON            : " + reason);
                return code;
            }
            break;
    }
    return std::nullopt;
}

bool TThPrintFile22::ChooseTargetName(const FileRecord& record, PlannedMove& move) const {
    if (!move.TargetTaken(move.targetName)) return true;
    // A name the file system takes, however long the file's own name is.
    const long nameMax = move.destFolder.Valid() ? ::fpathconf(move.destFolder.Fd.Get(), _PC_NAME_MAX) : -1;
    const std::string prefixed =
        workerfiles::PrefixedName(move.stamp + "_", record.FileName, nameMax > 0 ? static_cast<size_t>(nameMax) : 255);
    if (!FStart.settings.AddsPrefix() || move.TargetTaken(prefixed)) return false;
    move.targetName = prefixed;
    move.targetPath = JoinPath(move.dest, move.targetName);
    return true;
}

std::optional<FileResult> TThPrintFile22::CheckSourceReady(FileRecord& record, PlannedMove& move, HoldTest holdTest) {
    // The file must be there and neither written nor write-locked by another
    // program: the delivering program may still be writing it. Such a file
    // is tried again with the run's other held files; the run goes on. A
    // report set that passed its own test before printing leaves whole,
    // held or not.
    const workerfiles::HoldState hold = holdTest == HoldTest::Probe ? workerfiles::ProbeHold(move.sourcePath)
                                        : workerfiles::EntryExists(move.sourcePath) ? workerfiles::HoldState::Free
                                                                                    : workerfiles::HoldState::Missing;
    if (hold == workerfiles::HoldState::Held) {
        // The file stays this run's while it waits for the run's common
        // attempts: a printed fax must not be taken and printed by another.
        if (move.claim) FClaims[record.FileName] = std::move(move.claim);
        return SourceStillHeld(record);
    }
    if (hold == workerfiles::HoldState::Missing) return SourceLeft(record, move.sourcePath);
    // Printing a file that cannot leave the folder would print it at every run.
    if (!workerfiles::CanRemoveFromFolder(FStart.settings.sourceDir, record.FileName)) {
        return FailMove(record, SourceLocked, "FILE CAN NOT BE DELETED FROM SOURCE DIRECTORY", move.targetPath);
    }
    return std::nullopt;
}

bool TThPrintFile22::DestinationTakesFiles(const PlannedMove& move) {
    // The write test uses a fresh name nobody can foresee, so nothing
    // prepared under it is followed or reused; a test cut short by a crash
    // carries the temporary prefix and is never taken for a delivered file.
    std::string testName;
    const std::string testPrefix = std::string(workerfiles::kTemporaryPrefix) + move.stamp + "_";
    workerfiles::FileDescriptor probe(
        move.destFolder.Valid()
            ? workerfiles::CreateUniqueFileAt(move.destFolder.Fd.Get(), testPrefix, "_tmpFile.txt", testName)
            : -1);
    if (!probe.Valid()) return false;
    // Whether the test text was written is not looked at: the creation decides.
    static const char kTestText[] = "test\nstring\n";
    [[maybe_unused]] const ssize_t written = ::write(probe.Get(), kTestText, sizeof kTestText - 1);
    probe.Close();
    if (::unlinkat(move.destFolder.Fd.Get(), testName.c_str(), 0) != 0) {
        Sleep(200);
        ::unlinkat(move.destFolder.Fd.Get(), testName.c_str(), 0);
    }
    return true;
}

int32_t TThPrintFile22::CountFiles(const std::string& folder) {
    int32_t count = 0;
    // A subfolder is counted only when it may be used: a link put there
    // must not show what lies behind it.
    workerfiles::OpenedFolder opened = OpenDestination(folder, false, false);
    workerfiles::FolderListing listing(opened.Fd.Release());
    workerfiles::FolderEntry entry;
    while (listing.Next(entry)) {
        if (!entry.IsFolder) ++count;
    }
    return count;
}

void TThPrintFile22::RemoveDirIfEmpty(const std::string& folder) {
    if (folder.empty()) return;
    // The configured destination folder itself is the administrator's and
    // stays, and nothing outside it is removed.
    const std::string relative = GeneratedSubfolder(folder);
    if (relative.empty()) return;
    const size_t slash = relative.rfind('/');
    const std::string parent = slash == std::string::npos
                                   ? FStart.settings.destDir
                                   : JoinPath(FStart.settings.destDir, relative.substr(0, slash));
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const workerfiles::OpenedFolder parentFolder = OpenDestination(parent, false);
    if (!parentFolder.Valid() || !OpenDestination(folder, false).Valid()) return;
    if (CountFiles(folder) == 0) ::unlinkat(parentFolder.Fd.Get(), name.c_str(), AT_REMOVEDIR);
}
