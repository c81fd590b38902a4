#include "PageJobState.h"

#include <vector>

#include "SpoolerConnection.h"
#include "SpoolerError.h"
#include "StatusBits.h"

namespace {

// Sends one request about the printer, asking for `names`; the answer, or
// null with the last error set.
template <typename AddToRequest>
IppPtr AskAboutPrinter(SpoolerLink* link, const std::string& printerName, ipp_op_t operation,
                       const std::vector<const char*>& names, AddToRequest addToRequest) {
    if (!IsUsablePrinterName(printerName)) {
        SetSpoolerLastError(SpoolerError::InvalidPrinterName);
        return nullptr;
    }
    return AskSpooler(link, [&] {
        IppPtr request = NewPrinterRequest(operation, printerName);
        addToRequest(request.get());
        AddRequestedAttributes(request.get(), names.data(), static_cast<int>(names.size()));
        return request;
    });
}

std::optional<uint32_t> JobStatusById(SpoolerLink* link, const std::string& printerName, int jobId) {
    if (jobId <= 0) {
        SetSpoolerLastError(SpoolerError::InvalidParameter);
        return std::nullopt;
    }
    IppPtr response = AskAboutPrinter(
        link, printerName, IPP_OP_GET_JOB_ATTRIBUTES, {"job-state", "job-state-reasons"},
        [jobId](ipp_t* request) { ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId); });
    if (!response) return std::nullopt;
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    if (state == nullptr) {
        SetSpoolerLastError(SpoolerError::BadResponse);
        return std::nullopt;
    }
    const int jobState = AttributeInteger(state, 0);
    const std::vector<std::string> reasons =
        AttributeTexts(ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD));
    uint32_t bits = JobStatusFromCups(jobState, reasons, {});
    // A page that was cancelled did not come out: an error of the page, as
    // for an aborted one, whoever cancelled it.
    if (jobState == static_cast<int>(CupsJobState::Canceled)) bits |= job_status::Error;
    return bits;
}

std::optional<uint32_t> PrintingJobConditions(SpoolerLink* link, const std::string& printerName) {
    IppPtr response =
        AskAboutPrinter(link, printerName, IPP_OP_GET_PRINTER_ATTRIBUTES, {"printer-state-reasons"}, [](ipp_t*) {});
    if (!response) return std::nullopt;
    const std::vector<std::string> reasons =
        AttributeTexts(ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD));
    // The mapping of a listed job that prints, with the printer's reasons in
    // place of the job's empty copy of them.
    return JobStatusFromCups(static_cast<int>(CupsJobState::Processing), {}, reasons) & ~job_status::Printing;
}

}  // namespace

std::optional<uint32_t> GetJobStatusById(const std::string& printerName, int jobId) {
    return JobStatusById(nullptr, printerName, jobId);
}

std::optional<uint32_t> GetJobStatusById(SpoolerLink& link, const std::string& printerName, int jobId) {
    return JobStatusById(&link, printerName, jobId);
}

std::optional<uint32_t> GetPrintingJobConditions(const std::string& printerName) {
    return PrintingJobConditions(nullptr, printerName);
}

std::optional<uint32_t> GetPrintingJobConditions(SpoolerLink& link, const std::string& printerName) {
    return PrintingJobConditions(&link, printerName);
}
