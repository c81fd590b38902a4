/*
 * Builds the job inspector and the master log page as plain InspectorData and writes values into
 * them. MakeJobInspector and MakeOverviewInspector lay out every section and item under fixed ids
 * with empty values. The Show functions later find those items by the same ids and set values,
 * colours, images and visibility, so a page must come from its Make function first. The reader
 * overload of ShowJobValues turns the values into JobSettings and uses the JobSettings overload.
 * Printer details come either from the list InstalledPrinters returns or from a one-entry
 * placeholder list while the spooler is asked or silent.
 */
#include "models/JobInspector.h"

#include "Cenumprinters.h"

namespace jobinspector {

namespace {

using Kind = InspectorItem::Kind;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Used for activation, the job's log switch and both master log switches, so "YES" is always green
// and "NO" always red.
void SetYesNo(InspectorItem& item, bool yes) {
    item.value = yes ? "YES" : "NO";
    item.valueColor = yes ? kYesColor : kNoColor;
}

// A value that also serves as its own hint (long folder paths).
void SetPath(InspectorItem& item, const std::string& path) {
    item.value = Q(path);
    item.hint = item.value;
}

}  // namespace

// Only captions, hints, images, fixed texts and styles are set here; every value that depends on a
// job is written by ShowJobValues and ShowPrinterDetails.
InspectorData MakeJobInspector() {
    InspectorData nisp;
    nisp.AddSection("NxTextItem1", "Scheduled Task");
    InspectorItem& active = nisp.AddItem(inspectoritem::kIsActivated, "Is Activated");
    active.hint = "Indicates if this Job is scheduled to run";
    active.valueBold = true;
    nisp.AddItem(inspectoritem::kRunsOn, "Run every");

    // ShowJobValues hides this whole section when the job has no maintenance window.
    nisp.AddSection(inspectoritem::kMaintenance, "Maintenance time (Job will paused)");
    nisp.AddItem(inspectoritem::kMaintenanceFrom, "Begin:");
    nisp.AddItem(inspectoritem::kMaintenanceTo, "End:");

    nisp.AddSection("NxTextItem4", "Source files directory", kImageSourceDir);
    InspectorItem& rxr = nisp.AddItem(inspectoritem::kRxrFiles, "Process RXR files:");
    rxr.valueColor = kYesColor;
    rxr.valueBold = true;
    nisp.AddItem(inspectoritem::kSourceDir, "Directory");

    nisp.AddSection(inspectoritem::kCorruptedImageSection,
                    "If file can't loaded while error, or is corrupted, move to:");
    nisp.AddItem(inspectoritem::kCorruptedImage, "Error directory:").image = kImageErrorDir;
    // No caption: the red value alone states the rule, and ShowJobValues shows the item only when
    // the job stops on an unreadable file.
    InspectorItem& stopCorrupted = nisp.AddItem(inspectoritem::kCorruptedImageStop, "");
    stopCorrupted.image = kImageStop;
    stopCorrupted.value = "Stop Job immediatly";
    stopCorrupted.valueColor = kNoColor;
    stopCorrupted.valueBold = true;

    nisp.AddSection(inspectoritem::kPrintersSection, "Printer settings", kImagePrinter);
    nisp.AddItem(inspectoritem::kPrinterName, "Selected printer:");
    nisp.AddItem(inspectoritem::kPrinterShare, "Share name");
    nisp.AddItem(inspectoritem::kPrinterLocation, "Location");
    nisp.AddItem(inspectoritem::kPrinterPort, "Port");
    nisp.AddItem(inspectoritem::kPrinterDriver, "Driver name");

    nisp.AddSection("NxTextItem10", "Destination directory", kImageDestinationDir);
    nisp.AddItem(inspectoritem::kDestDir, "Directory");
    nisp.AddItem(inspectoritem::kCreateSubDirs, "Create subdirectories").valueColor = QColor(0x00, 0x00, 0xFF);
    nisp.AddItem(inspectoritem::kMaxFilesInSubdir, "Max files in subdir");
    nisp.AddItem(inspectoritem::kSubdirFormat, "New subdir format");

    nisp.AddSection("NxTextItem2", "If files allready exists in Destination directory");
    // This item and the date-prefix item below are alternatives: ShowJobValues makes exactly one
    // of them visible, by whenTargetExists.
    InspectorItem& stopJob = nisp.AddItem(inspectoritem::kStopJob, "");
    stopJob.value = "Stop Job immediatly";
    stopJob.valueColor = kNoColor;
    stopJob.valueBold = true;
    nisp.AddItem(inspectoritem::kAddDate, "").value =
        "Add DateTime prefix to filename (YYYYMMDDHHMMSS_OLD_FILENAME.EXT)";

    nisp.AddSection("NxTextItem7", "Log file", kImageLog);
    nisp.AddItem(inspectoritem::kLogEnabled, "Is enabled");
    nisp.AddItem(inspectoritem::kLogFile, "");
    nisp.AddItem(inspectoritem::kOpenLogFile, "", Kind::Toolbar).value = "Open logfile";
    return nisp;
}

// A deactivated job gets image index -1 in place of kImageActivated, along with "NO" in red.
void ShowActivation(InspectorData& nisp, bool active) {
    InspectorItem& item = nisp.Item(inspectoritem::kIsActivated);
    SetYesNo(item, active);
    item.image = active ? kImageActivated : -1;
}

void ShowJobValues(InspectorData& nisp, const JobSettings& job) {
    ShowActivation(nisp, job.Active());

    InspectorItem& runsOn = nisp.Item(inspectoritem::kRunsOn);
    // A daily time takes precedence over the interval. For example, runAt "08:00:00" gives "Run
    // every day at 08:00:00"; with no runAt, interval "15" and unit "0" give "15 minutes", and any
    // other unit, "1" or "" alike, gives hours.
    if (!job.schedule.runAt.empty()) {
        runsOn.caption = "Run every day at";
        runsOn.value = Q(job.schedule.runAt);
    } else {
        // The texts as stored: only "0" is minutes here.
        runsOn.caption = "Run every";
        runsOn.value = Q(job.stored.interval) + (job.stored.intervalUnit == "0" ? " minutes" : " hours");
    }

    const MaintenanceWindow& maintenance = job.maintenance;
    // When there is no window, both times are emptied as well, so times from a previously shown
    // job don't remain in the hidden items.
    nisp.Section(inspectoritem::kMaintenance).visible = maintenance.enabled;
    nisp.Item(inspectoritem::kMaintenanceFrom).value = maintenance.enabled ? Q(maintenance.from) : QString();
    nisp.Item(inspectoritem::kMaintenanceTo).value = maintenance.enabled ? Q(maintenance.to) : QString();

    SetPath(nisp.Item(inspectoritem::kSourceDir), job.sourceDir);
    InspectorItem& rxr = nisp.Item(inspectoritem::kRxrFiles);
    // Outside report mode the item is only hidden; its value and hint are left as they were.
    rxr.visible = job.reportMode;
    if (rxr.visible) {
        rxr.value = "Is Enabled";
        rxr.hint = "Is Enabled, first all founded .rxr files will be processed";
    }

    // A move job hides the printer and error-folder sections; within a print job the stop item
    // follows stopOnUnreadable.
    const bool printJob = job.IsPrintJob();
    nisp.Section(inspectoritem::kPrintersSection).visible = printJob;
    nisp.Section(inspectoritem::kCorruptedImageSection).visible = printJob;
    if (printJob) {
        nisp.Item(inspectoritem::kCorruptedImageStop).visible = job.stopOnUnreadable;
        InspectorItem& corrupted = nisp.Item(inspectoritem::kCorruptedImage);
        corrupted.visible = true;
        SetPath(corrupted, job.errorDir);
    }

    SetPath(nisp.Item(inspectoritem::kDestDir), job.destDir);
    // The three subfolder items are hidden for move jobs, and their values are written only for
    // print jobs, so a move job leaves earlier values in the hidden items.
    for (const char* id :
         {inspectoritem::kCreateSubDirs, inspectoritem::kMaxFilesInSubdir, inspectoritem::kSubdirFormat})
        nisp.Item(id).visible = printJob;
    if (printJob) {
        nisp.Item(inspectoritem::kCreateSubDirs).value = Q(job.stored.createSubDirs);
        nisp.Item(inspectoritem::kMaxFilesInSubdir).value = Q(job.stored.maxSubDirs);
        nisp.Item(inspectoritem::kSubdirFormat).value = Q(job.subfolders.format);
    }

    // Only Keep shows the stop text; every other WhenTargetExists value shows the date-prefix text
    // instead.
    const bool stopOnExisting = job.whenTargetExists == WhenTargetExists::Keep;
    nisp.Item(inspectoritem::kStopJob).visible = stopOnExisting;
    nisp.Item(inspectoritem::kAddDate).visible = !stopOnExisting;

    SetPath(nisp.Item(inspectoritem::kLogFile), job.logFile);
    SetYesNo(nisp.Item(inspectoritem::kLogEnabled), job.logEnabled);
}

void ShowJobValues(InspectorData& nisp, const ValueReader& job, bool printJob) {
    // The function passed to ReadJobSettings answers "" for every name. The kind set next replaces
    // whatever kind was read, so the caller's `printJob` decides which sections show.
    JobSettings settings = ReadJobSettings(job, [](const std::string&) { return std::string(); });
    settings.kind = printJob ? JobKind::Print : JobKind::Move;
    ShowJobValues(nisp, settings);
}

void ShowPrinterDetails(InspectorData& nisp, const std::string& selectedPrinter,
                        const std::vector<PrinterEntry>& printers) {
    nisp.Item(inspectoritem::kPrinterName).value = Q(selectedPrinter);
    // A default entry has empty texts: an empty selected name, or a name that is not in the list,
    // blanks all four details. The first exact match wins.
    PrinterEntry shown;
    if (!selectedPrinter.empty()) {
        for (const PrinterEntry& printer : printers) {
            if (printer.name == selectedPrinter) {
                shown = printer;
                break;
            }
        }
    }
    // All four fields are written on every call, so the previous printer's details never remain.
    nisp.Item(inspectoritem::kPrinterShare).value = Q(shown.shareName);
    nisp.Item(inspectoritem::kPrinterLocation).value = Q(shown.location);
    nisp.Item(inspectoritem::kPrinterPort).value = Q(shown.portName);
    nisp.Item(inspectoritem::kPrinterDriver).value = Q(shown.driverName);
}

void ShowPrinterDetailsAsked(InspectorData& nisp, const std::string& selectedPrinter) {
    const PrinterEntry asking{selectedPrinter, "\u2026", "\u2026", "\u2026", "\u2026"};
    ShowPrinterDetails(nisp, selectedPrinter, {asking});
}

void ShowPrinterDetailsUnanswered(InspectorData& nisp, const std::string& selectedPrinter) {
    const PrinterEntry unanswered{selectedPrinter, kNoSchedulerAnswer, "\u2026", "\u2026", "\u2026"};
    ShowPrinterDetails(nisp, selectedPrinter, {unanswered});
}

std::optional<std::vector<PrinterEntry>> InstalledPrinters() {
    const CEnumPrinters list;
    // No answer gives nullopt, which callers can tell apart from an answer with no printers, an
    // empty vector.
    if (!list.FAnswered) return std::nullopt;
    std::vector<PrinterEntry> printers;
    for (int32_t i = 0; i < list.GetPrinterCount(); ++i) {
        printers.push_back({list.GetPrinterName(i), list.GetShareName(i), list.GetLocation(i), list.GetPortName(i),
                            list.GetDriverName(i)});
    }
    return printers;
}

InspectorData MakeOverviewInspector() {
    InspectorData overview;
    // First, where it is seen without scrolling.
    InspectorSection& note = overview.AddSection(inspectoritem::kServiceRunsNote, kServiceRunsNote);
    note.hint =
        "The service reads the log settings when it starts: while it runs, a change takes effect at "
        "its next start.";
    note.visible = false;
    overview.AddSection(inspectoritem::kErrorLogSection, "Error log file from all Jobs");
    InspectorItem& errorSwitch = overview.AddItem(inspectoritem::kErrorLogSwitch, "Is enabled:", Kind::Combo);
    // The choices match the texts SetYesNo writes, so a filled switch shows one of its own
    // choices.
    errorSwitch.choices = {"YES", "NO"};
    overview.AddItem(inspectoritem::kErrorLog, "Error log file:", Kind::Button).hint =
        "All Fatal Errors will be written to this Log file";
    overview.AddItem(inspectoritem::kErrorLogLink, "", Kind::Link).value = "here";
    InspectorItem& openError = overview.AddItem(inspectoritem::kOpenErrorLog, "", Kind::Link);
    openError.value = "  Open Error logfile in default editor";
    // ShowMasterLogSettings shows this link only once a log file name is set.
    openError.visible = false;

    overview.AddSection(inspectoritem::kMasterLogSection, "Master Status log file");
    InspectorItem& masterSwitch = overview.AddItem(inspectoritem::kMasterLogSwitch, "Is enabled", Kind::Combo);
    masterSwitch.choices = {"YES", "NO"};
    overview.AddItem(inspectoritem::kMasterLog, "Master log file:", Kind::Button).hint =
        "All datas will be written to this log file";
    overview.AddItem(inspectoritem::kMasterLogLink, "", Kind::Link).value = "here";
    InspectorItem& openMaster = overview.AddItem(inspectoritem::kOpenMasterLog, "", Kind::Link);
    openMaster.value = "  Open Master Status logfile in default editor";
    openMaster.visible = false;
    return overview;
}

bool ShowServiceRunning(InspectorData& overview, bool runs) {
    InspectorSection& section = overview.Section(inspectoritem::kServiceRunsNote);
    // When the section already shows `runs`, the section is left untouched and false is returned.
    if (section.visible == runs) return false;
    section.visible = runs;
    return true;
}

void ShowMasterLogSettings(InspectorData& overview, const ValueReader& base) {
    // Both logs go through the same steps, using the ids and value names in their MasterLogItems.
    // Only an exact "YES" counts as enabled, so "yes" or a missing value reads as NO.
    for (const MasterLogItems& log : {kErrorLogItems, kMasterLogItems}) {
        const bool enabled = base(log.enabledValue) == "YES";
        InspectorItem& logSwitch = overview.Item(log.switchId);
        SetYesNo(logSwitch, enabled);
        // The caption takes the switch's green or red, the same as its value.
        logSwitch.captionColor = logSwitch.valueColor;
        InspectorItem& file = overview.Item(log.fileId);
        file.value = Q(base(log.fileValue));
        overview.Item(log.openId).visible = !file.value.isEmpty();
    }
}

}  // namespace jobinspector
