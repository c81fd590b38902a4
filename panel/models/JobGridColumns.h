#pragma once
// The 11 columns of the job grid, by position. Other code names columns only
// through these constants.

namespace jobcol {
inline constexpr int kIncrement = 0;     // running row number
inline constexpr int kActive = 1;        // active or not (image)
inline constexpr int kJobType = 2;       // print or move job (image)
inline constexpr int kName = 3;          // italic while inactive
inline constexpr int kProgress = 4;      // empty while idle; animated while running
inline constexpr int kNextRun = 5;       // next start
inline constexpr int kSpooler = 6;       // queue length of the job's printer
inline constexpr int kSourceFiles = 7;   // entries of the source folder
inline constexpr int kCreated = 8;       // "dd.mm.yyyy hh:nn"
inline constexpr int kLastChange = 9;    // "dd.mm.yyyy hh:nn"
inline constexpr int kPrinterName = 10;  // a print job's printer
inline constexpr int kCount = 11;
}  // namespace jobcol

// The image values (JobGridModel::CellValueRole) of the image columns, as
// the delegate draws them.
namespace jobimage {
inline constexpr int kInactive = 0;
inline constexpr int kActive = 1;
inline constexpr int kPrintJob = 2;
inline constexpr int kMoveJob = 3;
}  // namespace jobimage
