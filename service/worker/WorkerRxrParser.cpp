/*
 * Reads a reception report and turns its text into a ReportText without looking at any file it
 * names. The text is cut into pieces the way a fixed-buffer line reader would cut it. Lines after
 * "#FILES: " are collected as names until a line starting with "END". ReadOpenedReport reads at
 * most one byte more than the limit so that ParseReadBytes can tell a file that goes on from one
 * that ends exactly at the limit. MayTakeFile then decides which files a report of a given owner
 * may claim.
 */
#include "WorkerRxrParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "Strings.h"

namespace rxr {

namespace {

constexpr std::string_view kResultCodeKey = "ResultCode: ";
constexpr std::string_view kPagesReceivedKey = "PagesReceived: ";
constexpr std::string_view kFilesKey = "#FILES: ";
constexpr std::string_view kEndKey = "END";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

int32_t NumberAfter(std::string_view line, std::string_view key, int32_t fallback) {
    // The text after the key is trimmed and turned into a number, with `fallback` passed to
    // StrToIntDef as its default.
    return StrToIntDef(Trim(line.substr(key.size())), fallback);
}

// The next piece as a line reader with a buffer of kLinePieceChars + 1 reads
// it: up to and including a line end, or kLinePieceChars characters.
std::string_view NextPiece(std::string_view text, size_t& offset) {
    // A line of 2,500 characters with no line end comes out as pieces of 999, 999 and 502
    // characters, and each piece is then treated as a line of its own.
    const size_t start = offset;
    const size_t limit = std::min(text.size(), start + kLinePieceChars);
    size_t end = start;
    while (end < limit) {
        if (text[end++] == '\n') break;
    }
    offset = end;
    return text.substr(start, end - start);
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    // Backslashes and bytes below 0x20 or equal to 0x7f are refused along with "/", so neither
    // kind of separator and no line end or escape can pass.
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

std::string ReportBase(const std::string& reportName) {
    // "fax.rxr" gives "fax", and "a.b.rxr" gives "a.b" because the last dot counts; ".rxr" and
    // "fax" both give "".
    const size_t dot = reportName.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return reportName.substr(0, dot);
}

ReportText ParseReportText(std::string_view text, const std::string& reportName) {
    ReportText report;
    // Text was given, so the report counts as opened even when it turns out empty or faulty.
    report.Opened = true;
    bool inFileList = false;
    std::set<std::string> seen;
    size_t offset = 0;
    while (offset < text.size()) {
        const std::string line = Trim(NextPiece(text, offset));
        // The "#FILES: " line itself sets inFileList only below, after this check, so it is never
        // taken as a name. Blank lines and a bare "END" are skipped.
        if (inFileList && !line.empty() && line != kEndKey) {
            if (!IsPlainFileName(line)) {
                // Only the first fault is kept, but later names are still checked so that safe
                // ones keep being collected.
                if (report.Fault.empty()) report.Fault = "a file name with a folder part or control characters";
            } else if (line == reportName || !seen.insert(line).second) {
                if (report.Fault.empty()) report.Fault = "a file named twice or the report itself";
            } else if (report.Names.size() >= kMaxNamedFiles) {
                if (report.Fault.empty()) report.Fault = "too many file names";
            } else {
                report.Names.push_back(line);
            }
        }
        if (StartsWith(line, kResultCodeKey)) {
            report.ResultCode = NumberAfter(line, kResultCodeKey, -1);
            report.HasResultCode = true;
        }
        if (StartsWith(line, kFilesKey)) {
            report.FileCount = NumberAfter(line, kFilesKey, 0);
            inFileList = true;
        }
        if (StartsWith(line, kPagesReceivedKey)) {
            report.PagesReceived = NumberAfter(line, kPagesReceivedKey, 0);
            report.HasPagesReceived = true;
        }
        // Parsing stops at the first line that begins with "END", and any text after it is
        // ignored.
        if (StartsWith(line, kEndKey)) {
            report.SawEnd = true;
            break;
        }
    }
    return report;
}

ReportText ParseReadBytes(std::string_view bytes, const std::string& reportName) {
    // More than kMaxReportBytes bytes can only come from the extra byte the reader asks for, which
    // shows that the file goes on past the limit.
    const bool cutShort = bytes.size() > kMaxReportBytes;
    ReportText report = ParseReportText(bytes.substr(0, kMaxReportBytes), reportName);
    // Names are cleared so that a report cut off before its end claims no files; an earlier fault
    // is kept as the reason.
    if (cutShort && !report.SawEnd && report.Fault.empty()) {
        report.Fault = "no end within " + std::to_string(kMaxReportBytes) + " bytes";
        report.Names.clear();
    }
    return report;
}

namespace {

ReportText ReadOpenedReport(int fd, const std::string& reportName) {
    ReportText unopened;
    // A failed open gives a report with Opened false, so it is never complete.
    if (fd < 0) return unopened;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unopened;
    }
    std::string text;
    // One byte more than the limit is read so that ParseReadBytes can tell a longer file from one
    // of exactly kMaxReportBytes bytes.
    text.resize(kMaxReportBytes + 1);
    size_t got = 0;
    bool readFailed = false;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            readFailed = true;
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // A read error discards the bytes already read, and the report counts as not opened.
    if (readFailed) return unopened;
    text.resize(got);
    ReportText report = ParseReadBytes(text, reportName);
    // The owner comes from the fstat of the open descriptor, so it belongs to the same file whose
    // bytes were read.
    report.Owner = st.st_uid;
    return report;
}

// Non-blocking, so a pipe left under a report's name cannot hold the run.
constexpr int kReportOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;

}  // namespace

ReportText ReadReportFile(const std::string& path, const std::string& reportName) {
    return ReadOpenedReport(::open(path.c_str(), kReportOpenFlags), reportName);
}

ReportText ReadReportFileAt(int folderFd, const std::string& reportName) {
    // The name is checked before openat, so a name with a folder part cannot open a file outside
    // `folderFd`.
    if (!IsPlainFileName(reportName)) return ReportText{};
    return ReadOpenedReport(::openat(folderFd, reportName.c_str(), kReportOpenFlags), reportName);
}

bool MayTakeFile(uid_t reportOwner, uid_t fileOwner) {
    // A report without an owner takes nothing. One written by root or by this process's effective
    // user takes any file, and any other report takes only files of its own owner.
    if (reportOwner == kNoOwner) return false;
    return reportOwner == 0 || reportOwner == ::geteuid() || fileOwner == reportOwner;
}

}  // namespace rxr
