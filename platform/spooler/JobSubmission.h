#pragma once
// Sending one document to a printer as a job: create the job under a
// title, send the document, or cancel it. Failures set the thread's last
// error (SpoolerError.h). Each call comes in two forms: on a connection the
// caller keeps for a series of calls (SpoolerConnection.h), or on one of its
// own.

#include <cups/http.h>

#include <optional>
#include <string>

#include "PageCanvas.h"

// The new job's id, or nullopt (NotAcceptingJobs for a queue that rejects
// jobs). The title is passed through SpoolerDocumentName.
std::optional<int> CreatePrintJob(http_t* http, const std::string& printerName, const std::string& title);
std::optional<int> CreatePrintJob(const std::string& printerName, const std::string& title);

// Sends the job's one and last document.
bool SendJobDocument(http_t* http, const std::string& printerName, int jobId, const std::string& documentName,
                     const std::string& bytes, const std::string& mimeType);
bool SendJobDocument(const std::string& printerName, int jobId, const std::string& documentName,
                     const std::string& bytes, const std::string& mimeType);

bool CancelPrintJob(http_t* http, const std::string& printerName, int jobId);
bool CancelPrintJob(const std::string& printerName, int jobId);

// The queue's default media as the page a document is made for. nullopt
// only when the spooler could not be asked; a queue that names no media
// (a raw queue) gets FallbackPageGeometry().
std::optional<PageGeometry> QueuePageGeometry(http_t* http, const std::string& printerName);
std::optional<PageGeometry> QueuePageGeometry(const std::string& printerName);

// A4 without margins: what a raw queue's printer gets, since such a queue
// tells nothing about its paper.
PageGeometry FallbackPageGeometry();

// The page from media-col values in hundredths of millimetres; the
// fallback when the values make no page (missing, zero, negative, absurd,
// or margins that leave nothing printable).
struct MediaColValues {
    int xDimension = 0;
    int yDimension = 0;
    int leftMargin = 0;
    int topMargin = 0;
    int rightMargin = 0;
    int bottomMargin = 0;
};
PageGeometry GeometryFromMediaCol(const MediaColValues& media);
