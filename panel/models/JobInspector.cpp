#include "models/JobInspector.h"

#include "Cenumprinters.h"

namespace jobinspector {

namespace {

using Kind = InspectorItem::Kind;

QString Q(const std::string& text) { return QString::fromStdString(text); }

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

InspectorData MakeJobInspector() {
    InspectorData nisp;
    nisp.AddSection("NxTextItem1", "Scheduled Task");
    InspectorItem& active = nisp.AddItem("nxIsActivated", "Is Activated");
    active.hint = "Indicates if this Job is scheduled to run";
    active.valueBold = true;
    nisp.AddItem("nxRunsOn", "Run every");

    nisp.AddSection("nxMaintenance", "Maintenance time (Job will paused)");
    nisp.AddItem("nxMaintenanceFrom", "Begin:");
    nisp.AddItem("nxMaintenanceTo", "End:");

    nisp.AddSection("NxTextItem4", "Source files directory", kImageSourceDir);
    InspectorItem& rxr = nisp.AddItem("nxRxrFiles", "Process RXR files:");
    rxr.valueColor = kYesColor;
    rxr.valueBold = true;
    nisp.AddItem("nxSrcDir", "Directory");

    nisp.AddSection("nxCorruptedImageSection", "If file can't loaded while error, or is corrupted, move to:");
    nisp.AddItem("nxCorruptedImage", "Error directory:").image = kImageErrorDir;
    InspectorItem& stopCorrupted = nisp.AddItem("nxCorruptedImageStop", "");
    stopCorrupted.image = kImageStop;
    stopCorrupted.value = "Stop Job immediatly";
    stopCorrupted.valueColor = kNoColor;
    stopCorrupted.valueBold = true;

    nisp.AddSection("nxPrintersSection", "Printer settings", kImagePrinter);
    nisp.AddItem("nxPrinterName", "Selected printer:");
    nisp.AddItem("nxPrinterShare", "Share name");
    nisp.AddItem("nxPrinterLoc", "Location");
    nisp.AddItem("nxPrinterPort", "Port");
    nisp.AddItem("nxPrinterDriver", "Driver name");

    nisp.AddSection("NxTextItem10", "Destination directory", kImageDestinationDir);
    nisp.AddItem("nxDestDir", "Directory");
    nisp.AddItem("nxCreatSubDirs", "Create subdirectories").valueColor = QColor(0x00, 0x00, 0xFF);
    nisp.AddItem("nxMaxFilesInSubdir", "Max files in subdir");
    nisp.AddItem("nxSubdirFormat", "New subdir format");

    nisp.AddSection("NxTextItem2", "If files allready exists in Destination directory");
    InspectorItem& stopJob = nisp.AddItem("nxStopJob", "");
    stopJob.value = "Stop Job immediatly";
    stopJob.valueColor = kNoColor;
    stopJob.valueBold = true;
    nisp.AddItem("nxAddDate", "").value = "Add DateTime prefix to filename (YYYYMMDDHHMMSS_OLD_FILENAME.EXT)";

    nisp.AddSection("NxTextItem7", "Log file", kImageLog);
    nisp.AddItem("nxLogEnabled", "Is enabled");
    nisp.AddItem("nxLogFile", "");
    nisp.AddItem("nxOpenLogfile", "", Kind::Toolbar).value = "Open logfile";
    return nisp;
}

void ShowJobValues(InspectorData& nisp, const JobSettings& job) {
    InspectorItem& active = nisp.Item("nxIsActivated");
    SetYesNo(active, job.Active());
    active.image = job.Active() ? kImageActivated : -1;

    InspectorItem& runsOn = nisp.Item("nxRunsOn");
    if (!job.schedule.runAt.empty()) {
        runsOn.caption = "Run every day at";
        runsOn.value = Q(job.schedule.runAt);
    } else {
        // The texts as stored: only "0" is minutes here.
        runsOn.caption = "Run every";
        runsOn.value = Q(job.stored.interval) + (job.stored.intervalUnit == "0" ? " minutes" : " hours");
    }

    const MaintenanceWindow& maintenance = job.maintenance;
    nisp.Section("nxMaintenance").visible = maintenance.enabled;
    nisp.Item("nxMaintenanceFrom").value = maintenance.enabled ? Q(maintenance.from) : QString();
    nisp.Item("nxMaintenanceTo").value = maintenance.enabled ? Q(maintenance.to) : QString();

    SetPath(nisp.Item("nxSrcDir"), job.sourceDir);
    InspectorItem& rxr = nisp.Item("nxRxrFiles");
    rxr.visible = job.reportMode;
    if (rxr.visible) {
        rxr.value = "Is Enabled";
        rxr.hint = "Is Enabled, first all founded .rxr files will be processed";
    }

    const bool printJob = job.IsPrintJob();
    nisp.Section("nxPrintersSection").visible = printJob;
    nisp.Section("nxCorruptedImageSection").visible = printJob;
    if (printJob) {
        nisp.Item("nxCorruptedImageStop").visible = job.stopOnUnreadable;
        InspectorItem& corrupted = nisp.Item("nxCorruptedImage");
        corrupted.visible = true;
        SetPath(corrupted, job.errorDir);
    }

    SetPath(nisp.Item("nxDestDir"), job.destDir);
    for (const char* id : {"nxCreatSubDirs", "nxMaxFilesInSubdir", "nxSubdirFormat"}) nisp.Item(id).visible = printJob;
    if (printJob) {
        nisp.Item("nxCreatSubDirs").value = Q(job.stored.createSubDirs);
        nisp.Item("nxMaxFilesInSubdir").value = Q(job.stored.maxSubDirs);
        nisp.Item("nxSubdirFormat").value = Q(job.subfolders.format);
    }

    const bool stopOnExisting = job.whenTargetExists == WhenTargetExists::Keep;
    nisp.Item("nxStopJob").visible = stopOnExisting;
    nisp.Item("nxAddDate").visible = !stopOnExisting;

    SetPath(nisp.Item("nxLogFile"), job.logFile);
    SetYesNo(nisp.Item("nxLogEnabled"), job.logEnabled);
}

void ShowJobValues(InspectorData& nisp, const ValueReader& job, bool printJob) {
    JobSettings settings = ReadJobSettings(job, [](const std::string&) { return std::string(); });
    settings.kind = printJob ? JobKind::Print : JobKind::Move;
    ShowJobValues(nisp, settings);
}

void ShowPrinterDetails(InspectorData& nisp, const std::string& selectedPrinter,
                        const std::vector<PrinterEntry>& printers) {
    nisp.Item("nxPrinterName").value = Q(selectedPrinter);
    PrinterEntry shown;
    if (!selectedPrinter.empty()) {
        for (const PrinterEntry& printer : printers) {
            if (printer.name == selectedPrinter) {
                shown = printer;
                break;
            }
        }
    }
    nisp.Item("nxPrinterShare").value = Q(shown.shareName);
    nisp.Item("nxPrinterLoc").value = Q(shown.location);
    nisp.Item("nxPrinterPort").value = Q(shown.portName);
    nisp.Item("nxPrinterDriver").value = Q(shown.driverName);
}

std::vector<PrinterEntry> InstalledPrinters() {
    const CEnumPrinters list;
    std::vector<PrinterEntry> printers;
    for (int32_t i = 0; i < list.GetPrinterCount(); ++i) {
        printers.push_back({list.GetPrinterName(i), list.GetShareName(i), list.GetLocation(i), list.GetPortName(i),
                            list.GetDriverName(i)});
    }
    return printers;
}

InspectorData MakeOverviewInspector() {
    InspectorData overview;
    overview.AddSection("nxErrorLogSection", "Error log file from all Jobs");
    InspectorItem& errorSwitch = overview.AddItem("nxCbErrorLog", "Is enabled:", Kind::Combo);
    errorSwitch.choices = {"YES", "NO"};
    overview.AddItem("nxErrorLog", "Error log file:", Kind::Button).hint =
        "All Fatal Errors will be written to this Log file";
    overview.AddItem("nxErrorLogLink", "", Kind::Link).value = "here";
    InspectorItem& openError = overview.AddItem("nxOpenErrorLog", "", Kind::Link);
    openError.value = "  Open Error logfile in default editor";
    openError.visible = false;

    overview.AddSection("nxMasterLogSection", "Master Status log file");
    InspectorItem& masterSwitch = overview.AddItem("nxCbMasterLog", "Is enabled", Kind::Combo);
    masterSwitch.choices = {"YES", "NO"};
    overview.AddItem("nxMasterLog", "Master log file:", Kind::Button).hint = "All datas will be written to this log file";
    overview.AddItem("nxMasterLogLink", "", Kind::Link).value = "here";
    InspectorItem& openMaster = overview.AddItem("nxOpenMasterLog", "", Kind::Link);
    openMaster.value = "  Open Master Status logfile in default editor";
    openMaster.visible = false;
    return overview;
}

void ShowMasterLogSettings(InspectorData& overview, const ValueReader& base) {
    const auto show = [&](const char* switchId, const char* fileId, const char* openId, const char* enabledName,
                          const char* fileName) {
        const bool enabled = base(enabledName) == "YES";
        InspectorItem& logSwitch = overview.Item(switchId);
        SetYesNo(logSwitch, enabled);
        logSwitch.captionColor = logSwitch.valueColor;
        InspectorItem& file = overview.Item(fileId);
        file.value = Q(base(fileName));
        overview.Item(openId).visible = !file.value.isEmpty();
    };
    show("nxCbErrorLog", "nxErrorLog", "nxOpenErrorLog", "MASTERERRORLOGENABLED", "MASTERERRORLOGFILE");
    show("nxCbMasterLog", "nxMasterLog", "nxOpenMasterLog", "MASTERLOGENABLED", "MASTERLOGFILE");
}

}  // namespace jobinspector
