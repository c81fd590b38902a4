#include "SpoolerConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "Spooler.h"
#include "SpoolerError.h"

namespace {

SpoolerError ErrorFromStatus(ipp_status_t status) {
    switch (status) {
        case IPP_STATUS_ERROR_NOT_FOUND: return SpoolerError::InvalidPrinterName;
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return SpoolerError::AccessDenied;
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: return SpoolerError::NotAcceptingJobs;
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return SpoolerError::ServerUnavailable;
        case IPP_STATUS_ERROR_TIMEOUT: return SpoolerError::Timeout;
        default: return SpoolerError::RequestFailed;
    }
}

bool IsTimeout(int socketError) { return socketError == ETIMEDOUT || socketError == EAGAIN; }

// Well below cupsd's default KeepAliveTimeout of 30 s, so a kept connection
// is never one the spooler is closing.
constexpr std::chrono::seconds kLinkIdleLimit{10};

// A kept connection is usable while nothing waits on it: an end of file
// means the spooler let it go (it restarted, say), and writing to it would
// end the process with SIGPIPE.
bool IsStillOpen(http_t* http) {
    char byte = 0;
    const ssize_t got = recv(httpGetFd(http), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// An answer read whole, handed to the IPP parser.
struct AnswerBytes {
    std::string bytes;
    size_t at = 0;
};

ssize_t ReadAnswerBytes(void* context, ipp_uchar_t* buffer, size_t wanted) {
    auto* answer = static_cast<AnswerBytes*>(context);
    const size_t count = std::min(wanted, answer->bytes.size() - answer->at);
    std::memcpy(buffer, answer->bytes.data() + answer->at, count);
    answer->at += count;
    return static_cast<ssize_t>(count);
}

}  // namespace

IppPtr ExchangeWithSpooler(http_t* http, ipp_t* request, const char* resource, std::string_view document,
                           http_status_t& httpStatus) {
    httpStatus = HTTP_STATUS_ERROR;
    if (httpGetState(http) != HTTP_STATE_WAITING) httpFlush(http);
    httpClearFields(http);
    httpSetExpect(http, HTTP_STATUS_NONE);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(request) + document.size());
    if (httpPost(http, resource) != 0) return nullptr;
    ippSetState(request, IPP_STATE_IDLE);
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = ippWrite(http, request);
        if (state == IPP_STATE_ERROR) return nullptr;
    }
    if (!document.empty() &&
        httpWrite2(http, document.data(), document.size()) != static_cast<ssize_t>(document.size())) {
        return nullptr;
    }
    http_status_t status = HTTP_STATUS_CONTINUE;
    while (status == HTTP_STATUS_CONTINUE) status = httpUpdate(http);
    if (status != HTTP_STATUS_OK) {
        httpStatus = status;
        if (status != HTTP_STATUS_ERROR) httpFlush(http);
        return nullptr;
    }
    AnswerBytes answer;
    char buffer[32768];
    for (ssize_t got = 1; got > 0;) {
        got = httpRead2(http, buffer, sizeof(buffer));
        if (got < 0) return nullptr;
        answer.bytes.append(buffer, static_cast<size_t>(got));
    }
    IppPtr response(ippNew());
    if (ippReadIO(&answer, ReadAnswerBytes, 1, nullptr, response.get()) != IPP_STATE_DATA) {
        httpStatus = HTTP_STATUS_OK;
        return nullptr;
    }
    httpStatus = HTTP_STATUS_OK;
    return response;
}

bool SetLastErrorFromFailedExchange(http_t* http, http_status_t httpStatus) {
    if (httpStatus == HTTP_STATUS_OK) {
        SetSpoolerLastError(SpoolerError::BadResponse);
        return true;
    }
    if (httpStatus != HTTP_STATUS_ERROR) return false;
    const int socketError = httpError(http);
    SetSpoolerLastError(IsTimeout(socketError) ? SpoolerError::Timeout : SpoolerError::ServerUnavailable,
                        socketError != 0 ? std::strerror(socketError) : std::string());
    return true;
}

void SetLastErrorFromAnswer(ipp_t* response) {
    const ipp_status_t status = ippGetStatusCode(response);
    std::string detail = AttributeText(ippFindAttribute(response, "status-message", IPP_TAG_TEXT));
    if (detail.empty()) detail = ippErrorString(status);
    SetSpoolerLastError(ErrorFromStatus(status), std::move(detail));
}

std::string SpoolerAddress() {
    const char* server = cupsServer();
    std::string address = server != nullptr ? server : "";
    if (!address.empty() && address.front() != '/') address += ":" + std::to_string(ippPort());
    return address;
}

HttpPtr ConnectToSpooler() {
    const int timeoutMs = static_cast<int>(GetSpoolerTimeout().count());
    const char* server = cupsServer();
    HttpPtr http(httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr));
    if (!http) {
        const int socketError = errno;
        SetSpoolerLastError(IsTimeout(socketError) ? SpoolerError::Timeout : SpoolerError::ServerUnavailable,
                            std::string(server ? server : ""));
        return nullptr;
    }
    // Without a callback libcups gives up once a wait has lasted this long.
    httpSetTimeout(http.get(), static_cast<double>(timeoutMs) / 1000.0, nullptr, nullptr);
    return http;
}

IppPtr NewSpoolerRequest(ipp_op_t operation) {
    IppPtr request(ippNewRequest(operation));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

IppPtr NewPrinterRequest(ipp_op_t operation, const std::string& printerName) {
    IppPtr request = NewSpoolerRequest(operation);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printerName).c_str());
    return request;
}

void AddRequestedAttributes(ipp_t* request, const char* const* names, int count) {
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count, nullptr, names);
}

IppPtr NewPrinterAttributesRequest(const std::string& printerName, const char* const* names, int count) {
    IppPtr request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerName);
    AddRequestedAttributes(request.get(), names, count);
    return request;
}

http_t* SpoolerLink::Get() {
    const auto now = std::chrono::steady_clock::now();
    if (http_ && (now - lastUse_ > kLinkIdleLimit || !IsStillOpen(http_.get()))) http_.reset();
    if (!http_) http_ = ConnectToSpooler();
    if (!http_) return nullptr;
    lastUse_ = now;
    return http_.get();
}

void SpoolerLink::Drop() { http_.reset(); }

IppPtr AskSpooler(SpoolerLink* link, const SpoolerRequestMaker& makeRequest) {
    if (link == nullptr) {
        HttpPtr http = ConnectToSpooler();
        return http ? DoSpoolerRequest(http.get(), makeRequest()) : nullptr;
    }
    const bool kept = link->Holds();
    for (int attempt = 0; attempt < 2; ++attempt) {
        http_t* http = link->Get();
        if (!http) return nullptr;
        IppPtr response = DoSpoolerRequest(http, makeRequest());
        if (response) return response;
        link->Drop();
        if (!kept || GetSpoolerLastError() != SpoolerError::ServerUnavailable) return nullptr;
    }
    return nullptr;
}

void SetLastErrorFromCups(http_t* http) {
    const ipp_status_t status = cupsLastError();
    const char* message = cupsLastErrorString();
    std::string detail = message ? message : "";
    if (http != nullptr && IsTimeout(httpError(http))) {
        SetSpoolerLastError(SpoolerError::Timeout, std::move(detail));
    } else if (status == IPP_STATUS_ERROR_INTERNAL && http != nullptr && httpError(http) != 0) {
        SetSpoolerLastError(SpoolerError::ServerUnavailable, std::move(detail));
    } else {
        SetSpoolerLastError(ErrorFromStatus(status), std::move(detail));
    }
}

IppPtr DoSpoolerRequest(http_t* http, IppPtr request) {
    http_status_t httpStatus = HTTP_STATUS_ERROR;
    IppPtr response = ExchangeWithSpooler(http, request.get(), "/", {}, httpStatus);
    if (!response && SetLastErrorFromFailedExchange(http, httpStatus)) return nullptr;
    if (!response) {
        // Any other answer (a demand to authenticate, say) is left to
        // libcups, which knows how to meet it; cupsDoRequest frees the
        // request.
        response.reset(cupsDoRequest(http, request.release(), "/"));
        if (!response) {
            SetLastErrorFromCups(http);
            return nullptr;
        }
    }
    if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        SetLastErrorFromAnswer(response.get());
        return nullptr;
    }
    SetSpoolerLastError(SpoolerError::None);
    return response;
}

bool IsUsablePrinterName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (unsigned char c : name) {
        if (c <= ' ' || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '\'' || c == '"' || c == '#') {
            return false;
        }
    }
    return true;
}

std::string PrinterUri(const std::string& name) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name.c_str());
    return uri;
}

std::string AttributeText(ipp_attribute_t* attribute) {
    if (attribute == nullptr) return std::string();
    const char* text = ippGetString(attribute, 0, nullptr);
    return text ? text : "";
}

std::vector<std::string> AttributeTexts(ipp_attribute_t* attribute) {
    std::vector<std::string> texts;
    if (attribute == nullptr) return texts;
    const int count = ippGetCount(attribute);
    for (int i = 0; i < count; ++i) {
        const char* text = ippGetString(attribute, i, nullptr);
        if (text != nullptr) texts.emplace_back(text);
    }
    return texts;
}

int AttributeInteger(ipp_attribute_t* attribute, int fallback) {
    if (attribute == nullptr) return fallback;
    const ipp_tag_t tag = ippGetValueTag(attribute);
    if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM) return fallback;
    return ippGetInteger(attribute, 0);
}

bool AttributeBoolean(ipp_attribute_t* attribute, bool fallback) {
    if (attribute == nullptr || ippGetValueTag(attribute) != IPP_TAG_BOOLEAN) return fallback;
    return ippGetBoolean(attribute, 0) != 0;
}
