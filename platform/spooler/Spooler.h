#pragma once
// The spooler calls the programs make, over CUPS. Every call reads afresh
// from the spooler (nothing is cached between calls), has a timeout, and
// reports a failure by its result plus the thread's last error
// (SpoolerError.h). The spooler is the one libcups names: CUPS_SERVER,
// client.conf or the local default.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SpoolerError.h"
#include "StatusBits.h"

class SpoolerLink;

// How long one call may wait for the spooler: connecting, and each wait for
// an answer. 5 s by default. Where libcups sends the request itself (the
// printer list, the default printer, cancelling a job) it adds a fixed wait
// of one second of its own, so a hung spooler holds such a call for about
// the timeout plus a second.
void SetSpoolerTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds GetSpoolerTimeout();

// Where this thread's calls reach the spooler: its socket path, or host and
// port ("printhost:631").
std::string SpoolerAddress();

// An open printer. Opening checks that the spooler knows the printer;
// closing is destroying the handle.
class PrinterHandle {
public:
    explicit PrinterHandle(std::string printerName) : printerName_(std::move(printerName)) {}
    const std::string& PrinterName() const { return printerName_; }

private:
    std::string printerName_;
};

// Null with InvalidPrinterName for a printer the spooler does not know (an
// empty name included), or with the failure that kept the spooler from
// answering.
std::unique_ptr<PrinterHandle> OpenPrinter(const std::string& printerName);
// The same over a kept connection (SpoolerConnection.h), for a series of
// calls such as the check after every printed page.
std::unique_ptr<PrinterHandle> OpenPrinter(SpoolerLink& link, const std::string& printerName);

// Printer information level 2.
struct PrinterInfo2 {
    std::string printerName;
    std::string shareName;   // the printer's name when it is shared, else ""
    std::string portName;    // the device URI, without a password in it
    std::string driverName;  // make and model
    std::string comment;     // the description
    std::string location;
    uint32_t attributes = 0;  // printer_attribute bits
    uint32_t status = 0;      // printer_status bits
    uint32_t jobCount = 0;    // jobs not yet finished
};
std::optional<PrinterInfo2> GetPrinterInfo2(const PrinterHandle& printer);

// One entry of the printer's queue: the jobs not yet finished, in the
// spooler's order. Serves both job list levels; the levels differ only in
// fields the programs do not read.
struct JobInfo {
    uint32_t jobId = 0;
    std::string printerName;
    std::string document;  // the job's title; "" when it has none
    uint32_t status = 0;   // job_status bits
};
// At most `count` entries from index `firstJob` of the queue.
std::optional<std::vector<JobInfo>> EnumJobs(const PrinterHandle& printer, uint32_t firstJob, uint32_t count);
std::optional<std::vector<JobInfo>> EnumJobs(SpoolerLink& link, const PrinterHandle& printer, uint32_t firstJob,
                                             uint32_t count);

// Local printers and printer connections, in the spooler's order.
std::optional<std::vector<PrinterInfo2>> EnumPrinters();

// The user's default printer (LPDEST, PRINTER, lpoptions, then the server's
// default); nullopt with NoDefaultPrinter when there is none.
std::optional<std::string> GetDefaultPrinter();

// The title a job carries in the spooler for a given document title: the
// spooler holds at most 255 bytes of valid UTF-8 without control
// characters, so other bytes become '?' and a longer title is cut. Comparing
// queue entries with a title goes through this too.
std::string SpoolerDocumentName(const std::string& title);

// "smb://user:secret@host/queue" becomes "smb://host/queue".
std::string HideUriPassword(const std::string& uri);
