#pragma once
// The ids of the inspectors' sections and items: the job inspector's
// (JobInspector) and the master log page's (LogFiles). Other code names an
// item only through these constants.

namespace inspectoritem {

// The job inspector.
inline constexpr const char* kIsActivated = "nxIsActivated";
inline constexpr const char* kRunsOn = "nxRunsOn";
inline constexpr const char* kMaintenance = "nxMaintenance";
inline constexpr const char* kMaintenanceFrom = "nxMaintenanceFrom";
inline constexpr const char* kMaintenanceTo = "nxMaintenanceTo";
inline constexpr const char* kRxrFiles = "nxRxrFiles";
inline constexpr const char* kSourceDir = "nxSrcDir";
inline constexpr const char* kCorruptedImageSection = "nxCorruptedImageSection";
inline constexpr const char* kCorruptedImage = "nxCorruptedImage";
inline constexpr const char* kCorruptedImageStop = "nxCorruptedImageStop";
inline constexpr const char* kPrintersSection = "nxPrintersSection";
inline constexpr const char* kPrinterName = "nxPrinterName";
inline constexpr const char* kPrinterShare = "nxPrinterShare";
inline constexpr const char* kPrinterLocation = "nxPrinterLoc";
inline constexpr const char* kPrinterPort = "nxPrinterPort";
inline constexpr const char* kPrinterDriver = "nxPrinterDriver";
inline constexpr const char* kDestDir = "nxDestDir";
inline constexpr const char* kCreateSubDirs = "nxCreatSubDirs";
inline constexpr const char* kMaxFilesInSubdir = "nxMaxFilesInSubdir";
inline constexpr const char* kSubdirFormat = "nxSubdirFormat";
inline constexpr const char* kStopJob = "nxStopJob";
inline constexpr const char* kAddDate = "nxAddDate";
inline constexpr const char* kLogEnabled = "nxLogEnabled";
inline constexpr const char* kLogFile = "nxLogFile";
inline constexpr const char* kOpenLogFile = "nxOpenLogfile";

// The master log page.
inline constexpr const char* kErrorLogSection = "nxErrorLogSection";
inline constexpr const char* kErrorLogSwitch = "nxCbErrorLog";
inline constexpr const char* kErrorLog = "nxErrorLog";
inline constexpr const char* kErrorLogLink = "nxErrorLogLink";
inline constexpr const char* kOpenErrorLog = "nxOpenErrorLog";
inline constexpr const char* kMasterLogSection = "nxMasterLogSection";
inline constexpr const char* kMasterLogSwitch = "nxCbMasterLog";
inline constexpr const char* kMasterLog = "nxMasterLog";
inline constexpr const char* kMasterLogLink = "nxMasterLogLink";
inline constexpr const char* kOpenMasterLog = "nxOpenMasterLog";
// Shown while the service runs: it reads these settings only when it starts.
inline constexpr const char* kServiceRunsNote = "nxServiceRunsNote";

}  // namespace inspectoritem
