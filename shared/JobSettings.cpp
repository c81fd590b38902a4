/*
 * Maps a job's stored texts to a JobSettings value and back. ReadJobSettings does all the parsing
 * from two reader callbacks, one for the job's key and one for the settings key that holds the
 * condition masks. The store-based variants only build those readers, and the narrower ones hand
 * back "" for every value outside their set of names. WriteJobSettings gathers every value into
 * one list for a single store call. The mask functions read and write the six condition values in
 * the order of kMaskNames.
 */
#include "JobSettings.h"

#include <map>
#include <set>

#include "JobSchedule.h"
#include "Strings.h"
#include "Tregistrydatas2.h"

namespace {

// The value names of a job's key.
namespace value {
constexpr const char* kName = "NAME";
constexpr const char* kKind = "TYP";
constexpr const char* kActive = "ACTIVE";
constexpr const char* kCreated = "CREATED";
constexpr const char* kLastChange = "LASTCHANGE";
constexpr const char* kInterval = "INTERVAL";
constexpr const char* kIntervalUnit = "INTERVALART";
constexpr const char* kRunAt = "RUNAT";
constexpr const char* kMaintenance = "MAINTENANCE";
constexpr const char* kMaintenanceFrom = "MAINTENANCE_FROM";
constexpr const char* kMaintenanceTo = "MAINTENANCE_TO";
constexpr const char* kSourceDir = "IMGDIR";
constexpr const char* kDestDir = "PRINTEDDIR";
constexpr const char* kAddPrefix = "ADDPREFIXTOFNAME";
constexpr const char* kCreateSubDirs = "CREATESUBDIRS";
constexpr const char* kDaySubDirs = "CREATEDAYSUBDIRS";
constexpr const char* kSubDirsFormat = "SUBDIRSFORMAT";
constexpr const char* kMaxSubDirs = "MAXSUBDIRS";
constexpr const char* kLogActive = "LOGFILEACTIVE";
constexpr const char* kLogFile = "LOGFILE";
constexpr const char* kFileFilter = "FILEFILTER";
constexpr const char* kPrinter = "SELPRINTER";
constexpr const char* kReports = "RXRFILES";
constexpr const char* kStopOnUnreadable = "STOP_CORRUPTED_IMG";
constexpr const char* kErrorDir = "CORRUPTED_IMGS_DIR";
}  // namespace value

// The printer condition values of the settings key, in the order of
// PrinterConditionMasks.
constexpr const char* kMaskNames[] = {"ABORT_PR_ATTR", "ABORT_PR_STATUS", "ABORT_JOB_STATUS",
                                      "STOP_PR_ATTR",  "STOP_PR_STATUS",  "STOP_JOB_STATUS"};

constexpr const char* kYes = "YES";
constexpr const char* kNo = "NO";

const char* YesNo(bool on) { return on ? kYes : kNo; }

// With "0", the second call returns 0, not 1, so the answer is 0. With "abc" or "", both fallbacks
// come back, so the answer is nullopt. With " 7 ", trimming gives 7.
std::optional<int32_t> Number(const std::string& text) {
    // StrToIntDef has no "not a number" answer: two different fallbacks tell it.
    const std::string trimmed = Trim(text);
    const int32_t first = StrToIntDef(trimmed, 0);
    if (first == 0 && StrToIntDef(trimmed, 1) == 1) return std::nullopt;
    return first;
}

// A number's text as typed when there is one, else the number's.
std::string NumberText(const std::string& typed, const std::optional<int32_t>& number) {
    // Writing back the text as it was read keeps a stored value unchanged. With no text and no
    // number, the result is "".
    if (!typed.empty()) return typed;
    return number ? std::to_string(*number) : std::string();
}

// Minutes is stored as 0 and every other unit as 1, matching AddInterval's reading.
int32_t UnitNumber(IntervalUnit unit) { return unit == IntervalUnit::Minutes ? 0 : 1; }

}  // namespace

// No last start is passed, so an 8-character runAt always gives today's or tomorrow's time;
// otherwise the first run is Now() plus the interval.
TDateTime RunSchedule::FirstRun() const { return ComputeFirstRun(runAt, UnitNumber(unit), IntervalOrZero(), ""); }

TDateTime RunSchedule::NextRun(const std::string& reference) const {
    return ComputeNextRun(runAt, UnitNumber(unit), IntervalOrZero(), reference);
}

JobSettings ReadJobSettings(const JobValueReader& jobValue, const JobValueReader& baseValue) {
    JobSettings s;
    s.name = jobValue(value::kName);
    // Only "0" after trimming is a print job; an empty or other value is a move job.
    s.kind = Trim(jobValue(value::kKind)) == "0" ? JobKind::Print : JobKind::Move;
    s.activeText = jobValue(value::kActive);
    s.created = jobValue(value::kCreated);
    s.lastChange = jobValue(value::kLastChange);

    // The fallback 5 makes a missing or non-numeric unit read as Hours; only 0 gives Minutes.
    s.schedule.unit =
        StrToIntDef(Trim(jobValue(value::kIntervalUnit)), 5) == 0 ? IntervalUnit::Minutes : IntervalUnit::Hours;
    s.schedule.interval = Number(jobValue(value::kInterval));
    s.schedule.runAt = Trim(jobValue(value::kRunAt));

    // Only an exact, untrimmed "YES" turns these options on.
    s.maintenance.enabled = jobValue(value::kMaintenance) == kYes;
    s.maintenance.from = Trim(jobValue(value::kMaintenanceFrom));
    s.maintenance.to = Trim(jobValue(value::kMaintenanceTo));

    s.sourceDir = jobValue(value::kSourceDir);
    s.destDir = jobValue(value::kDestDir);
    const std::string addPrefix = jobValue(value::kAddPrefix);
    // The prefix option has three states, so a missing value stays apart from an explicit "NO".
    s.whenTargetExists = addPrefix == kYes  ? WhenTargetExists::AddPrefix
                         : addPrefix == kNo ? WhenTargetExists::Keep
                                            : WhenTargetExists::Unstated;
    s.subfolders.create = jobValue(value::kCreateSubDirs) == kYes;
    s.subfolders.daily = jobValue(value::kDaySubDirs) == kYes;
    s.subfolders.format = jobValue(value::kSubDirsFormat);
    s.subfolders.maxFiles = Number(jobValue(value::kMaxSubDirs));

    s.logEnabled = jobValue(value::kLogActive) == kYes;
    s.logFile = jobValue(value::kLogFile);
    s.fileFilter = jobValue(value::kFileFilter);
    s.printer = jobValue(value::kPrinter);
    s.reportMode = jobValue(value::kReports) == kYes;
    // Unlike the others, this option is on unless the value is exactly "NO", so a missing value
    // turns it on.
    s.stopOnUnreadable = jobValue(value::kStopOnUnreadable) != kNo;
    s.errorDir = jobValue(value::kErrorDir);

    // The raw texts are kept so that WriteJobSettings can write the values back as typed.
    s.stored.interval = jobValue(value::kInterval);
    s.stored.intervalUnit = jobValue(value::kIntervalUnit);
    s.stored.createSubDirs = jobValue(value::kCreateSubDirs);
    s.stored.maxSubDirs = jobValue(value::kMaxSubDirs);

    // A mask that is missing from the settings key counts as 0, so it never matches.
    const StoredConditionMasks stored = ReadConditionMasks(baseValue);
    s.masks = {stored.abortAttributes.value_or(0), stored.abortStatus.value_or(0), stored.abortJobStatus.value_or(0),
               stored.stopAttributes.value_or(0),  stored.stopStatus.value_or(0),  stored.stopJobStatus.value_or(0)};
    return s;
}

// The full read: every value of the job's key and the masks from the settings key.
JobSettings ReadJobSettings(TRegistryDatas2& store, const std::string& jobKeyName) {
    TRegistryKeyReader job = store.JobValueReader(jobKeyName);
    TRegistryKeyReader base = store.BaseValueReader();
    return ReadJobSettings([&](const std::string& name) { return job.Read(name); },
                           [&](const std::string& name) { return base.Read(name); });
}

JobSettings ReadJobSettingsOf(TRegistryDatas2& store, const std::string& jobKeyName,
                              const std::set<std::string>& names) {
    TRegistryKeyReader job = store.JobValueReader(jobKeyName);
    // Some values have two readings: each is read, and reported, once.
    std::map<std::string, std::string> read;
    // A name outside the set reads as "", so its field gets the same default as a missing value.
    // INTERVAL, INTERVALART, CREATESUBDIRS and MAXSUBDIRS are asked for twice by ReadJobSettings,
    // and the map answers the second request.
    const auto wanted = [&](const std::string& name) -> std::string {
        if (!names.contains(name)) return {};
        const auto known = read.find(name);
        if (known != read.end()) return known->second;
        return read[name] = job.Read(name);
    };
    // The settings-key reader always answers "", so every mask in these results is 0.
    return ReadJobSettings(wanted, [](const std::string&) { return std::string(); });
}

JobSettings ReadJobDialogSettings(TRegistryDatas2& store, const std::string& jobKeyName, JobKind kind) {
    using namespace value;
    std::set<std::string> names = {kName,        kInterval,        kIntervalUnit,  kRunAt,
                                   kMaintenance, kMaintenanceFrom, kMaintenanceTo, kSourceDir,
                                   kDestDir,     kAddPrefix,       kLogActive,     kLogFile};
    // TYP is not among the names, so the result's kind reads as Move; the kind argument only picks
    // which values are read.
    if (kind == JobKind::Print) {
        names.insert({kReports, kStopOnUnreadable, kErrorDir, kPrinter, kCreateSubDirs, kMaxSubDirs, kSubDirsFormat});
    } else {
        names.insert({kFileFilter, kDaySubDirs});
    }
    return ReadJobSettingsOf(store, jobKeyName, names);
}

JobSettings ReadJobInspectorSettings(TRegistryDatas2& store, const std::string& jobKeyName, JobKind kind) {
    using namespace value;
    std::set<std::string> names = {kActive,          kInterval,      kIntervalUnit, kRunAt,   kMaintenance,
                                   kMaintenanceFrom, kMaintenanceTo, kSourceDir,    kReports, kDestDir,
                                   kAddPrefix,       kLogActive,     kLogFile};
    if (kind == JobKind::Print)
        names.insert({kStopOnUnreadable, kErrorDir, kCreateSubDirs, kMaxSubDirs, kSubDirsFormat});
    JobSettings settings = ReadJobSettingsOf(store, jobKeyName, names);
    // TYP is not read here either, so the caller's kind replaces the Move that the empty value
    // gave.
    settings.kind = kind;
    return settings;
}

JobSettings ReadJobRowSettings(TRegistryDatas2& store, const std::string& jobKeyName) {
    using namespace value;
    // Only the values a job list row shows; every other field keeps its default.
    return ReadJobSettingsOf(store, jobKeyName,
                             {kName, kKind, kActive, kCreated, kLastChange, kPrinter, kSourceDir, kFileFilter});
}

JobSettings ReadJobCountingSettings(TRegistryDatas2& store, const std::string& jobKeyName) {
    using namespace value;
    // Only the kind, the source folder and the file filter.
    return ReadJobSettingsOf(store, jobKeyName, {kKind, kSourceDir, kFileFilter});
}

std::string ReadJobValue(TRegistryDatas2& store, const std::string& jobKeyName, JobValue which) {
    // Any JobValue other than Name and SourceDir reads the printer.
    const char* name = which == JobValue::Name        ? value::kName
                       : which == JobValue::SourceDir ? value::kSourceDir
                                                      : value::kPrinter;
    return store.ReadJobValue(jobKeyName, name);
}

void WriteJobSettings(TRegistryDatas2& store, const std::string& key, const JobSettings& s, bool isNew,
                      const std::function<void()>& beforeWrite) {
    // The callback runs before any value is gathered or written.
    if (beforeWrite) beforeWrite();
    TRegistryDatas2::NamedTexts values;
    const auto write = [&](const char* name, const std::string& text) { values.emplace_back(name, text); };
    // A saved job is always stored as not active.
    write(value::kActive, "0");
    write(value::kName, s.name);
    write(value::kKind, s.IsPrintJob() ? "0" : "1");
    write(value::kLastChange, s.lastChange);
    // The creation time is written only for a new job, so an edit keeps the stored one.
    if (isNew) write(value::kCreated, s.created);
    write(value::kInterval, NumberText(s.stored.interval, s.schedule.interval));
    write(value::kIntervalUnit, std::to_string(UnitNumber(s.schedule.unit)));
    write(value::kRunAt, s.schedule.runAt);
    write(value::kMaintenance, YesNo(s.maintenance.enabled));
    write(value::kMaintenanceFrom, s.maintenance.from);
    write(value::kMaintenanceTo, s.maintenance.to);
    write(value::kSourceDir, s.sourceDir);
    // Only Keep writes "NO", so an Unstated choice is saved as "YES".
    const char* addPrefix = YesNo(s.whenTargetExists != WhenTargetExists::Keep);
    // A print job writes its print values, and a move job its file filter and daily subfolders;
    // the values of the other kind are not part of this write.
    if (s.IsPrintJob()) {
        write(value::kReports, YesNo(s.reportMode));
        write(value::kStopOnUnreadable, YesNo(s.stopOnUnreadable));
        write(value::kErrorDir, s.errorDir);
        write(value::kDestDir, s.destDir);
        write(value::kPrinter, s.printer);
        write(value::kAddPrefix, addPrefix);
        write(value::kCreateSubDirs, YesNo(s.subfolders.create));
        write(value::kMaxSubDirs, NumberText(s.stored.maxSubDirs, s.subfolders.maxFiles));
        write(value::kSubDirsFormat, s.subfolders.format);
    } else {
        write(value::kDestDir, s.destDir);
        write(value::kAddPrefix, addPrefix);
        write(value::kFileFilter, s.fileFilter);
        write(value::kCreateSubDirs, YesNo(s.subfolders.create));
        write(value::kDaySubDirs, YesNo(s.subfolders.daily));
    }
    write(value::kLogActive, YesNo(s.logEnabled));
    write(value::kLogFile, s.logFile);
    // One transaction: a reader (the service at a job start) sees the old
    // values or the new ones with "ACTIVE" "0", never a mix. A failure is
    // reported by the store once and writes nothing.
    store.WriteJobValues(key, values);
}

// Writes "YES" or "NO" as a single value, apart from the full write.
bool WriteJobActive(TRegistryDatas2& store, const std::string& jobKeyName, bool active) {
    return store.WriteJobValue(jobKeyName, value::kActive, YesNo(active));
}

bool WriteJobName(TRegistryDatas2& store, const std::string& jobKeyName, const std::string& name) {
    return store.WriteJobValue(jobKeyName, value::kName, name);
}

StoredConditionMasks ReadConditionMasks(const JobValueReader& baseValue) {
    const std::array<std::string, 6> texts = ReadConditionMaskTexts(baseValue);
    std::optional<uint32_t> read[6];
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string text = Trim(texts[i]);
        // An empty text after trimming stays nullopt and counts as missing. A non-numeric one
        // becomes 0, and a negative one wraps when cast: "-1" becomes 0xffffffff.
        if (!text.empty()) read[i] = static_cast<uint32_t>(StrToIntDef(text, 0));
    }
    return {read[0], read[1], read[2], read[3], read[4], read[5]};
}

std::array<std::string, 6> ReadConditionMaskTexts(const JobValueReader& baseValue) {
    std::array<std::string, 6> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = baseValue(kMaskNames[i]);
    return texts;
}

void WriteConditionMasks(TRegistryDatas2& store, const PrinterConditionMasks& m) {
    const uint32_t values[6] = {m.abortAttributes, m.abortStatus, m.abortJobStatus,
                                m.stopAttributes,  m.stopStatus,  m.stopJobStatus};
    // Each mask is written as a decimal text, in the order of kMaskNames.
    for (int i = 0; i < 6; ++i) store.WriteBaseValue(kMaskNames[i], std::to_string(values[i]));
}

void WriteMissingConditionMasks(TRegistryDatas2& store, const PrinterConditionMasks& d) {
    const uint32_t values[6] = {d.abortAttributes, d.abortStatus, d.abortJobStatus,
                                d.stopAttributes,  d.stopStatus,  d.stopJobStatus};
    // Two groups of three, the abort masks and then the stop masks. All three values of a group
    // are read before any of them is written.
    for (int set = 0; set < 6; set += 3) {
        std::string current[3];
        for (int i = 0; i < 3; ++i) current[i] = store.ReadBaseValue(kMaskNames[set + i]);
        for (int i = 0; i < 3; ++i) {
            // Only a value that reads back as "" gets its default; any stored text, even 0, is
            // kept.
            if (current[i].empty()) store.WriteBaseValue(kMaskNames[set + i], std::to_string(values[set + i]));
        }
    }
}
