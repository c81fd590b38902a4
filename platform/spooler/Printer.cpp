/*
 * Builds the printer object on top of the spooler calls. A selection resolves to a queue name.
 * BeginDoc reads that queue's page, keeping it per printer for kQueuePageLife, and creates a job
 * on the kept SpoolerLink. EndDoc renders the canvas to PDF and sends it, and CloseDocumentLocked
 * ends each document, cancelling its job when asked. Every member except the constructor and the
 * template takes mutex_, and the ...Locked helpers expect it to be held. ForgetQueueLocked, run
 * after a failed spooler call, drops both the cached page and the connection.
 */
#include "Printer.h"

#include <atomic>

#include "JobSubmission.h"
#include "Spooler.h"
#include "SpoolerConnection.h"

namespace {

// Shared by all TPrinter objects and starting at 1, so a token from Handle is non-zero and a
// handle_ of 0 can mean that no token has been given for this selection.
std::atomic<uintptr_t> nextHandle{1};

// Long enough for a file's pages, short enough that a queue's new paper
// is seen soon even by one long file.
constexpr std::chrono::seconds kQueuePageLife{10};

// Reads the thread's last error, so callers build the text right after the failing call and before
// ForgetQueueLocked or a cancel, as BeginDoc and EndDoc do.
std::string FailureText(const std::string& what) {
    std::string text = what + ": " + SpoolerErrorText(static_cast<uint32_t>(GetSpoolerLastError()));
    const std::string detail = GetSpoolerLastErrorDetail();
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

// A failed enumeration gives nullopt rather than an empty list, so printers_ stays unset and the
// next caller reads again.
std::optional<std::vector<std::string>> ReadPrinterNames() {
    std::optional<std::vector<PrinterInfo2>> printers = EnumPrinters();
    if (!printers) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(printers->size());
    for (const PrinterInfo2& printer : *printers) names.push_back(printer.printerName);
    return names;
}

}  // namespace

TPrinter::TPrinter() : link_(std::make_unique<SpoolerLink>()) {}

TPrinter::~TPrinter() {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseDocumentLocked(true);
}

std::vector<std::string> TPrinter::Printers() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a successful read is kept; after a failure this returns an empty list now and retries
    // on the next call.
    if (!printers_) printers_ = ReadPrinterNames();
    return printers_ ? *printers_ : std::vector<std::string>();
}

int TPrinter::PrinterIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return printerIndex_;
}

void TPrinter::SetPrinterIndex(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (canvas_) throw EPrinter("Printing in progress");
    if (!printers_) printers_ = ReadPrinterNames();
    // With no list read, count is 0, so only -1 (the default printer) passes the check below.
    const int count = printers_ ? static_cast<int>(printers_->size()) : 0;
    if (index < -1 || index >= count) throw EPrinter("Printer index out of range");
    // A new index clears the token so Handle hands out a fresh one; setting the same index keeps
    // it, but still forgets the cached page and connection.
    if (index != printerIndex_) handle_ = 0;
    printerIndex_ = index;
    ForgetQueueLocked();
}

std::string TPrinter::Title() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return title_;
}

void TPrinter::SetTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = title;
}

// Order: an explicit index, then the spooler's default, then the first listed printer, but that
// last step only when the spooler reported that it has no default. Example: index -1, no default,
// list {"A","B"} gives "A"; any other failure of GetDefaultPrinter raises.
std::string TPrinter::ResolvePrinterLocked() {
    if (printerIndex_ >= 0) {
        // The index was checked against this list when it was set.
        return (*printers_)[static_cast<size_t>(printerIndex_)];
    }
    if (std::optional<std::string> defaultPrinter = GetDefaultPrinter()) return *defaultPrinter;
    if (GetSpoolerLastError() != SpoolerError::NoDefaultPrinter) throw EPrinter(FailureText("No printer selected"));
    if (!printers_) printers_ = ReadPrinterNames();
    if (!printers_ || printers_->empty()) throw EPrinter("There is no default printer currently selected");
    return printers_->front();
}

uintptr_t TPrinter::Handle() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Called only so that EPrinter is raised when no printer can be resolved; the name itself is
    // not used.
    ResolvePrinterLocked();
    if (handle_ == 0) handle_ = nextHandle.fetch_add(1);
    return handle_;
}

std::string TPrinter::PrinterName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ResolvePrinterLocked();
}

bool TPrinter::Printing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return canvas_ != nullptr;
}

void TPrinter::BeginDoc() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (canvas_) throw EPrinter("Printing in progress");
    const std::string printer = ResolvePrinterLocked();
    // The page is read before the job exists, so a failure here leaves no job to cancel.
    std::optional<PageGeometry> page = QueuePageLocked(printer);
    if (!page) {
        const std::string text = FailureText("Cannot read the page size of printer '" + printer + "'");
        ForgetQueueLocked();
        throw EPrinter(text);
    }
    http_t* http = link_->Get();
    std::optional<int> jobId = http ? CreatePrintJob(http, printer, title_) : std::nullopt;
    if (!jobId) {
        const std::string text = FailureText("Cannot create a job on printer '" + printer + "'");
        ForgetQueueLocked();
        throw EPrinter(text);
    }
    // Stored before the canvas is made so the cancel in the catch below knows which job and
    // printer to address.
    documentPrinter_ = printer;
    jobId_ = *jobId;
    try {
        canvas_ = std::make_unique<PageCanvas>(*page);
    } catch (...) {
        CloseDocumentLocked(true);
        throw;
    }
}

PageCanvas& TPrinter::Canvas() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) throw EPrinter("Printer is not printing");
    return *canvas_;
}

void TPrinter::EndDoc() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) throw EPrinter("Printer is not printing");
    std::string pdf;
    try {
        // A render failure cancels the job, because the spooler would otherwise keep a job waiting
        // for a document.
        pdf = canvas_->RenderPdf();
    } catch (const std::exception& e) {
        CloseDocumentLocked(true);
        throw EPrinter(std::string("Cannot render the page: ") + e.what());
    }
    http_t* http = link_->Get();
    // ForgetQueueLocked runs before CloseDocumentLocked, so the cancel asks link_ for its
    // connection after that connection was dropped.
    if (!http || !SendJobDocument(http, documentPrinter_, jobId_, title_, pdf, "application/pdf")) {
        const std::string text = FailureText("Cannot send the page to printer '" + documentPrinter_ + "'");
        ForgetQueueLocked();
        CloseDocumentLocked(true);
        throw EPrinter(text);
    }
    // Success closes without cancelling; the job id moves to lastJobId_.
    CloseDocumentLocked(false);
}

void TPrinter::Abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseDocumentLocked(true);
}

int TPrinter::JobId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobId_;
}

// A hit needs the same printer and an age under kQueuePageLife. Example: read at 0 s, reused by a
// BeginDoc at 9.9 s, read again at 10 s. A failed read leaves no cache behind, because the reset
// comes first.
std::optional<PageGeometry> TPrinter::QueuePageLocked(const std::string& printer) {
    const auto now = std::chrono::steady_clock::now();
    if (queuePage_ && queuePage_->printer == printer && now - queuePage_->readAt < kQueuePageLife) {
        return queuePage_->page;
    }
    queuePage_.reset();
    http_t* http = link_->Get();
    if (!http) return std::nullopt;
    std::optional<PageGeometry> page = QueuePageGeometry(http, printer);
    if (page) queuePage_ = QueuePage{printer, *page, now};
    return page;
}

void TPrinter::ForgetQueueLocked() {
    queuePage_.reset();
    link_->Drop();
}

int TPrinter::LastJobId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastJobId_;
}

void TPrinter::CloseDocumentLocked(bool cancelJob) {
    // A failed cancel leaves a job without document, which the spooler
    // never prints and drops when its wait for the document times out.
    if (cancelJob && jobId_ > 0) {
        http_t* http = link_->Get();
        if (!http || !CancelPrintJob(http, documentPrinter_, jobId_)) link_->Drop();
    }
    // The canvas and job are cleared whether or not the cancel worked; lastJobId_ is updated only
    // for a real job.
    canvas_.reset();
    if (jobId_ > 0) lastJobId_ = jobId_;
    jobId_ = 0;
    documentPrinter_.clear();
}

// A function-local static, built on first use; C++ makes that first initialisation happen once
// even when several threads call at the same time.
TPrinter& Printer() {
    static TPrinter printer;
    return printer;
}
