#pragma once
// Reception reports (.rxr): the text an outside receiving program writes
// next to the TIFF files of one reception, and the set of files it names.
// The text is untrusted: it is read in bounded pieces, and a name that could
// reach outside the source folder makes the whole report corrupt.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FileRecord.h"

namespace rxr {
// The owner of a report that was not read from a file: it takes no file.
inline constexpr uid_t kNoOwner = static_cast<uid_t>(-1);
}  // namespace rxr

// A parsed report and its set of files.
struct APR_FILE_RXR {
    std::string ReportName;
    // The owner of the report file: the set takes only files rxr::MayTakeFile
    // allows it.
    uid_t Owner = rxr::kNoOwner;
    bool Complete = false;
    std::string ErrorText;
    int32_t ResultCode = -1;
    int32_t FileCount = 0;
    int32_t PagesReceived = 0;
    int32_t FoundCount = 0;
    int32_t MissingCount = 0;
    // The named files in report order, then the extra pages in number order.
    std::vector<std::unique_ptr<FileRecord>> Files;
};

namespace rxr {

// Lines are read in pieces of at most this many characters; the rest of a
// longer line is read as the next line.
inline constexpr size_t kLinePieceChars = 999;
// A report is a few lines; one that does not end within this many bytes is
// not a report.
inline constexpr size_t kMaxReportBytes = 1024 * 1024;
// More names than any reception has pages.
inline constexpr size_t kMaxNamedFiles = 4096;

// What the text of a report says, before any file is looked at.
struct ReportText {
    bool Opened = false;
    bool SawEnd = false;
    bool HasResultCode = false;
    bool HasPagesReceived = false;
    int32_t ResultCode = -1;
    int32_t PagesReceived = 0;
    int32_t FileCount = 0;
    std::vector<std::string> Names;
    // Why the report cannot be trusted; empty when it can. A report with a
    // fault is treated as corrupt: nothing of it is printed, and its names
    // that are safe are kept only so that its files leave with it.
    std::string Fault;
    // The owner of the report file read; kNoOwner when no file was read.
    uid_t Owner = kNoOwner;

    bool Complete() const { return Fault.empty() && (SawEnd || (HasResultCode && HasPagesReceived)); }
};

// Parses the text of a report. `reportName` is the report's own file name:
// a report that names itself is refused like any unsafe name.
ReportText ParseReportText(std::string_view text, const std::string& reportName = "");

// Parses the bytes a reader got from a report file: at most
// kMaxReportBytes + 1 of them, where a last byte beyond kMaxReportBytes says
// the file goes on. A report that has not ended by then is corrupt.
ReportText ParseReadBytes(std::string_view bytes, const std::string& reportName);

// Opens and parses a report file and records its owner. A missing,
// unreadable or non-regular file, or a link, gives a report that was not
// opened (and so is not complete). Never blocks on a pipe or device dropped
// in place of a report.
ReportText ReadReportFile(const std::string& path, const std::string& reportName);
// The same for the entry `reportName` of the open folder `folderFd`.
ReportText ReadReportFileAt(int folderFd, const std::string& reportName);

// Whether a report of `reportOwner` may take a file of `fileOwner` into its
// set: anyone who may write the source folder can drop a report, so a report
// takes only its owner's files, unless root or the service's user wrote it.
// A report without an owner (kNoOwner) takes none.
bool MayTakeFile(uid_t reportOwner, uid_t fileOwner);

// A name of a file directly inside the source folder: no folder part, not
// "." or "..", no separator of either system, no control characters.
bool IsPlainFileName(std::string_view name);

// The base of a report name for its extra pages: the name up to its last
// ".", or "" when there is no "." or it is the first character.
std::string ReportBase(const std::string& reportName);

}  // namespace rxr
