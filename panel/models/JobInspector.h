#pragma once
// What the job inspector ("Job settings" page) and the master log page
// ("Master Logfiles") show, built and filled as plain InspectorData from a
// job's JobSettings and the settings key's values. No widgets and no
// registry here: the window passes the settings (or a reader over its
// settings store) and the printer list.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "JobSettings.h"
#include "RootValueNames.h"
#include "models/InspectorItems.h"
#include "models/InspectorData.h"

// Reads one value of the job (or of the settings key): trimmed, "" when missing.
using ValueReader = std::function<std::string(const std::string& valueName)>;

// One installed printer as the printer details show it.
struct PrinterEntry {
    std::string name;
    std::string shareName;
    std::string location;
    std::string portName;
    std::string driverName;
};

namespace jobinspector {

// Image indices of the inspectors' image list.
inline constexpr int kImagePrinter = 2;
inline constexpr int kImageLog = 3;
inline constexpr int kImageActivated = 5;
inline constexpr int kImageSourceDir = 7;
inline constexpr int kImageDestinationDir = 9;
inline constexpr int kImageErrorDir = 10;
inline constexpr int kImageStop = 11;

inline const QColor kYesColor{0x00, 0x80, 0x00};
inline const QColor kNoColor{0xFF, 0x00, 0x00};

// The sections and items of the job inspector, all empty.
InspectorData MakeJobInspector();
// Fills everything but the printer details, by the job's kind.
void ShowJobValues(InspectorData& nisp, const JobSettings& job);
// The same for the settings read from `job`; `printJob` false for a move job.
void ShowJobValues(InspectorData& nisp, const ValueReader& job, bool printJob);
// "Is Activated" alone: the window shows what the job's row shows, which
// follows the job database the service goes by.
void ShowActivation(InspectorData& nisp, bool active);
// The printer section for the job's SELPRINTER: the first printer of that
// exact name gives share name, location, port and driver; none gives empty texts.
void ShowPrinterDetails(InspectorData& nisp, const std::string& selectedPrinter,
                        const std::vector<PrinterEntry>& printers);
// The printer's name, and "\u2026" for its details while the spooler is asked.
void ShowPrinterDetailsAsked(InspectorData& nisp, const std::string& selectedPrinter);
// Said where the details would be when the spooler gave no answer (not
// reached, or none in its time-out): no list is not an empty list, and the
// question is asked again.
inline constexpr const char* kNoSchedulerAnswer = "No answer from CUPS";
void ShowPrinterDetailsUnanswered(InspectorData& nisp, const std::string& selectedPrinter);
// The spooler's printers, in its order; nullopt when it gave no answer.
std::optional<std::vector<PrinterEntry>> InstalledPrinters();

// One master log on its page: its items and its values under the settings key.
struct MasterLogItems {
    const char* switchId;
    const char* fileId;
    const char* openId;
    const char* enabledValue;
    const char* fileValue;
};
inline constexpr MasterLogItems kErrorLogItems{inspectoritem::kErrorLogSwitch, inspectoritem::kErrorLog,
                                               inspectoritem::kOpenErrorLog, rootvalue::kMasterErrorLogEnabled,
                                               rootvalue::kMasterErrorLogFile};
inline constexpr MasterLogItems kMasterLogItems{inspectoritem::kMasterLogSwitch, inspectoritem::kMasterLog,
                                                inspectoritem::kOpenMasterLog, rootvalue::kMasterLogEnabled,
                                                rootvalue::kMasterLogFile};

// The master log page, and its values from the settings key.
InspectorData MakeOverviewInspector();
void ShowMasterLogSettings(InspectorData& overview, const ValueReader& base);
// The service reads the master log settings only when it starts: while it
// runs (or is paused, or between states) the page says that a change
// waits for its next start. True when the page changed.
inline constexpr const char* kServiceRunsNote = "Changes apply at next start";
bool ShowServiceRunning(InspectorData& overview, bool runs);

}  // namespace jobinspector
