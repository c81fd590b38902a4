#pragma once
// Connections to the spooler, with a timeout on connecting and on every wait
// for an answer, so a dead or hung cupsd makes a call fail instead of
// blocking it: one per call, or one kept for a series of calls. Internal to
// the spooler layer.

#include <cups/cups.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// Connects to cupsServer() (CUPS_SERVER, client.conf or the default).
// On failure: null and the thread's last error set.
HttpPtr ConnectToSpooler();

// A request with the user's name already added.
IppPtr NewSpoolerRequest(ipp_op_t operation);

// A request addressed to the printer (printer-uri), with the user's name.
IppPtr NewPrinterRequest(ipp_op_t operation, const std::string& printerName);

// Asks for these attributes only: the spooler's full answers are large and
// libcups reads them in small pieces.
void AddRequestedAttributes(ipp_t* request, const char* const* names, int count);

// Get-Printer-Attributes for the printer, asking for `names` only.
IppPtr NewPrinterAttributesRequest(const std::string& printerName, const char* const* names, int count);

// Sends the request and returns the answer when its status is a success;
// otherwise null with the last error set from the connection or the status.
IppPtr DoSpoolerRequest(http_t* http, IppPtr request);

// One request (with a document after it, if any) and its answer, as
// libcups' cupsDoRequest sends them but without two waits of its own: it
// asks the spooler to confirm every request before its body
// ("Expect: 100-continue") and reads the answer a few bytes per system
// call. Here the answer is read whole and parsed from memory. Returns the
// answer, whatever its IPP status; otherwise null, with `httpStatus`
// HTTP_STATUS_ERROR for a connection that failed, HTTP_STATUS_OK for an
// answer that is not IPP, or the spooler's other HTTP answer.
IppPtr ExchangeWithSpooler(http_t* http, ipp_t* request, const char* resource, std::string_view document,
                           http_status_t& httpStatus);

// After ExchangeWithSpooler gave no answer: sets the last error and
// returns true for a failed connection or an answer that is not IPP; false
// for another HTTP answer, which the caller leaves to libcups.
bool SetLastErrorFromFailedExchange(http_t* http, http_status_t httpStatus);

// The last error from an answer whose IPP status is a failure.
void SetLastErrorFromAnswer(ipp_t* response);

// One connection kept for a series of calls, such as the pages of a file:
// made at the first call and reused while it is fresh. It is made afresh
// once it has been idle for a while (the spooler closes idle connections)
// and after Drop, which callers use when a call on it failed. Not shared
// between threads.
class SpoolerLink {
public:
    // The connection; null with the last error set when the spooler cannot
    // be reached.
    http_t* Get();
    void Drop();

    // Whether a connection made earlier is held (it may have gone stale).
    bool Holds() const { return http_ != nullptr; }

private:
    HttpPtr http_;
    std::chrono::steady_clock::time_point lastUse_{};
};

// Makes the request afresh for each time it is sent.
using SpoolerRequestMaker = std::function<IppPtr()>;

// Sends the request on the kept connection, or on one of its own when
// `link` is null, and returns the answer as DoSpoolerRequest does. A failure
// drops the kept connection; when the spooler could not be reached on a
// connection kept from earlier calls, the request is sent once more on a
// fresh one, so a kept connection fails no call that a new one would not.
IppPtr AskSpooler(SpoolerLink* link, const SpoolerRequestMaker& makeRequest);

// Sets the last error from libcups' last status on this thread and the
// connection's socket error; used after libcups calls that do their own
// requests.
void SetLastErrorFromCups(http_t* http);

// CUPS refuses these names; checking first keeps an untrusted name from
// addressing another resource on the server.
bool IsUsablePrinterName(std::string_view name);

std::string PrinterUri(const std::string& name);

// Reading answer attributes; absent or mistyped attributes give the fallback.
std::string AttributeText(ipp_attribute_t* attribute);
std::vector<std::string> AttributeTexts(ipp_attribute_t* attribute);
int AttributeInteger(ipp_attribute_t* attribute, int fallback);
bool AttributeBoolean(ipp_attribute_t* attribute, bool fallback);
