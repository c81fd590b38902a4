/*
 * Works with print jobs on the CUPS spooler over IPP: it creates a job, sends its single document,
 * cancels it, and reads a queue's default page size and margins. Each operation comes in two
 * forms: one uses the caller's http_t connection, the other checks its arguments and then opens a
 * connection of its own through OnOwnConnection. Failures are recorded through SetSpoolerLastError
 * or the SetLastErrorFrom helpers and returned as false or nullopt. Successful sends and cancels
 * reset the error to None.
 */
#include "JobSubmission.h"

#include "Spooler.h"
#include "SpoolerConnection.h"

namespace {

// One inch is 2540 hundredths of a millimetre and 72 points, so an A4 width of 21000 gives about
// 595.28 pt.
constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;
// Larger than any paper roll a printer takes (5 m).
constexpr int kLargestDimension = 500000;

int MemberInteger(ipp_t* collection, const char* name) {
    return AttributeInteger(ippFindAttribute(collection, name, IPP_TAG_INTEGER), 0);
}

bool UsablePrinter(const std::string& printerName) {
    // Sets the last error only on refusal; a usable name leaves it untouched.
    if (IsUsablePrinterName(printerName)) return true;
    SetSpoolerLastError(SpoolerError::InvalidPrinterName);
    return false;
}

bool UsableJob(const std::string& printerName, int jobId) {
    // A job id of 0 or less is refused as an invalid parameter.
    if (IsUsablePrinterName(printerName) && jobId > 0) return true;
    SetSpoolerLastError(SpoolerError::InvalidParameter);
    return false;
}

// Runs `call` on a connection of its own; `failed` is what the call returns
// when there is none.
template <typename Call, typename Result>
Result OnOwnConnection(Call call, Result failed) {
    // The connection object goes out of scope when the call returns, so nothing is kept between
    // calls.
    HttpPtr http = ConnectToSpooler();
    if (!http) return failed;
    return call(http.get());
}

}  // namespace

std::optional<int> CreatePrintJob(http_t* http, const std::string& printerName, const std::string& title) {
    if (!UsablePrinter(printerName)) return std::nullopt;
    // A plain Create-Job: libcups' own job calls first fetch every attribute
    // of the queue, twice the size of the page they print.
    IppPtr request = NewPrinterRequest(IPP_OP_CREATE_JOB, printerName);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 SpoolerDocumentName(title).c_str());
    IppPtr response = DoSpoolerRequest(http, std::move(request));
    if (!response) return std::nullopt;
    const int jobId = AttributeInteger(ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER), 0);
    // A job-id of 0 or less in the answer is reported as a bad response.
    if (jobId <= 0) {
        SetSpoolerLastError(SpoolerError::BadResponse);
        return std::nullopt;
    }
    return jobId;
}

std::optional<int> CreatePrintJob(const std::string& printerName, const std::string& title) {
    // Checked before connecting, so a bad name costs no connection and keeps its specific error;
    // the inner call checks again.
    if (!UsablePrinter(printerName)) return std::nullopt;
    return OnOwnConnection([&](http_t* http) { return CreatePrintJob(http, printerName, title); },
                           std::optional<int>());
}

namespace {

// libcups' own way of sending a document, which meets what the spooler may
// ask first (authentication, say).
bool SendThroughLibcups(http_t* http, const std::string& printerName, int jobId, const std::string& name,
                        const std::string& bytes, const std::string& mimeType) {
    // The final 1 marks this as the job's last document, so the job is complete once it is
    // finished.
    if (cupsStartDocument(http, printerName.c_str(), jobId, name.c_str(), mimeType.c_str(), 1) !=
        HTTP_STATUS_CONTINUE) {
        SetLastErrorFromCups(http);
        return false;
    }
    if (cupsWriteRequestData(http, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
        SetLastErrorFromCups(http);
        // Ends the request so the connection is released cleanly.
        cupsFinishDocument(http, printerName.c_str());
        return false;
    }
    // A status above the successful range in the answer to the document is a failure.
    if (cupsFinishDocument(http, printerName.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        SetLastErrorFromCups(http);
        return false;
    }
    return true;
}

}  // namespace

bool SendJobDocument(http_t* http, const std::string& printerName, int jobId, const std::string& documentName,
                     const std::string& bytes, const std::string& mimeType) {
    if (!UsableJob(printerName, jobId)) return false;
    const std::string name = SpoolerDocumentName(documentName);
    IppPtr request = NewPrinterRequest(IPP_OP_SEND_DOCUMENT, printerName);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, name.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, mimeType.c_str());
    // One document per job: last-document tells the spooler that the job is complete.
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "last-document", 1);
    const std::string resource = "/printers/" + printerName;
    http_status_t httpStatus = HTTP_STATUS_ERROR;
    // Sends the request together with the document bytes in one exchange; httpStatus receives the
    // HTTP status when no IPP answer comes back.
    IppPtr response = ExchangeWithSpooler(http, request.get(), resource.c_str(), bytes, httpStatus);
    if (response) {
        // IPP statuses up to successful-ok-events-complete count as success.
        if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            SetLastErrorFromAnswer(response.get());
            return false;
        }
    } else if (SetLastErrorFromFailedExchange(http, httpStatus)) {
        return false;
    } else if (!SendThroughLibcups(http, printerName, jobId, name, bytes, mimeType)) {
        return false;
    }
    // Reached on either path, so the last error is cleared after a success through libcups too.
    SetSpoolerLastError(SpoolerError::None);
    return true;
}

bool SendJobDocument(const std::string& printerName, int jobId, const std::string& documentName,
                     const std::string& bytes, const std::string& mimeType) {
    if (!UsableJob(printerName, jobId)) return false;
    return OnOwnConnection(
        [&](http_t* http) { return SendJobDocument(http, printerName, jobId, documentName, bytes, mimeType); }, false);
}

bool CancelPrintJob(http_t* http, const std::string& printerName, int jobId) {
    if (!UsableJob(printerName, jobId)) return false;
    // The last argument 0 cancels the job without purging it.
    if (cupsCancelJob2(http, printerName.c_str(), jobId, 0) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        SetLastErrorFromCups(http);
        return false;
    }
    SetSpoolerLastError(SpoolerError::None);
    return true;
}

bool CancelPrintJob(const std::string& printerName, int jobId) {
    if (!UsableJob(printerName, jobId)) return false;
    return OnOwnConnection([&](http_t* http) { return CancelPrintJob(http, printerName, jobId); }, false);
}

PageGeometry FallbackPageGeometry() {
    return PageGeometry{};  // its defaults are A4 without margins
}

PageGeometry GeometryFromMediaCol(const MediaColValues& media) {
    // Dimensions must be positive and at most kLargestDimension hundredths of a millimetre.
    const bool sizeOk = media.xDimension > 0 && media.yDimension > 0 && media.xDimension <= kLargestDimension &&
                        media.yDimension <= kLargestDimension;
    // Margins are summed in 64 bits so that two large values cannot overflow int. Left plus right
    // must leave some width: 10500 + 10500 on a width of 21000 falls back.
    const bool marginsOk = media.leftMargin >= 0 && media.topMargin >= 0 && media.rightMargin >= 0 &&
                           media.bottomMargin >= 0 &&
                           static_cast<int64_t>(media.leftMargin) + media.rightMargin < media.xDimension &&
                           static_cast<int64_t>(media.topMargin) + media.bottomMargin < media.yDimension;
    // Any unusable value discards the whole media description rather than mixing it with defaults.
    if (!sizeOk || !marginsOk) return FallbackPageGeometry();
    PageGeometry page;
    // An A4 height of 29700 gives about 841.89 pt in the same way.
    page.widthPt = media.xDimension * kPointsPerHundredthMm;
    page.heightPt = media.yDimension * kPointsPerHundredthMm;
    page.marginLeftPt = media.leftMargin * kPointsPerHundredthMm;
    page.marginTopPt = media.topMargin * kPointsPerHundredthMm;
    page.marginRightPt = media.rightMargin * kPointsPerHundredthMm;
    page.marginBottomPt = media.bottomMargin * kPointsPerHundredthMm;
    return page;
}

std::optional<PageGeometry> QueuePageGeometry(http_t* http, const std::string& printerName) {
    if (!UsablePrinter(printerName)) return std::nullopt;
    // The queue's default media alone; the queue's full description is a
    // hundred times larger.
    const char* const names[] = {"media-col-default"};
    IppPtr response = DoSpoolerRequest(http, NewPrinterAttributesRequest(printerName, names, 1));
    if (!response) {
        // A request that fails here is reported as an invalid printer name.
        if (GetSpoolerLastError() == SpoolerError::RequestFailed) SetSpoolerLastError(SpoolerError::InvalidPrinterName);
        return std::nullopt;
    }
    ipp_attribute_t* mediaCol = ippFindAttribute(response.get(), "media-col-default", IPP_TAG_BEGIN_COLLECTION);
    // A queue with no default media still gives a result, the fallback page, rather than nullopt.
    if (mediaCol == nullptr) return FallbackPageGeometry();
    ipp_t* collection = ippGetCollection(mediaCol, 0);
    MediaColValues media;
    // Without media-size the dimensions keep MediaColValues' initial values, and
    // GeometryFromMediaCol judges them like any others.
    if (ipp_attribute_t* size = ippFindAttribute(collection, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* sizeCollection = ippGetCollection(size, 0);
        media.xDimension = MemberInteger(sizeCollection, "x-dimension");
        media.yDimension = MemberInteger(sizeCollection, "y-dimension");
    }
    media.leftMargin = MemberInteger(collection, "media-left-margin");
    media.topMargin = MemberInteger(collection, "media-top-margin");
    media.rightMargin = MemberInteger(collection, "media-right-margin");
    media.bottomMargin = MemberInteger(collection, "media-bottom-margin");
    return GeometryFromMediaCol(media);
}

std::optional<PageGeometry> QueuePageGeometry(const std::string& printerName) {
    if (!UsablePrinter(printerName)) return std::nullopt;
    return OnOwnConnection([&](http_t* http) { return QueuePageGeometry(http, printerName); },
                           std::optional<PageGeometry>());
}
