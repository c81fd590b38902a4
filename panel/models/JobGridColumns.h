#pragma once
// The 13 columns of the job grid, by position. Other code names columns only
// through these constants.

namespace jobcol {
inline constexpr int kIncrement = 0;     // running row number
inline constexpr int kActive = 1;        // 1 active, 0 inactive (image)
inline constexpr int kJobType = 2;       // 2 print job, 3 move job (image)
inline constexpr int kName = 3;          // NAME; italic while inactive
inline constexpr int kProgress = 4;      // 1 idle; animated while running
inline constexpr int kNextRun = 5;       // next start
inline constexpr int kSpooler = 6;       // queue length of the job's printer
inline constexpr int kSourceFiles = 7;   // entries of the source folder
inline constexpr int kCreated = 8;       // CREATED, "dd.mm.yyyy hh:nn"
inline constexpr int kLastChange = 9;    // LASTCHANGE, "dd.mm.yyyy hh:nn"
inline constexpr int kRegId = 10;        // hidden: the job key name
inline constexpr int kRuns = 11;         // hidden: run display code
inline constexpr int kPrinterName = 12;  // SELPRINTER of a print job
inline constexpr int kCount = 13;
}  // namespace jobcol

// Run display codes of the "Runs" cell.
namespace runcode {
inline constexpr const char* kIdle = "0";
inline constexpr const char* kRunning = "1";
inline constexpr const char* kFatalError = "3";
inline constexpr const char* kWarning = "4";
}  // namespace runcode

// Values of the image columns.
namespace jobimage {
inline constexpr int kInactive = 0;
inline constexpr int kActive = 1;
inline constexpr int kPrintJob = 2;
inline constexpr int kMoveJob = 3;
}  // namespace jobimage
