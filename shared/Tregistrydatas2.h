#pragma once
// The settings store: every setting of both programs lives below one
// registry key, "SOFTWARE\<application key name>\url" under
// HKEY_LOCAL_MACHINE. Its values are the global settings; each subkey, named
// by a decimal number, is one job and holds that job's settings. All values
// are strings.
//
// The store keeps no registry handle: each operation opens the key it needs,
// works and closes it again, so another program's changes are seen at once.
// A store is used from one thread; stores in different threads are fine.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TRegistry;

// Receives the text of a registry failure (a value of the wrong type, a
// value that cannot be written). The control panel shows it to the user;
// the service logs it and must not block.
using RegistryErrorReporter = std::function<void(const std::string& text)>;

// Values of one key read through one opening of the settings store, for a
// caller that reads many (a job's settings are some thirty values; each
// ReadJobValue opens the store anew). Each Read answers and reports as
// ReadJobValue or ReadBaseValue would. Lives no longer than one such batch.
class TRegistryKeyReader {
public:
    TRegistryKeyReader(TRegistryKeyReader&&) noexcept;
    ~TRegistryKeyReader();
    std::string Read(const std::string& valueName);

private:
    friend class TRegistryDatas2;
    TRegistryKeyReader(std::unique_ptr<TRegistry> reg, const std::string& keyPath);
    std::unique_ptr<TRegistry> reg_;  // null: the key name is not one key name; reads are ""
    bool open_ = false;
    std::string openFailure_;  // reported at each read while the key is not open
};

class TRegistryDatas2 {
public:
    // `hivePath` empty: the hive named by the environment (RegistryHivePath).
    // Creates the settings key when it is missing.
    explicit TRegistryDatas2(const std::string& appName, const std::string& hivePath = "");
    ~TRegistryDatas2();

    std::string FAppName;
    std::string FBaseKey;
    int32_t FJobCount = 0;

    // Thread-safe; an empty reporter restores the default (standard error).
    static void SetErrorReporter(RegistryErrorReporter reporter);

    bool CountJobs();
    // The index-th job key in the registry's order, "" past the end.
    std::string GetJobKeyName(uint32_t index);

    // Trimmed; "" for a missing key or value (no report), and "" after a
    // report for a value that is not a string.
    std::string ReadJobValue(const std::string& jobKeyName, const std::string& valueName);
    bool WriteJobValue(const std::string& jobKeyName, const std::string& valueName, const std::string& text);
    // Several values of one job in one transaction (one sync): all or none,
    // one report for a failure.
    using NamedTexts = std::vector<std::pair<std::string, std::string>>;
    bool WriteJobValues(const std::string& jobKeyName, const NamedTexts& values);
    std::string ReadBaseValue(const std::string& valueName);
    // Readers of the same values through one opening of the store.
    TRegistryKeyReader JobValueReader(const std::string& jobKeyName) const;
    TRegistryKeyReader BaseValueReader() const;
    bool WriteBaseValue(const std::string& valueName, const std::string& text);

    bool CreateJob(const std::string& jobKeyName);
    bool DeleteJob(const std::string& jobKeyName);
    // The lowest number not used as a job key below the highest one in use,
    // else one more than the highest; "0" when no key is a number.
    std::string GetFreeJobKeyName();

    std::string ReadSubKeyValue(const std::string& subKeyName, const std::string& valueName);
    bool WriteSubKeyValue(const std::string& subKeyName, const std::string& valueName, const std::string& text);
    static bool ContainsKeyName(const std::vector<std::string>& names, const std::string& text);
    static int32_t GetHighestKeyNumber(const std::vector<std::string>& names);

private:
    std::unique_ptr<TRegistry> NewRegistry() const;
    std::vector<std::string> ListJobKeys();
    std::string ReadKeyValue(const std::string& keyPath, const std::string& valueName);
    bool WriteKeyValue(const std::string& keyPath, const std::string& valueName, const std::string& text);
    bool WriteKeyValues(const std::string& keyPath, const NamedTexts& values);

    std::string FHivePath;
};
