#pragma once
// Failure codes of the service manager. The numbers are those of the
// platform's system errors, so a caller that maps those numbers to texts
// keeps working; codes with bit 29 set are this layer's own, as the platform
// reserves that bit for application-defined errors.

#include <cstdint>
#include <string>

namespace ScmError {
constexpr uint32_t Success = 0;
constexpr uint32_t PathNotFound = 3;
constexpr uint32_t AccessDenied = 5;
constexpr uint32_t InvalidHandle = 6;
constexpr uint32_t InvalidParameter = 87;
constexpr uint32_t InvalidName = 123;
constexpr uint32_t InvalidServiceControl = 1052;
constexpr uint32_t ServiceRequestTimeout = 1053;
constexpr uint32_t ServiceAlreadyRunning = 1056;
constexpr uint32_t InvalidServiceAccount = 1057;
constexpr uint32_t ServiceDisabled = 1058;
constexpr uint32_t ServiceDoesNotExist = 1060;
constexpr uint32_t ServiceCannotAcceptControl = 1061;
constexpr uint32_t ServiceNotActive = 1062;
constexpr uint32_t ProcessAborted = 1067;
constexpr uint32_t ServiceExists = 1073;
constexpr uint32_t DuplicateServiceName = 1078;

constexpr uint32_t ApplicationBit = 0x20000000;
// Deleting is refused while the service runs; it has to be stopped first.
constexpr uint32_t ServiceStillRunning = ApplicationBit | 1;
// The registration store (registry hive) cannot be read or written.
constexpr uint32_t RegistryUnavailable = ApplicationBit | 2;
// The run folder is missing, cannot be made or is not safely ours.
constexpr uint32_t RunFolderUnusable = ApplicationBit | 3;
// The service program could not be launched (fork, exec or account switch).
constexpr uint32_t LaunchFailed = ApplicationBit | 4;
// The service answered something that is not the control protocol.
constexpr uint32_t BadReply = ApplicationBit | 5;
// A wait for a state ended because the service stopped instead.
constexpr uint32_t ServiceStoppedWhileWaiting = ApplicationBit | 6;
}  // namespace ScmError

// A text for every code above; "Unknown service manager error N" otherwise.
std::string ScmErrorText(uint32_t code);

// The last failure of a manager operation on the calling thread, like the
// platform's per-thread last error. Every manager operation sets it.
uint32_t ScmGetLastError();
void ScmSetLastError(uint32_t code);
// What the system said about the last failure, with the path it concerns
// ("" when nothing more is known); ScmSetLastError empties it.
std::string ScmGetLastErrorDetail();
void ScmSetLastErrorDetail(const std::string& detail);
