#pragma once
// A job's settings as both programs use them, read from and written to the
// settings store in one place. The value names of a job's key and the
// printer-condition values of the settings key are known to JobSettings.cpp
// alone; everything else works with the typed fields below.
//
// Reading is lenient, as the programs always were: a missing or unreadable
// value takes the default written beside its field. Texts are as stored
// (the store trims them).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "DateTime.h"

class TRegistryDatas2;

// "TYP": "0" is a print job; any other text a move job.
enum class JobKind { Print, Move };

// "INTERVALART": 0 minutes; any other number, and a missing value, hours.
enum class IntervalUnit { Minutes, Hours };

// "ADDPREFIXTOFNAME": what a move does when the target name is taken.
enum class WhenTargetExists {
    Unstated,   // neither "YES" nor "NO": the service keeps the file, the panel offers the prefix
    Keep,       // "NO": the file stays where it is
    AddPrefix,  // "YES": the file goes under a name with a date and time prefix
};

// When a job runs.
struct RunSchedule {
    IntervalUnit unit = IntervalUnit::Hours;  // "INTERVALART"
    std::optional<int32_t> interval;          // "INTERVAL"; the service counts a missing one as 0
    std::string runAt;                        // "RUNAT": "hh:nn:ss" once a day, "" for the interval

    int32_t IntervalOrZero() const { return interval.value_or(0); }
    // The first run once the job is activated or the service starts.
    TDateTime FirstRun() const;
    // The run after one that started at `reference` ("yyyymmdd hh:nn:ss"),
    // or after a maintenance window that ends then.
    TDateTime NextRun(const std::string& reference) const;
};

// The daily window in which the job does not run ("MAINTENANCE",
// "MAINTENANCE_FROM", "MAINTENANCE_TO"). The times are "hh:nn:ss" texts,
// read against the day they are used on.
struct MaintenanceWindow {
    bool enabled = false;
    std::string from;
    std::string to;
};

// Where moved files go below the destination folder.
struct SubfolderRule {
    bool create = false;              // "CREATESUBDIRS" is "YES"
    bool daily = false;               // "CREATEDAYSUBDIRS" is "YES": one folder per day, no file limit
    std::string format;               // "SUBDIRSFORMAT": a name with %DATE%, %TIME%, %HOUR%, %INC_NR%
    std::optional<int32_t> maxFiles;  // "MAXSUBDIRS" when it is a number; 0, negative or none: no limit

    // The limit of files per numbered subfolder; 0 for none.
    int32_t Limit() const { return maxFiles.value_or(0); }
};

// The printer conditions that abort (switch the job off) or stop (end the
// run) a print job: bits of the printer's attributes, its status and a
// spooler job's status. Global settings, the same for every print job.
struct PrinterConditionMasks {
    uint32_t abortAttributes = 0;  // "ABORT_PR_ATTR"
    uint32_t abortStatus = 0;      // "ABORT_PR_STATUS"
    uint32_t abortJobStatus = 0;   // "ABORT_JOB_STATUS"
    uint32_t stopAttributes = 0;   // "STOP_PR_ATTR"
    uint32_t stopStatus = 0;       // "STOP_PR_STATUS"
    uint32_t stopJobStatus = 0;    // "STOP_JOB_STATUS"
};

// Values as read (the store trims them), beside their typed reading above,
// for the panel: its inspector shows them as they are and its dialogs read
// them by their own rules (an interval unit other than "0" or "1" keeps the
// dialog's choice). The dialogs save their number fields as typed: an
// `interval` or `maxSubDirs` that is not empty is written as it is in place
// of its number, so clear it when setting the number.
struct StoredJobTexts {
    std::string interval;       // "INTERVAL"
    std::string intervalUnit;   // "INTERVALART"
    std::string createSubDirs;  // "CREATESUBDIRS"
    std::string maxSubDirs;     // "MAXSUBDIRS"
};

struct JobSettings {
    std::string name;              // "NAME"
    JobKind kind = JobKind::Move;  // "TYP"
    // "ACTIVE" as stored: "YES" active; "NO", or "0" while the panel saves.
    std::string activeText;
    std::string created;     // "CREATED", "dd.mm.yyyy hh:nn" as the panel writes it
    std::string lastChange;  // "LASTCHANGE", the same form
    RunSchedule schedule;
    MaintenanceWindow maintenance;
    std::string sourceDir;  // "IMGDIR"
    std::string destDir;    // "PRINTEDDIR"
    WhenTargetExists whenTargetExists = WhenTargetExists::Unstated;
    SubfolderRule subfolders;
    bool logEnabled = false;  // "LOGFILEACTIVE" is "YES"
    std::string logFile;      // "LOGFILE"
    // A move job's.
    std::string fileFilter;  // "FILEFILTER": "*.ext" patterns, "*.*" for every file
    // A print job's.
    std::string printer;           // "SELPRINTER"
    bool reportMode = false;       // "RXRFILES" is "YES": reception reports lead
    bool stopOnUnreadable = true;  // "STOP_CORRUPTED_IMG" is not "NO"
    std::string errorDir;          // "CORRUPTED_IMGS_DIR": where unreadable files go
    PrinterConditionMasks masks;   // from the settings key, not the job's
    StoredJobTexts stored;

    bool Active() const { return activeText == "YES"; }
    bool IsPrintJob() const { return kind == JobKind::Print; }
    bool AddsPrefix() const { return whenTargetExists == WhenTargetExists::AddPrefix; }
};

// A job's settings from its key; a missing key gives the defaults.
JobSettings ReadJobSettings(TRegistryDatas2& store, const std::string& jobKeyName);

// The same from any source of values by name (a store, a dialog's test).
using JobValueReader = std::function<std::string(const std::string& valueName)>;
JobSettings ReadJobSettings(const JobValueReader& jobValue, const JobValueReader& baseValue);

// What a job's settings dialog shows of a job of `kind`, each value read
// once; the values it does not show, and the printer condition masks, are
// not read and keep their defaults, so a broken one is not reported there.
JobSettings ReadJobDialogSettings(TRegistryDatas2& store, const std::string& jobKeyName, JobKind kind);

// Each place reads only what it shows or needs, each value once; the
// others keep their defaults, so a broken one is not reported there.
JobSettings ReadJobSettingsOf(TRegistryDatas2& store, const std::string& jobKeyName,
                              const std::set<std::string>& names);
// What the job inspector shows of a job of `kind` (its printer's name is
// read with the printer's details).
JobSettings ReadJobInspectorSettings(TRegistryDatas2& store, const std::string& jobKeyName, JobKind kind);
// What a job's grid row shows and its counting thread needs.
JobSettings ReadJobRowSettings(TRegistryDatas2& store, const std::string& jobKeyName);
// What a job's counting thread needs: its kind, source folder and filter.
JobSettings ReadJobCountingSettings(TRegistryDatas2& store, const std::string& jobKeyName);

// Single values of a job, for a look at one value of every job: only that
// value is read (and a broken one reported).
enum class JobValue { Name, SourceDir, Printer };
std::string ReadJobValue(TRegistryDatas2& store, const std::string& jobKeyName, JobValue which);

// Writes what a job's dialog saves in one transaction of the store:
// "ACTIVE" as "0" (no reader takes the new values for an active job's), the
// common values, those of the job's kind and the log; "CREATED" only with
// `isNew`. A reader sees all of the old values or all of the new. The
// printer condition masks are not written (their own dialog keeps them).
// `beforeWrite` runs first (the panel waits there); `settings` is read only
// after it, as it may still set the change time in it.
void WriteJobSettings(TRegistryDatas2& store, const std::string& jobKeyName, const JobSettings& settings, bool isNew,
                      const std::function<void()>& beforeWrite = {});

// Switches a job on or off in its settings ("ACTIVE" "YES" or "NO").
bool WriteJobActive(TRegistryDatas2& store, const std::string& jobKeyName, bool active);
// Renames a job ("NAME").
bool WriteJobName(TRegistryDatas2& store, const std::string& jobKeyName, const std::string& name);

// The printer condition masks alone, and their writer for their dialog. A
// value that is missing (empty) is reported as nullopt so a dialog can put
// its default in; ReadJobSettings takes such a value as 0.
struct StoredConditionMasks {
    std::optional<uint32_t> abortAttributes, abortStatus, abortJobStatus;
    std::optional<uint32_t> stopAttributes, stopStatus, stopJobStatus;
};
StoredConditionMasks ReadConditionMasks(const JobValueReader& baseValue);
// The six texts as read, in the order of PrinterConditionMasks, for the
// panel's dialog, which reads them by its own rule.
std::array<std::string, 6> ReadConditionMaskTexts(const JobValueReader& baseValue);
void WriteConditionMasks(TRegistryDatas2& store, const PrinterConditionMasks& masks);
// Puts `defaults` into the masks that are missing (empty) and leaves the
// others as they are: the abort set is read whole, then its missing values
// written, then the same for the stop set.
void WriteMissingConditionMasks(TRegistryDatas2& store, const PrinterConditionMasks& defaults);
