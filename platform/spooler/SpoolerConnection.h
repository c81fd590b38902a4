#pragma once
// One connection to the spooler per call, with a timeout on connecting and
// on every wait for an answer, so a dead or hung cupsd makes a call fail
// instead of blocking it. Internal to the spooler layer.

#include <cups/cups.h>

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

// Sends the request and returns the answer when its status is a success;
// otherwise null with the last error set from the connection or the status.
IppPtr DoSpoolerRequest(http_t* http, IppPtr request);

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
