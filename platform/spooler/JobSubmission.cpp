#include "JobSubmission.h"

#include "Spooler.h"
#include "SpoolerConnection.h"

namespace {

constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;
// Larger than any paper roll a printer takes (5 m).
constexpr int kLargestDimension = 500000;

int MemberInteger(ipp_t* collection, const char* name) {
    return AttributeInteger(ippFindAttribute(collection, name, IPP_TAG_INTEGER), 0);
}

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DinfoDeleter {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

}  // namespace

std::optional<int> CreatePrintJob(const std::string& printerName, const std::string& title) {
    if (!IsUsablePrinterName(printerName)) {
        SetSpoolerLastError(SpoolerError::InvalidPrinterName);
        return std::nullopt;
    }
    HttpPtr http = ConnectToSpooler();
    if (!http) return std::nullopt;
    const int jobId = cupsCreateJob(http.get(), printerName.c_str(), SpoolerDocumentName(title).c_str(), 0, nullptr);
    if (jobId <= 0) {
        SetLastErrorFromCups(http.get());
        return std::nullopt;
    }
    SetSpoolerLastError(SpoolerError::None);
    return jobId;
}

bool SendJobDocument(const std::string& printerName, int jobId, const std::string& documentName,
                     const std::string& bytes, const std::string& mimeType) {
    if (!IsUsablePrinterName(printerName) || jobId <= 0) {
        SetSpoolerLastError(SpoolerError::InvalidParameter);
        return false;
    }
    HttpPtr http = ConnectToSpooler();
    if (!http) return false;
    const std::string name = SpoolerDocumentName(documentName);
    if (cupsStartDocument(http.get(), printerName.c_str(), jobId, name.c_str(), mimeType.c_str(), 1) !=
        HTTP_STATUS_CONTINUE) {
        SetLastErrorFromCups(http.get());
        return false;
    }
    if (cupsWriteRequestData(http.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
        SetLastErrorFromCups(http.get());
        // Ends the request so the connection is released cleanly.
        cupsFinishDocument(http.get(), printerName.c_str());
        return false;
    }
    if (cupsFinishDocument(http.get(), printerName.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        SetLastErrorFromCups(http.get());
        return false;
    }
    SetSpoolerLastError(SpoolerError::None);
    return true;
}

bool CancelPrintJob(const std::string& printerName, int jobId) {
    if (!IsUsablePrinterName(printerName) || jobId <= 0) {
        SetSpoolerLastError(SpoolerError::InvalidParameter);
        return false;
    }
    HttpPtr http = ConnectToSpooler();
    if (!http) return false;
    if (cupsCancelJob2(http.get(), printerName.c_str(), jobId, 0) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        SetLastErrorFromCups(http.get());
        return false;
    }
    SetSpoolerLastError(SpoolerError::None);
    return true;
}

PageGeometry FallbackPageGeometry() {
    return PageGeometry{};  // its defaults are A4 without margins
}

PageGeometry GeometryFromMediaCol(const MediaColValues& media) {
    const bool sizeOk = media.xDimension > 0 && media.yDimension > 0 && media.xDimension <= kLargestDimension &&
                        media.yDimension <= kLargestDimension;
    const bool marginsOk = media.leftMargin >= 0 && media.topMargin >= 0 && media.rightMargin >= 0 &&
                           media.bottomMargin >= 0 &&
                           static_cast<int64_t>(media.leftMargin) + media.rightMargin < media.xDimension &&
                           static_cast<int64_t>(media.topMargin) + media.bottomMargin < media.yDimension;
    if (!sizeOk || !marginsOk) return FallbackPageGeometry();
    PageGeometry page;
    page.widthPt = media.xDimension * kPointsPerHundredthMm;
    page.heightPt = media.yDimension * kPointsPerHundredthMm;
    page.marginLeftPt = media.leftMargin * kPointsPerHundredthMm;
    page.marginTopPt = media.topMargin * kPointsPerHundredthMm;
    page.marginRightPt = media.rightMargin * kPointsPerHundredthMm;
    page.marginBottomPt = media.bottomMargin * kPointsPerHundredthMm;
    return page;
}

std::optional<PageGeometry> QueuePageGeometry(const std::string& printerName) {
    if (!IsUsablePrinterName(printerName)) {
        SetSpoolerLastError(SpoolerError::InvalidPrinterName);
        return std::nullopt;
    }
    HttpPtr http = ConnectToSpooler();
    if (!http) return std::nullopt;
    std::unique_ptr<cups_dest_t, DestDeleter> dest(cupsGetNamedDest(http.get(), printerName.c_str(), nullptr));
    if (!dest) {
        SetLastErrorFromCups(http.get());
        if (GetSpoolerLastError() == SpoolerError::RequestFailed) SetSpoolerLastError(SpoolerError::InvalidPrinterName);
        return std::nullopt;
    }
    std::unique_ptr<cups_dinfo_t, DinfoDeleter> info(cupsCopyDestInfo(http.get(), dest.get()));
    if (!info) {
        SetLastErrorFromCups(http.get());
        return std::nullopt;
    }
    SetSpoolerLastError(SpoolerError::None);
    ipp_attribute_t* mediaCol = cupsFindDestDefault(http.get(), dest.get(), info.get(), "media-col");
    if (mediaCol == nullptr || ippGetValueTag(mediaCol) != IPP_TAG_BEGIN_COLLECTION) return FallbackPageGeometry();
    ipp_t* collection = ippGetCollection(mediaCol, 0);
    MediaColValues media;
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
