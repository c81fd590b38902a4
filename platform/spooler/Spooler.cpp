/*
 * Asks the CUPS spooler over IPP for printers, jobs and the default destination, and turns the
 * answers into PrinterInfo2 and JobInfo records. It also holds the process-wide spooler timeout
 * and two text helpers, one for job titles and one for device URIs. Answers are read in one
 * forward pass. ForEachGroup finds each group of the wanted tag and hands its first attribute to a
 * reader, which consumes that group through WalkGroup and returns where the next group begins.
 * Calls either open a connection of their own or use a kept SpoolerLink. EnumPrinters and
 * GetDefaultPrinter set the last error to None on success as well as recording failures.
 */
#include "Spooler.h"

#include <algorithm>
#include <atomic>

#include "SpoolerConnection.h"

namespace {

// Atomic so any thread may change the timeout while others read it; it starts at 5 s.
std::atomic<int64_t> timeoutMs{5000};

// The attributes requested for a printer; ReadPrinterGroup reads each of them and ignores any
// others.
const char* const kPrinterAttributes[] = {
    "printer-name", "printer-is-shared",         "printer-location", "printer-info",
    "device-uri",   "printer-make-and-model",    "printer-state",    "printer-state-reasons",
    "printer-type", "printer-is-accepting-jobs", "queued-job-count",
};

const char* const kJobAttributes[] = {
    "job-id", "job-name", "job-state", "job-state-reasons", "job-printer-state-reasons", "job-printer-uri",
};

// The attributes of one group of an answer, from `first` up to the group's
// end; `next` is the first attribute of the following group (or null).
template <typename Visit>
ipp_attribute_t* WalkGroup(ipp_t* response, ipp_attribute_t* first, Visit visit) {
    // The loop moves the response's own cursor with ippNextAttribute, so `first` must be the
    // attribute that cursor is on now. A change of group or an attribute without a name ends the
    // group.
    ipp_attribute_t* attribute = first;
    const ipp_tag_t group = ippGetGroupTag(first);
    for (; attribute != nullptr && ippGetGroupTag(attribute) == group && ippGetName(attribute) != nullptr;
         attribute = ippNextAttribute(response)) {
        visit(attribute);
    }
    return attribute;
}

template <typename Visit>
void ForEachGroup(ipp_t* response, ipp_tag_t wanted, Visit visitGroup) {
    // Attributes outside the wanted group, and unnamed ones, are skipped one at a time. Each visit
    // advances at least one step, because WalkGroup accepts the attribute just checked here. A
    // visit that returns null ends the walk.
    ipp_attribute_t* attribute = ippFirstAttribute(response);
    while (attribute != nullptr) {
        if (ippGetGroupTag(attribute) != wanted || ippGetName(attribute) == nullptr) {
            attribute = ippNextAttribute(response);
            continue;
        }
        attribute = visitGroup(attribute);
    }
}

// Defaults when an attribute is absent: accepting jobs, not shared, state and type 0. `cursor`
// comes in at the group's first attribute and leaves at the next group's.
PrinterInfo2 ReadPrinterGroup(ipp_t* response, ipp_attribute_t*& cursor) {
    PrinterInfo2 info;
    std::string makeAndModel;
    int state = 0;
    std::vector<std::string> reasons;
    bool accepting = true;
    bool shared = false;
    uint32_t type = 0;
    cursor = WalkGroup(response, cursor, [&](ipp_attribute_t* attribute) {
        const std::string name = ippGetName(attribute);
        if (name == "printer-name") info.printerName = AttributeText(attribute);
        else if (name == "printer-is-shared") shared = AttributeBoolean(attribute, false);
        else if (name == "printer-location") info.location = AttributeText(attribute);
        else if (name == "printer-info") info.comment = AttributeText(attribute);
        else if (name == "device-uri") info.portName = HideUriPassword(AttributeText(attribute));
        else if (name == "printer-make-and-model") makeAndModel = AttributeText(attribute);
        else if (name == "printer-state") state = AttributeInteger(attribute, 0);
        else if (name == "printer-state-reasons") reasons = AttributeTexts(attribute);
        else if (name == "printer-type") type = static_cast<uint32_t>(AttributeInteger(attribute, 0));
        else if (name == "printer-is-accepting-jobs") accepting = AttributeBoolean(attribute, false);
        else if (name == "queued-job-count")
            info.jobCount = static_cast<uint32_t>(std::max(0, AttributeInteger(attribute, 0)));
    });
    info.driverName = makeAndModel;
    // Only a shared queue gets a share name, and that name is the queue's own name.
    info.shareName = shared ? info.printerName : std::string();
    info.attributes = PrinterAttributesFromCups(type, shared, makeAndModel);
    info.status = PrinterStatusFromCups(state, reasons, accepting);
    return info;
}

std::vector<PrinterInfo2> ReadPrinters(ipp_t* response) {
    std::vector<PrinterInfo2> printers;
    ForEachGroup(response, IPP_TAG_PRINTER, [&](ipp_attribute_t* first) {
        ipp_attribute_t* cursor = first;
        PrinterInfo2 info = ReadPrinterGroup(response, cursor);
        // A group without printer-name is dropped rather than listed under an empty name.
        if (!info.printerName.empty()) printers.push_back(std::move(info));
        return cursor;
    });
    return printers;
}

std::string PrinterNameFromUri(const std::string& uri) {
    const size_t slash = uri.rfind('/');
    return slash == std::string::npos ? std::string() : uri.substr(slash + 1);
}

std::vector<JobInfo> ReadJobs(ipp_t* response) {
    std::vector<JobInfo> jobs;
    ForEachGroup(response, IPP_TAG_JOB, [&](ipp_attribute_t* first) {
        JobInfo job;
        int state = 0;
        std::vector<std::string> jobReasons;
        std::vector<std::string> printerReasons;
        ipp_attribute_t* next = WalkGroup(response, first, [&](ipp_attribute_t* attribute) {
            const std::string name = ippGetName(attribute);
            // A missing or non-positive id becomes 0, and such jobs are dropped below.
            if (name == "job-id") job.jobId = static_cast<uint32_t>(std::max(0, AttributeInteger(attribute, 0)));
            else if (name == "job-name") job.document = AttributeText(attribute);
            else if (name == "job-state") state = AttributeInteger(attribute, 0);
            else if (name == "job-state-reasons") jobReasons = AttributeTexts(attribute);
            else if (name == "job-printer-state-reasons") printerReasons = AttributeTexts(attribute);
            else if (name == "job-printer-uri") job.printerName = PrinterNameFromUri(AttributeText(attribute));
        });
        job.status = JobStatusFromCups(state, jobReasons, printerReasons);
        if (job.jobId != 0) jobs.push_back(std::move(job));
        return next;
    });
    return jobs;
}

// Needs `at` to be inside the text. It rejects truncated sequences, bad continuation bytes,
// overlong forms, values above U+10FFFF and surrogates. Example: E2 82 AC gives 0x2 → 0x82 →
// 0x20AC, which is at least 0x800 and so valid. C0 80 gives 0, below 0x80, and is rejected.
bool IsValidUtf8Sequence(const std::string& text, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    uint32_t codePoint = 0;
    if (lead < 0x80) {
        length = 1;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return false;
    }
    if (at + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return codePoint >= kSmallest[length] && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

}  // namespace

// Zero or negative timeouts are stored as 1 ms.
void SetSpoolerTimeout(std::chrono::milliseconds timeout) { timeoutMs.store(std::max<int64_t>(1, timeout.count())); }

std::chrono::milliseconds GetSpoolerTimeout() { return std::chrono::milliseconds(timeoutMs.load()); }

namespace {

// The name is checked here first. The spooler is then asked only for printer-name, to confirm the
// queue answers; the handle keeps just the name.
std::unique_ptr<PrinterHandle> OpenPrinterOn(SpoolerLink* link, const std::string& printerName) {
    if (!IsUsablePrinterName(printerName)) {
        SetSpoolerLastError(SpoolerError::InvalidPrinterName);
        return nullptr;
    }
    const char* const names[] = {"printer-name"};
    IppPtr response = AskSpooler(link, [&] { return NewPrinterAttributesRequest(printerName, names, 1); });
    if (!response) return nullptr;
    return std::make_unique<PrinterHandle>(printerName);
}

std::optional<std::vector<JobInfo>> EnumJobsOn(SpoolerLink* link, const PrinterHandle& printer, uint32_t firstJob,
                                               uint32_t count) {
    // All unfinished jobs are fetched and then sliced here. Example: 5 jobs, firstJob 3, count 10
    // gives end = 3 + min(10, 2) = 5, so jobs 3 and 4. A firstJob past the end gives an empty
    // list, not a failure.
    IppPtr response = AskSpooler(link, [&] {
        IppPtr request = NewPrinterRequest(IPP_OP_GET_JOBS, printer.PrinterName());
        // Finished jobs stay in the history; they are no longer in the queue.
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
        AddRequestedAttributes(request.get(), kJobAttributes, std::size(kJobAttributes));
        return request;
    });
    if (!response) return std::nullopt;
    std::vector<JobInfo> jobs = ReadJobs(response.get());
    if (firstJob >= jobs.size()) return std::vector<JobInfo>();
    const size_t end = firstJob + std::min<size_t>(count, jobs.size() - firstJob);
    return std::vector<JobInfo>(jobs.begin() + firstJob, jobs.begin() + end);
}

}  // namespace

std::unique_ptr<PrinterHandle> OpenPrinter(const std::string& printerName) {
    return OpenPrinterOn(nullptr, printerName);
}

std::unique_ptr<PrinterHandle> OpenPrinter(SpoolerLink& link, const std::string& printerName) {
    return OpenPrinterOn(&link, printerName);
}

std::optional<PrinterInfo2> GetPrinterInfo2(const PrinterHandle& printer) {
    // Always opens its own connection. The answer must hold exactly one printer group; none or
    // several count as BadResponse.
    HttpPtr http = ConnectToSpooler();
    if (!http) return std::nullopt;
    IppPtr response =
        DoSpoolerRequest(http.get(), NewPrinterAttributesRequest(printer.PrinterName(), kPrinterAttributes,
                                                                 std::size(kPrinterAttributes)));
    if (!response) return std::nullopt;
    std::vector<PrinterInfo2> printers = ReadPrinters(response.get());
    if (printers.size() != 1) {
        SetSpoolerLastError(SpoolerError::BadResponse);
        return std::nullopt;
    }
    return std::move(printers.front());
}

std::optional<std::vector<JobInfo>> EnumJobs(const PrinterHandle& printer, uint32_t firstJob, uint32_t count) {
    return EnumJobsOn(nullptr, printer, firstJob, count);
}

std::optional<std::vector<JobInfo>> EnumJobs(SpoolerLink& link, const PrinterHandle& printer, uint32_t firstJob,
                                             uint32_t count) {
    return EnumJobsOn(&link, printer, firstJob, count);
}

std::optional<std::vector<PrinterInfo2>> EnumPrinters() {
    HttpPtr http = ConnectToSpooler();
    if (!http) return std::nullopt;
    IppPtr request = NewSpoolerRequest(IPP_OP_CUPS_GET_PRINTERS);
    AddRequestedAttributes(request.get(), kPrinterAttributes, std::size(kPrinterAttributes));
    // Sent with cupsDoRequest directly so that a not-found status can be told apart from failures
    // below.
    IppPtr response(cupsDoRequest(http.get(), request.release(), "/"));
    if (response && ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) {
        // The spooler's way of saying it has no printers.
        SetSpoolerLastError(SpoolerError::None);
        return std::vector<PrinterInfo2>();
    }
    // Any status above the OK range counts as failure, with the error taken from the connection.
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        SetLastErrorFromCups(http.get());
        return std::nullopt;
    }
    SetSpoolerLastError(SpoolerError::None);
    return ReadPrinters(response.get());
}

std::optional<std::string> GetDefaultPrinter() {
    HttpPtr http = ConnectToSpooler();
    if (!http) return std::nullopt;
    // A null name asks CUPS for the default destination. A null result with status OK or not-found
    // means there is no default, which ResolvePrinterLocked treats as a cue to fall back, not as
    // an error.
    cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
    if (dest == nullptr) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND) {
            SetSpoolerLastError(SpoolerError::NoDefaultPrinter);
        } else {
            SetLastErrorFromCups(http.get());
        }
        return std::nullopt;
    }
    // The name is copied before the destination is freed.
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    SetSpoolerLastError(SpoolerError::None);
    return name;
}

// Control bytes and invalid UTF-8 bytes each become "?", and valid sequences are kept whole. The
// result stops at 255 bytes and never in the middle of a character: after 254 bytes, a 3-byte
// character ends the name at 254. An empty title gives an empty name.
std::string SpoolerDocumentName(const std::string& title) {
    constexpr size_t kMaxBytes = 255;
    std::string name;
    name.reserve(std::min(title.size(), kMaxBytes));
    size_t at = 0;
    while (at < title.size()) {
        size_t length = 1;
        std::string piece;
        const unsigned char c = static_cast<unsigned char>(title[at]);
        if (c < 0x20 || c == 0x7f) {
            piece = "?";
        } else if (IsValidUtf8Sequence(title, at, length)) {
            piece = title.substr(at, length);
        } else {
            piece = "?";
            length = 1;
        }
        if (name.size() + piece.size() > kMaxBytes) break;
        name += piece;
        at += length;
    }
    return name;
}

std::string HideUriPassword(const std::string& uri) {
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos) return uri;
    const size_t authority = scheme + 3;
    const size_t pathStart = uri.find_first_of("/?#", authority);
    const size_t authorityEnd = pathStart == std::string::npos ? uri.size() : pathStart;
    const size_t at = uri.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at == std::string::npos || at < authority) return uri;
    return uri.substr(0, authority) + uri.substr(at + 1);
}
