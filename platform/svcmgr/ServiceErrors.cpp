/*
 * Maps manager error codes to fixed English texts, and keeps for each thread the last error code
 * and an optional detail text, after the manner of a per-thread last-error value.
 */
#include "ServiceErrors.h"

namespace {
// thread_local gives each thread its own code and detail, so an operation on one thread never
// overwrites the error that another thread is about to read.
thread_local uint32_t tLastError = ScmError::Success;
thread_local std::string tLastErrorDetail;
}  // namespace

std::string ScmErrorText(uint32_t code) {
    using namespace ScmError;
    switch (code) {
        case Success: return "The operation completed successfully.";
        case PathNotFound: return "The service binary file could not be found.";
        case AccessDenied: return "Access denied";
        case InvalidHandle: return "Invalid handle";
        case InvalidParameter: return "Invalid parameter";
        case InvalidName: return "The specified service name is invalid.";
        case InvalidServiceControl: return "The requested control is not valid for this service.";
        case ServiceRequestTimeout: return "The service did not answer the start or control request in time.";
        case ServiceAlreadyRunning: return "An instance of the service is already running.";
        case InvalidServiceAccount: return "Invalid service account";
        case ServiceDisabled: return "The service has been disabled.";
        case ServiceDoesNotExist: return "The specified service does not exist as an installed service.";
        case ServiceCannotAcceptControl: return "The service cannot accept control messages at this time.";
        case ServiceNotActive: return "The service has not been started.";
        case ProcessAborted: return "The service process ended unexpectedly.";
        case ServiceExists: return "The specified service already exists";
        case DuplicateServiceName: return "The display name already exists in the service control manager";
        case ServiceStillRunning: return "The service is running; stop it before deleting it.";
        case RegistryUnavailable: return "The service registrations cannot be read or written.";
        case RunFolderUnusable: return "The service run folder cannot be used.";
        case LaunchFailed: return "The service program could not be launched.";
        case BadReply: return "The service sent an unreadable answer.";
        case ServiceStoppedWhileWaiting: return "The service stopped before it reached the requested state.";
        default: break;
    }
    // A code without a case, including one with the application bit, gets a generic text with the
    // number; e.g. ApplicationBit | 7 gives 'Unknown service manager error 536870919'.
    return "Unknown service manager error " + std::to_string(code);
}

uint32_t ScmGetLastError() { return tLastError; }
void ScmSetLastError(uint32_t code) {
    tLastError = code;
    // Setting a code empties the detail, so a caller with both must set the code first and the
    // detail after it.
    tLastErrorDetail.clear();
}
std::string ScmGetLastErrorDetail() { return tLastErrorDetail; }
// Stores the detail without touching the code.
void ScmSetLastErrorDetail(const std::string& detail) { tLastErrorDetail = detail; }
