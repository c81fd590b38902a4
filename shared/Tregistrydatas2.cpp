/*
 * Reads and writes the settings store's values below one base key, where each job is a subkey with
 * a single key name. Every call builds its own TRegistry through NewRegistry, opens one key, and
 * closes it again. Only a TRegistryKeyReader keeps a key open, and it does so until it is
 * destroyed. Reads trim their text and turn a missing key into an empty string, while store
 * failures go to one process-wide reporter or, when none is set, to stderr. FJobCount is set by
 * CountJobs, which the constructor calls, and is raised by CreateJob.
 */
#include "Tregistrydatas2.h"

#include <cstdio>
#include <mutex>

#include "Registry.h"
#include "Strings.h"

namespace {

// The mutex guards only the setting and copying of the reporter, never its call.
std::mutex reporterMutex;
RegistryErrorReporter reporter;

void Report(const std::string& text) {
    RegistryErrorReporter current;
    {
        std::lock_guard<std::mutex> lock(reporterMutex);
        current = reporter;
    }
    // Called outside the lock: a message box may take its time, and a
    // reporter may itself set another reporter.
    if (current) {
        current(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

// A job key name is one key name. An empty one would make the job's path
// the settings key itself, and DeleteJob would then remove every setting.
bool IsSingleKeyName(const std::string& name) { return !name.empty() && name.find('\\') == std::string::npos; }

}  // namespace

// Replaces the reporter for every TRegistryDatas2 in the process; an empty function sends reports
// to stderr instead.
void TRegistryDatas2::SetErrorReporter(RegistryErrorReporter newReporter) {
    std::lock_guard<std::mutex> lock(reporterMutex);
    reporter = std::move(newReporter);
}

TRegistryDatas2::TRegistryDatas2(const std::string& appName, const std::string& hivePath)
    : FAppName(appName), FBaseKey("SOFTWARE\\" + appName + "\\url"), FHivePath(hivePath) {
    CountJobs();
}

TRegistryDatas2::~TRegistryDatas2() = default;

std::unique_ptr<TRegistry> TRegistryDatas2::NewRegistry() const {
    return FHivePath.empty() ? std::make_unique<TRegistry>() : std::make_unique<TRegistry>(FHivePath);
}

// Opens the base key with create, so listing makes the base key where it is missing. The result is
// empty when even that open fails.
std::vector<std::string> TRegistryDatas2::ListJobKeys() {
    const auto reg = NewRegistry();
    std::vector<std::string> names;
    if (reg->OpenKey(FBaseKey, true)) names = reg->GetKeyNames();
    reg->CloseKey();
    return names;
}

// Always returns true; the count is 0 when the base key cannot be opened.
bool TRegistryDatas2::CountJobs() {
    FJobCount = static_cast<int32_t>(ListJobKeys().size());
    return true;
}

// Lists the keys again on every call, so an index refers to the current listing. With keys "0" and
// "2", index 2 gives an empty name.
std::string TRegistryDatas2::GetJobKeyName(uint32_t index) {
    const std::vector<std::string> names = ListJobKeys();
    return index < names.size() ? names[index] : std::string();
}

// Opens without create, so reading from a job that is gone does not bring its key back.
std::string TRegistryDatas2::ReadKeyValue(const std::string& keyPath, const std::string& valueName) {
    const auto reg = NewRegistry();
    try {
        // A missing key reads as empty; a hive that cannot be used is not a
        // missing key and is said so.
        if (!reg->OpenKey(keyPath, false)) {
            if (!reg->LastError().empty()) Report(reg->LastError());
            return "";
        }
        const std::string text = reg->ReadString(valueName);
        reg->CloseKey();
        return Trim(text);
    } catch (const ERegistryException& error) {
        Report(error.what());
        return "";
    }
}

bool TRegistryDatas2::WriteKeyValue(const std::string& keyPath, const std::string& valueName, const std::string& text) {
    return WriteKeyValues(keyPath, {{valueName, text}});
}

// All values go through one WriteStrings call on the one key opened here.
bool TRegistryDatas2::WriteKeyValues(const std::string& keyPath, const NamedTexts& values) {
    const auto reg = NewRegistry();
    try {
        // Without create: writing into a job that is gone must not bring the
        // job back as an empty key. The write then fails on no open key.
        reg->OpenKey(keyPath, false);
        reg->WriteStrings(values);
        reg->CloseKey();
        return true;
    } catch (const ERegistryException& error) {
        Report(error.what());
        return false;
    }
}

// A name that is empty or holds a backslash reads as empty with no report, so no path outside one
// job key is read.
std::string TRegistryDatas2::ReadSubKeyValue(const std::string& subKeyName, const std::string& valueName) {
    if (!IsSingleKeyName(subKeyName)) return "";
    return ReadKeyValue(FBaseKey + "\\" + subKeyName, valueName);
}

bool TRegistryDatas2::WriteSubKeyValue(const std::string& subKeyName, const std::string& valueName,
                                       const std::string& text) {
    // The report names the value, as no job key could be built.
    if (!IsSingleKeyName(subKeyName)) {
        Report("Failed to set data for '" + valueName + "'");
        return false;
    }
    return WriteKeyValue(FBaseKey + "\\" + subKeyName, valueName, text);
}

// A null registry gives a reader whose every Read is empty with no report. Otherwise an open
// failure is kept here and reported again at each Read.
TRegistryKeyReader::TRegistryKeyReader(std::unique_ptr<TRegistry> reg, const std::string& keyPath)
    : reg_(std::move(reg)) {
    if (!reg_) return;
    try {
        open_ = reg_->OpenKey(keyPath, false);
        if (!open_) openFailure_ = reg_->LastError();
    } catch (const ERegistryException& error) {
        openFailure_ = error.what();
    }
}

TRegistryKeyReader::TRegistryKeyReader(TRegistryKeyReader&&) noexcept = default;

// Closes only a key that this reader opened itself.
TRegistryKeyReader::~TRegistryKeyReader() {
    if (open_) reg_->CloseKey();
}

std::string TRegistryKeyReader::Read(const std::string& valueName) {
    if (!reg_) return "";
    // As ReadKeyValue: a missing key reads as empty; a store that cannot be
    // used is said so at every read.
    if (!open_) {
        if (!openFailure_.empty()) Report(openFailure_);
        return "";
    }
    try {
        return Trim(reg_->ReadString(valueName));
    } catch (const ERegistryException& error) {
        Report(error.what());
        return "";
    }
}

// An invalid job key name gives a reader with no registry, so its reads are silently empty.
TRegistryKeyReader TRegistryDatas2::JobValueReader(const std::string& jobKeyName) const {
    if (!IsSingleKeyName(jobKeyName)) return TRegistryKeyReader(nullptr, "");
    return TRegistryKeyReader(NewRegistry(), FBaseKey + "\\" + jobKeyName);
}

TRegistryKeyReader TRegistryDatas2::BaseValueReader() const { return TRegistryKeyReader(NewRegistry(), FBaseKey); }

std::string TRegistryDatas2::ReadJobValue(const std::string& jobKeyName, const std::string& valueName) {
    return Trim(ReadSubKeyValue(jobKeyName, valueName));
}

bool TRegistryDatas2::WriteJobValue(const std::string& jobKeyName, const std::string& valueName,
                                    const std::string& text) {
    return WriteSubKeyValue(jobKeyName, valueName, text);
}

// An empty list writes nothing and succeeds even for an invalid name; the failure report names
// only the first value.
bool TRegistryDatas2::WriteJobValues(const std::string& jobKeyName, const NamedTexts& values) {
    if (values.empty()) return true;
    if (!IsSingleKeyName(jobKeyName)) {
        Report("Failed to set data for '" + values.front().first + "'");
        return false;
    }
    return WriteKeyValues(FBaseKey + "\\" + jobKeyName, values);
}

std::string TRegistryDatas2::ReadBaseValue(const std::string& valueName) { return ReadKeyValue(FBaseKey, valueName); }

bool TRegistryDatas2::WriteBaseValue(const std::string& valueName, const std::string& text) {
    return WriteKeyValue(FBaseKey, valueName, text);
}

// Any exception, of any type, gives false without a report; FJobCount rises only after the new key
// has opened.
bool TRegistryDatas2::CreateJob(const std::string& jobKeyName) {
    if (!IsSingleKeyName(jobKeyName)) return false;
    try {
        const auto reg = NewRegistry();
        const std::string path = FBaseKey + "\\" + jobKeyName;
        reg->CreateKey(path);
        if (!reg->OpenKey(path, true)) return false;
        reg->CloseKey();
        ++FJobCount;
        return true;
    } catch (...) {
        return false;
    }
}

// FJobCount is left as it is here; only CountJobs sets it anew.
bool TRegistryDatas2::DeleteJob(const std::string& jobKeyName) {
    if (!IsSingleKeyName(jobKeyName)) return false;
    const auto reg = NewRegistry();
    try {
        const bool deleted = reg->DeleteKey(FBaseKey + "\\" + jobKeyName);
        reg->CloseKey();
        return deleted;
    } catch (const ERegistryException& error) {
        Report(error.what());
        return false;
    }
}

// Gives the lowest unused number below the highest numeric key name, or one past that number. Keys
// 0, 1 and 3 give highest 3, and the loop finds 2. Keys 0, 1 and 2 give 3, and with no numeric key
// the result is "0". The int64 sum keeps a highest of INT32_MAX from overflowing.
std::string TRegistryDatas2::GetFreeJobKeyName() {
    const std::vector<std::string> names = ListJobKeys();
    const int32_t highest = GetHighestKeyNumber(names);
    if (highest == -1) return "0";
    for (int32_t number = 0; number < highest; ++number) {
        const std::string candidate = IntToStr(number);
        if (!ContainsKeyName(names, candidate)) return candidate;
    }
    return IntToStr(int64_t{highest} + 1);
}

// An exact, case-sensitive comparison of whole names.
bool TRegistryDatas2::ContainsKeyName(const std::vector<std::string>& names, const std::string& text) {
    for (const std::string& name : names) {
        if (name == text) return true;
    }
    return false;
}

// A name StrToIntDef cannot read counts as -1 and never raises the result, so the result stays -1
// when no name is a number.
int32_t TRegistryDatas2::GetHighestKeyNumber(const std::vector<std::string>& names) {
    int32_t highest = -1;
    for (const std::string& name : names) {
        const int32_t number = StrToIntDef(name, -1);
        if (number > highest) highest = number;
    }
    return highest;
}
