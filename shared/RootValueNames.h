#pragma once
// The values under the settings store's root key (not a job's), as the
// service and the control panel read and write them.

namespace rootvalue {

// The control panel's start folder: the job database and the help file.
inline constexpr const char* kFrontendPath = "FRONTEND_PATH";
// The versions each program writes at its start, shown by the About box.
inline constexpr const char* kPanelVersion = "QORTF_VERS";
inline constexpr const char* kServiceVersion = "QORTS_VERS";

// The three master logs: "YES" to write, and the file.
inline constexpr const char* kMasterLogEnabled = "MASTERLOGENABLED";
inline constexpr const char* kMasterLogFile = "MASTERLOGFILE";
inline constexpr const char* kMasterErrorLogEnabled = "MASTERERRORLOGENABLED";
inline constexpr const char* kMasterErrorLogFile = "MASTERERRORLOGFILE";
inline constexpr const char* kMasterReportLogEnabled = "MASTERREPORTLOGENABLED";
inline constexpr const char* kMasterReportLogFile = "MASTERREPORTLOGFILE";

// The program the panel opens log files with.
inline constexpr const char* kExternalEditor = "EXTERNALEDITOR";

// The panel window's placement and its right panel.
inline constexpr const char* kWindowLeft = "WndLeft";
inline constexpr const char* kWindowTop = "WndTop";
inline constexpr const char* kWindowHeight = "WndHeight";
inline constexpr const char* kWindowWidth = "WndWidth";
inline constexpr const char* kRightPanelWidth = "PanRightWidth";
inline constexpr const char* kRightPanelVisible = "PanRightVisible";

}  // namespace rootvalue
