#pragma once
// The printer status, printer attribute and job status bits the programs
// test and name, and how they are made from what CUPS reports.
//
// Printer status (from printer-state, printer-state-reasons and
// printer-is-accepting-jobs; a reason is compared without its -error,
// -warning or -report suffix):
//   Paused            state stopped with the reason paused
//   Error             any reason ending in -error
//   PaperJam          media-jam and every other *-jam reason
//   PaperOut          media-empty, media-needed
//   PaperProblem      media-low, input-tray-missing, media-path-*
//   Offline           offline(-report), shutdown, timed-out
//   OutputBinFull     output-area-full
//   NotAvailable      the printer does not accept jobs (a missing printer
//                     fails to open and is given this bit by its caller)
//   NoToner           toner-empty, marker-supply-empty
//   TonerLow          toner-low, marker-supply-low
//   DoorOpen          door-open, cover-open, interlock-open
//   UserIntervention  any of PaperJam, PaperOut, DoorOpen, NoToner
//   Printing, Processing   state processing
//   Waiting           connecting-to-device
//   PowerSave         power-down
//   never set: PendingDeletion, ManualFeed, IoActive, Busy, Initializing,
//   WarmingUp, PagePunt, OutOfMemory, ServerUnknown (a request that fails
//   is reported as a failed call, not as a status).
//
// Printer attributes (from printer-type, printer-is-shared and the
// make-and-model of the queue):
//   Queued, DoCompleteFirst   always
//   Default           the server's default destination
//   Shared            printer-is-shared
//   Network           a remote or discovered printer; Local otherwise
//   Fax               a fax queue
//   RawOnly           a raw queue (no driver)
//   never set: Direct, Hidden, EnableDevq, KeepPrintedJobs, WorkOffline,
//   EnableBidi, Published.
//
// Job status (from job-state, job-state-reasons and, while the job is
// processing or stopped, job-printer-state-reasons):
//   Paused            held, unless one of the two held cases below
//   Spooling          held with job-incoming
//   Error             aborted, or held with resources-are-not-ready
//   Printing          processing
//   Printed, Complete completed
//   Deleted           canceled
//   PaperOut, Offline, UserIntervention
//                     the printer's reasons for these while the job is
//                     processing or stopped (same keywords as above)
//   never set: Deleting, BlockedDevq, Restart.

#include <cstdint>
#include <string>
#include <vector>

namespace printer_status {
constexpr uint32_t Paused = 0x1;
constexpr uint32_t Error = 0x2;
constexpr uint32_t PendingDeletion = 0x4;
constexpr uint32_t PaperJam = 0x8;
constexpr uint32_t PaperOut = 0x10;
constexpr uint32_t ManualFeed = 0x20;
constexpr uint32_t PaperProblem = 0x40;
constexpr uint32_t Offline = 0x80;
constexpr uint32_t IoActive = 0x100;
constexpr uint32_t Busy = 0x200;
constexpr uint32_t Printing = 0x400;
constexpr uint32_t OutputBinFull = 0x800;
constexpr uint32_t NotAvailable = 0x1000;
constexpr uint32_t Waiting = 0x2000;
constexpr uint32_t Processing = 0x4000;
constexpr uint32_t Initializing = 0x8000;
constexpr uint32_t WarmingUp = 0x10000;
constexpr uint32_t TonerLow = 0x20000;
constexpr uint32_t NoToner = 0x40000;
constexpr uint32_t PagePunt = 0x80000;
constexpr uint32_t UserIntervention = 0x100000;
constexpr uint32_t OutOfMemory = 0x200000;
constexpr uint32_t DoorOpen = 0x400000;
constexpr uint32_t ServerUnknown = 0x800000;
constexpr uint32_t PowerSave = 0x1000000;
}  // namespace printer_status

namespace printer_attribute {
constexpr uint32_t Queued = 0x1;
constexpr uint32_t Direct = 0x2;
constexpr uint32_t Default = 0x4;
constexpr uint32_t Shared = 0x8;
constexpr uint32_t Network = 0x10;
constexpr uint32_t Hidden = 0x20;
constexpr uint32_t Local = 0x40;
constexpr uint32_t EnableDevq = 0x80;
constexpr uint32_t KeepPrintedJobs = 0x100;
constexpr uint32_t DoCompleteFirst = 0x200;
constexpr uint32_t WorkOffline = 0x400;
constexpr uint32_t EnableBidi = 0x800;
constexpr uint32_t RawOnly = 0x1000;
constexpr uint32_t Published = 0x2000;
constexpr uint32_t Fax = 0x4000;
}  // namespace printer_attribute

namespace job_status {
constexpr uint32_t Paused = 0x1;
constexpr uint32_t Error = 0x2;
constexpr uint32_t Deleting = 0x4;
constexpr uint32_t Spooling = 0x8;
constexpr uint32_t Printing = 0x10;
constexpr uint32_t Offline = 0x20;
constexpr uint32_t PaperOut = 0x40;
constexpr uint32_t Printed = 0x80;
constexpr uint32_t Deleted = 0x100;
constexpr uint32_t BlockedDevq = 0x200;
constexpr uint32_t UserIntervention = 0x400;
constexpr uint32_t Restart = 0x800;
constexpr uint32_t Complete = 0x1000;
}  // namespace job_status

// IPP printer-state values.
enum class CupsPrinterState { Idle = 3, Processing = 4, Stopped = 5 };
// IPP job-state values.
// clang-format off
enum class CupsJobState { Pending = 3, Held = 4, Processing = 5, Stopped = 6, Canceled = 7, Aborted = 8, Completed = 9 };
// clang-format on

uint32_t PrinterStatusFromCups(int printerState, const std::vector<std::string>& reasons, bool acceptingJobs);

// The make-and-model CUPS gives a queue made without a driver.
inline constexpr const char* kRawQueueMakeAndModel = "Local Raw Printer";
uint32_t PrinterAttributesFromCups(uint32_t printerType, bool isShared, const std::string& makeAndModel);

uint32_t JobStatusFromCups(int jobState, const std::vector<std::string>& jobReasons,
                           const std::vector<std::string>& printerReasons);
