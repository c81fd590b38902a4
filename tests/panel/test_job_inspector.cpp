// What the job inspector shows for a job's registry values, and the printer
// details from the printer list, as plain data.

#include <gtest/gtest.h>

#include <map>

#include "QtPrinters.h"
#include "models/JobInspector.h"

namespace {

using Values = std::map<std::string, std::string>;

// Wraps the map in a ValueReader that returns an empty string for any name the map lacks, so an
// absent registry value reads the same as an empty one; the lambda captures the map by value, so
// the reader stays valid after the caller's map is gone.
ValueReader Reader(const Values& values) {
    return [values](const std::string& name) {
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
}

// Builds a fresh inspector and fills it from the values; printJob defaults to true, and false
// stands for a move job, as the move-job test below shows.
InspectorData Shown(const Values& values, bool printJob = true) {
    InspectorData nisp = jobinspector::MakeJobInspector();
    jobinspector::ShowJobValues(nisp, Reader(values), printJob);
    return nisp;
}

// Expected value colours: green for a switch whose text is exactly "YES", red for anything else.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

// The caption turns to the daily form only when RUNAT is set, and then the value is the time, not
// the interval; the unit is minutes only for kind "0", so an absent kind gives hours; with no
// values at all the number is empty, so the value is " hours" with its leading blank.
TEST(JobInspectorTest, ScheduleCaptionFollowsIntervalKindAndDailyTime) {
    struct Case {
        Values values;
        const char* caption;
        const char* value;
    };
    const Case cases[] = {
        {{{"INTERVAL", "5"}, {"INTERVALART", "0"}}, "Run every", "5 minutes"},
        {{{"INTERVAL", "5"}, {"INTERVALART", "1"}}, "Run every", "5 hours"},
        {{{"INTERVAL", "5"}}, "Run every", "5 hours"},  // empty kind
        {{{"INTERVAL", "5"}, {"INTERVALART", "0"}, {"RUNAT", "06:30:00"}}, "Run every day at", "06:30:00"},
        {{}, "Run every", " hours"},
    };
    for (const Case& c : cases) {
        const InspectorData nisp = Shown(c.values);
        const InspectorItem& runsOn = nisp.Item("nxRunsOn");
        EXPECT_EQ(runsOn.caption, c.caption);
        EXPECT_EQ(runsOn.value, c.value);
    }
}

// Switch texts compare with case: only "YES" turns an item on, and only "NO" hides the stop items.
TEST(JobInspectorTest, OnlyTheExactFlagTextsSwitch) {
    struct Case {
        const char* active;
        bool shownActive;
    };
    // For example "yes" shows NO in red with no image (-1), just as "0" and an empty value do.
    for (const Case& c : {Case{"YES", true}, Case{"yes", false}, Case{"0", false}, Case{"", false}}) {
        const InspectorData nisp = Shown({{"ACTIVE", c.active}});
        const InspectorItem& item = nisp.Item("nxIsActivated");
        EXPECT_EQ(item.value, c.shownActive ? "YES" : "NO") << c.active;
        EXPECT_EQ(item.valueColor, c.shownActive ? kGreen : kRed) << c.active;
        EXPECT_EQ(item.image, c.shownActive ? jobinspector::kImageActivated : -1) << c.active;
    }
    // "NO" alone hides the stop items; empty, "YES" or "no" keep them.
    for (const char* flag : {"", "YES", "no", "NO"}) {
        const bool hidden = std::string(flag) == "NO";
        const InspectorData nisp = Shown({{"STOP_CORRUPTED_IMG", flag}, {"ADDPREFIXTOFNAME", flag}});
        EXPECT_EQ(nisp.Item("nxCorruptedImageStop").visible, !hidden) << flag;
        // The stop-job item behaves the reverse way from the other two: it shows only for exactly
        // "NO".
        EXPECT_EQ(nisp.Item("nxStopJob").visible, hidden) << flag;
        EXPECT_EQ(nisp.Item("nxAddDate").visible, !hidden) << flag;
    }
    // The log file path fills both the value and the hint.
    const InspectorData log = Shown({{"LOGFILEACTIVE", "YES"}, {"LOGFILE", "/var/log/job0.log"}});
    EXPECT_EQ(log.Item("nxLogEnabled").value, "YES");
    EXPECT_EQ(log.Item("nxLogFile").value, "/var/log/job0.log");
    EXPECT_EQ(log.Item("nxLogFile").hint, "/var/log/job0.log");
    // "Yes" in mixed case counts as off and shows red.
    EXPECT_EQ(Shown({{"LOGFILEACTIVE", "Yes"}}).Item("nxLogEnabled").valueColor, kRed);
}

// Numbers are not parsed or normalised: "+7" and "007" come out unchanged, and kind "00" is not
// the text "0", so the unit stays hours.
TEST(JobInspectorTest, NumberAndSwitchTextsShowAsStored) {
    const InspectorData nisp =
        Shown({{"INTERVAL", "+7"}, {"INTERVALART", "00"}, {"CREATESUBDIRS", "yes"}, {"MAXSUBDIRS", "007"}});
    EXPECT_EQ(nisp.Item("nxRunsOn").value, "+7 hours");  // only "0" is minutes
    EXPECT_EQ(nisp.Item("nxCreatSubDirs").value, "yes");
    EXPECT_EQ(nisp.Item("nxMaxFilesInSubdir").value, "007");
}

// The maintenance section shows only for MAINTENANCE "YES", and the report item shows the fixed
// text "Is Enabled" rather than the stored flag.
TEST(JobInspectorTest, MaintenanceAndReportItemsShowOnlyWhenSwitchedOn) {
    const InspectorData on = Shown(
        {{"MAINTENANCE", "YES"}, {"MAINTENANCE_FROM", "22:00"}, {"MAINTENANCE_TO", "23:30"}, {"RXRFILES", "YES"}});
    EXPECT_TRUE(on.Section("nxMaintenance").visible);
    EXPECT_EQ(on.Item("nxMaintenanceFrom").value, "22:00");
    EXPECT_EQ(on.Item("nxMaintenanceTo").value, "23:30");
    EXPECT_TRUE(on.Item("nxRxrFiles").visible);
    EXPECT_EQ(on.Item("nxRxrFiles").value, "Is Enabled");

    const InspectorData off = Shown({{"MAINTENANCE", "NO"}, {"MAINTENANCE_FROM", "22:00"}, {"RXRFILES", "NO"}});
    EXPECT_FALSE(off.Section("nxMaintenance").visible);
    // The stored from-time is not copied into the item while maintenance is off, so the item keeps
    // its empty value.
    EXPECT_EQ(off.Item("nxMaintenanceFrom").value, "");
    EXPECT_FALSE(off.Item("nxRxrFiles").visible);
}

// The same values are shown once as a print job and once as a move job: the move job hides the
// printer and corrupted-image sections and the subfolder items, while the source and destination
// folders still show, with the source folder also as hint.
TEST(JobInspectorTest, AMoveJobHidesThePrinterAndSubfolderParts) {
    const Values values{{"IMGDIR", "/in"},    {"PRINTEDDIR", "/out"},      {"CREATESUBDIRS", "YES"},
                        {"MAXSUBDIRS", "50"}, {"SUBDIRSFORMAT", "%DATE%"}, {"CORRUPTED_IMGS_DIR", "/bad"}};
    const InspectorData print = Shown(values, true);
    const InspectorData move = Shown(values, false);
    for (const char* section : {"nxPrintersSection", "nxCorruptedImageSection"}) {
        EXPECT_TRUE(print.Section(section).visible) << section;
        EXPECT_FALSE(move.Section(section).visible) << section;
    }
    for (const char* item : {"nxCreatSubDirs", "nxMaxFilesInSubdir", "nxSubdirFormat"}) {
        EXPECT_TRUE(print.Item(item).visible) << item;
        EXPECT_FALSE(move.Item(item).visible) << item;
    }
    EXPECT_EQ(print.Item("nxMaxFilesInSubdir").value, "50");
    EXPECT_EQ(print.Item("nxCorruptedImage").value, "/bad");
    EXPECT_EQ(move.Item("nxSrcDir").value, "/in");
    EXPECT_EQ(move.Item("nxSrcDir").hint, "/in");
    EXPECT_EQ(move.Item("nxDestDir").value, "/out");
}

// The lookup takes the first entry whose name matches exactly, so the second "Office" (share
// "second", driver "Laser 6") is never used; with no match the selected name is still shown and
// every other detail is cleared.
TEST(JobInspectorTest, PrinterDetailsComeFromTheFirstPrinterOfExactlyThatName) {
    const std::vector<PrinterEntry> printers{
        {"Fax-Out", "fax", "Room 12", "ipp://localhost/printers/Fax-Out", "Generic PDF"},
        {"Office", "office", "Hall", "usb://office", "Laser 5"},
        {"Office", "second", "Cellar", "usb://second", "Laser 6"},
    };
    struct Case {
        const char* selected;
        const char* share;
        const char* driver;
    };
    const Case cases[] = {
        {"Office", "office", "Laser 5"},
        {"office", "", ""},   // names compare with case
        {"Removed", "", ""},  // no longer installed: its name stays, the rest is empty
        {"", "", ""},
    };
    for (const Case& c : cases) {
        InspectorData nisp = jobinspector::MakeJobInspector();
        // Filling the items from "Fax-Out" first proves that a later lookup overwrites or clears
        // them, rather than leaving the earlier printer's share, driver, location or port behind.
        jobinspector::ShowPrinterDetails(nisp, "Fax-Out", printers);  // a previous job's details
        jobinspector::ShowPrinterDetails(nisp, c.selected, printers);
        EXPECT_EQ(nisp.Item("nxPrinterName").value, c.selected);
        EXPECT_EQ(nisp.Item("nxPrinterShare").value, c.share) << c.selected;
        EXPECT_EQ(nisp.Item("nxPrinterDriver").value, c.driver) << c.selected;
        // An empty expected share marks the not-found cases, so location and port must be empty in
        // exactly those cases.
        const bool found = c.share[0] != '\0';
        EXPECT_EQ(nisp.Item("nxPrinterLoc").value.isEmpty(), !found) << c.selected;
        EXPECT_EQ(nisp.Item("nxPrinterPort").value.isEmpty(), !found) << c.selected;
    }
}

}  // namespace
