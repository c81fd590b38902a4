/*
 * Runs one fuzz input through the reception-report parser and returns a message naming the first
 * broken rule, or null when all hold. An optional name before a NUL becomes the report's name. The
 * rest is parsed as read bytes, then, when within the size limit, parsed again as text and
 * compared.
 */
#include "rxr_parse_entry.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "WorkerRxrParser.h"

namespace fuzzentry {

namespace {

constexpr size_t kMaxNameBytes = 256;
const char* const kDefaultReportName = "A1B2C.rxr";

}  // namespace

const char* ParseReport(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string reportName = kDefaultReportName;
    // Only a NUL within the first 256 bytes splits off a name: "x.rxr\0body" names the report
    // x.rxr and parses "body". Without one, the default name is used and all bytes are parsed.
    const size_t nul = input.substr(0, kMaxNameBytes).find('\0');
    if (nul != std::string_view::npos) {
        reportName.assign(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    // The reader never hands over more than this.
    input = input.substr(0, rxr::kMaxReportBytes + 1);

    // Input is cut to one byte beyond the limit, which lets the later check tell an over-long
    // report from one exactly at the limit.
    const rxr::ReportText report = rxr::ParseReadBytes(input, reportName);
    if (report.Names.size() > rxr::kMaxNamedFiles) return "more names than the limit";
    std::set<std::string> seen;
    for (const std::string& name : report.Names) {
        if (!rxr::IsPlainFileName(name)) return "a name that is not a plain file name";
        if (name == reportName) return "the report names itself";
        if (!seen.insert(name).second) return "a name kept twice";
        if (name.size() > rxr::kLinePieceChars) return "a name longer than a line piece";
        if (name.front() == ' ' || name.back() == ' ') return "a name not trimmed";
    }
    if (!report.Fault.empty() && report.Complete()) return "a report with a fault is complete";
    if (!report.Opened) return "text parsed from memory counts as unopened";
    if (input.size() > rxr::kMaxReportBytes && !report.SawEnd && report.Fault.empty()) {
        return "a report without an end within the limit has no fault";
    }
    // The comparison runs only when the input was not cut, so both parsers see the same whole
    // text.
    if (input.size() <= rxr::kMaxReportBytes) {
        const rxr::ReportText text = rxr::ParseReportText(input, reportName);
        if (text.Names != report.Names || text.Fault != report.Fault || text.Complete() != report.Complete() ||
            text.ResultCode != report.ResultCode || text.FileCount != report.FileCount) {
            return "the read bytes parse otherwise than the same text";
        }
    }

    const std::string base = rxr::ReportBase(reportName);
    // With the default name "A1B2C.rxr", a base of "A1B2C" passes because a dot follows it. An
    // empty base is not checked.
    if (!base.empty() && (base.size() >= reportName.size() || reportName.compare(0, base.size(), base) != 0 ||
                          reportName[base.size()] != '.')) {
        return "the report's base is not the name up to a dot";
    }
    return nullptr;
}

}  // namespace fuzzentry
