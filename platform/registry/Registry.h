#pragma once
// The registry: a tree of keys below HKEY_LOCAL_MACHINE, kept in one hive
// file. Key paths are "\"-separated; key and value names compare without
// regard to case and keep the case they were created with. Values are
// strings (REG_SZ) or 32-bit numbers (REG_DWORD).
//
// The hive file is named by the environment variable QUORVEX_REGISTRY
// (default /var/lib/quorvex/registry.db). Several processes may use it at
// once; every write is atomic and durable.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegValueType { String, DWord, Other };

struct RegValueInfo {
    std::string name;
    RegValueType type;
    std::string text;  // the string, or the number in decimal
};

// Path of the hive file: $QUORVEX_REGISTRY or the default.
std::string RegistryHivePath();
constexpr const char* kDefaultRegistryHive = "/var/lib/quorvex/registry.db";

// One registry object works on at most one open key at a time, in the
// manner of the class library's registry class. Not shared between threads.
class TRegistry {
public:
    TRegistry();  // hive of RegistryHivePath()
    explicit TRegistry(const std::string& hivePath);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens a key below HKEY_LOCAL_MACHINE; with create, missing keys on the
    // way are made. Returns false when the key is missing (without create)
    // or the hive cannot be used.
    bool OpenKey(const std::string& path, bool create);
    void CloseKey();
    bool HasOpenKey() const;
    std::string CurrentPath() const;

    bool KeyExists(const std::string& path);
    bool CreateKey(const std::string& path);
    // Removes the key with all its values and subkeys; false when missing.
    bool DeleteKey(const std::string& path);

    // Of the open key; subkey names sorted without regard to case.
    std::vector<std::string> GetKeyNames();
    std::vector<RegValueInfo> GetValues();
    bool ValueExists(const std::string& name);
    std::optional<RegValueType> GetDataType(const std::string& name);

    // A missing value reads as "". A value of another type raises
    // ERegistryException "Invalid data type for 'NAME'".
    std::string ReadString(const std::string& name);
    uint32_t ReadInteger(const std::string& name);
    // Raises ERegistryException "Failed to set data for 'NAME'" when no key
    // is open or the write fails.
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, uint32_t value);
    // Several strings of the open key in one transaction: all are written or
    // none; the failure names the first.
    void WriteStrings(const std::vector<std::pair<std::string, std::string>>& values);
    bool DeleteValue(const std::string& name);

    // Why the last call failed when the hive itself could not be used (not a
    // hive, damaged, locked too long); empty after a call that reached the
    // hive, and when a key or value was merely missing.
    std::string LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
