#pragma once
// Failure codes of the spooler calls. Like the operating system's last
// error, the code is kept per thread: a call that fails sets it, a call that
// succeeds sets None, and the caller reads it right after the call.

#include <cstdint>
#include <string>

enum class SpoolerError : uint32_t {
    None = 0,
    InvalidPrinterName = 1,  // no such printer, or a name the spooler cannot hold
    ServerUnavailable = 2,   // the spooler cannot be reached
    Timeout = 3,             // the spooler did not answer in time
    AccessDenied = 4,
    NotAcceptingJobs = 5,
    RequestFailed = 6,  // the spooler refused the request
    BadResponse = 7,    // the answer lacks what was asked for
    InvalidHandle = 8,
    NoDefaultPrinter = 9,
    NotEnoughMemory = 10,
    InvalidParameter = 11,
    JobNotFound = 12,
};

SpoolerError GetSpoolerLastError();
void SetSpoolerLastError(SpoolerError error);
// The spooler's own words for the last failure when it gave any ("" else);
// for messages that go beyond the fixed text of the code.
std::string GetSpoolerLastErrorDetail();
void SetSpoolerLastError(SpoolerError error, std::string detail);

// The fixed one-line text of a code, without a line end; "" for a code that
// is not one of the above.
std::string SpoolerErrorText(uint32_t code);
