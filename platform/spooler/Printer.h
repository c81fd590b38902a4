#pragma once
// The printer object: choose a printer from the spooler's list, then print
// documents of one page each. A document is a spooler job made at BeginDoc
// under Title; the page is drawn on Canvas() and sent as a one-page PDF at
// EndDoc.
//
// The documents of one selection (a file's pages, as the print workers
// select their printer for every file) share one spooler connection, and
// the queue's page is read once for them: selecting a printer again, any
// failed spooler call and a few seconds' age make both afresh.
//
// Selection, Title and Handle are safe to use from several threads (the
// process-wide Printer() is shared); a document, from BeginDoc to EndDoc,
// belongs to the thread that began it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageCanvas.h"

class SpoolerLink;

class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPrinter {
public:
    TPrinter();
    // Cancels a document still open, so nothing half-made prints.
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The printers as the spooler lists them. Read at the first call and
    // kept for this object's life; a read that failed is tried again at the
    // next call.
    std::vector<std::string> Printers();

    // -1 selects the default printer (or, with none, the first listed one).
    int PrinterIndex() const;
    // Raises EPrinter for an index outside the list (other than -1) and
    // while a document is open.
    void SetPrinterIndex(int index);

    std::string Title() const;
    void SetTitle(const std::string& title);

    // A non-zero token for the selected printer; raises EPrinter when no
    // printer can be selected.
    uintptr_t Handle();
    // The selected printer's name; raises EPrinter like Handle.
    std::string PrinterName();

    bool Printing() const;
    // Creates the job and a canvas with the queue's page. Raises EPrinter
    // when a document is open already or the spooler refuses.
    void BeginDoc();
    // Raises EPrinter when no document is open.
    PageCanvas& Canvas();
    // Sends the page. On any failure the job is cancelled and EPrinter
    // raised; either way the document is closed.
    void EndDoc();
    // Cancels the open document (no effect without one).
    void Abort();
    // The spooler's id of the open document's job; 0 without one.
    int JobId() const;
    // The spooler's id of the last document's job, kept after it closed
    // (sent or cancelled); 0 before the first.
    int LastJobId() const;

    // Runs `call` with the spooler connection this object keeps for its
    // documents (SpoolerLink&), so the calls that check on a page just sent
    // need no connection of their own. Returns what `call` returns.
    template <typename Call>
    auto WithSpoolerLink(Call call) {
        std::lock_guard<std::mutex> lock(mutex_);
        return call(*link_);
    }

private:
    std::string ResolvePrinterLocked();
    std::optional<PageGeometry> QueuePageLocked(const std::string& printer);
    void ForgetQueueLocked();
    void CloseDocumentLocked(bool cancelJob);

    struct QueuePage {
        std::string printer;
        PageGeometry page;
        std::chrono::steady_clock::time_point readAt;
    };

    mutable std::mutex mutex_;
    std::optional<std::vector<std::string>> printers_;
    int printerIndex_ = -1;
    std::string title_;
    uintptr_t handle_ = 0;
    std::string documentPrinter_;
    int jobId_ = 0;
    int lastJobId_ = 0;
    std::unique_ptr<PageCanvas> canvas_;
    std::unique_ptr<SpoolerLink> link_;
    std::optional<QueuePage> queuePage_;
};

// The process-wide printer object.
TPrinter& Printer();
