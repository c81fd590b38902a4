#include "SpoolerError.h"

#include <utility>

namespace {
thread_local SpoolerError lastError = SpoolerError::None;
thread_local std::string lastDetail;
}  // namespace

SpoolerError GetSpoolerLastError() { return lastError; }

std::string GetSpoolerLastErrorDetail() { return lastDetail; }

void SetSpoolerLastError(SpoolerError error) { SetSpoolerLastError(error, std::string()); }

void SetSpoolerLastError(SpoolerError error, std::string detail) {
    lastError = error;
    lastDetail = std::move(detail);
}

std::string SpoolerErrorText(uint32_t code) {
    switch (static_cast<SpoolerError>(code)) {
        case SpoolerError::None: return "The operation completed successfully.";
        case SpoolerError::InvalidPrinterName: return "The printer name is invalid.";
        case SpoolerError::ServerUnavailable: return "The print spooler is not reachable.";
        case SpoolerError::Timeout: return "The print spooler did not answer in time.";
        case SpoolerError::AccessDenied: return "Access is denied.";
        case SpoolerError::NotAcceptingJobs: return "The printer does not accept jobs.";
        case SpoolerError::RequestFailed: return "The print spooler refused the request.";
        case SpoolerError::BadResponse: return "The print spooler gave an incomplete answer.";
        case SpoolerError::InvalidHandle: return "The printer handle is invalid.";
        case SpoolerError::NoDefaultPrinter: return "There is no default printer.";
        case SpoolerError::NotEnoughMemory: return "Not enough memory is available to process this command.";
        case SpoolerError::InvalidParameter: return "The parameter is incorrect.";
        case SpoolerError::JobNotFound: return "The print job does not exist.";
    }
    return std::string();
}
