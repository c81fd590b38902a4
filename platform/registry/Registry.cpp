/*
 * Implements TRegistry on a SQLite hive through Hive and the tree functions it includes. Impl
 * holds the hive, which is opened lazily, the id and normalized path of the single open key, and
 * the last hive error message. The value methods do nothing useful until OpenKey succeeds. Each
 * call that touches the hive clears lastError first and sets it only when it catches a HiveError,
 * or when OpenKey gets an invalid path, so lastError describes the latest call alone. Database
 * work runs inside callbacks passed to the hive's Read or Write.
 */
#include "Registry.h"

#include <cstdlib>
#include <functional>

#include "Hive.h"
#include "HiveError.h"
#include "HiveTree.h"
#include "KeyPath.h"

std::string RegistryHivePath() {
    const char* fromEnvironment = std::getenv("QUORVEX_REGISTRY");
    // An unset variable and an empty one both fall back to the default path.
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
    return kDefaultRegistryHive;
}

struct TRegistry::Impl {
    std::string hivePath;
    std::unique_ptr<Hive> hive;
    std::optional<int64_t> openKey;
    std::string openPath;
    std::string lastError;

    // Null while the hive file is missing and nothing needs to create it:
    // reading a registry that was never written must not leave a file behind.
    Hive* Connect(bool create) {
        // Once opened, the hive is kept. A null result is tried again on the next call, so a later
        // call with create can still make the file.
        if (!hive) hive = Hive::Open(hivePath, create);
        return hive.get();
    }

    // Returns the message so callers can append it to an exception text.
    std::string Fail(const HiveError& error) {
        lastError = error.what();
        return lastError;
    }

    std::optional<StoredValue> ReadStored(const std::string& name) {
        if (!openKey) return std::nullopt;
        std::optional<StoredValue> value;
        try {
            // Connect is not null here, because an open key means OpenKey already connected and
            // the hive is never released.
            Connect(false)->Read([&](sqlite3* db) { value = FindValue(db, *openKey, name); });
        } catch (const HiveError& error) {
            Fail(error);
            // The HiveError detail stays in LastError, while the exception carries only the fixed
            // text.
            throw ERegistryException("Failed to get data for '" + name + "'");
        }
        return value;
    }

    // The key may have been deleted by another process since it was opened;
    // the check and the write share one transaction so the value cannot land
    // in a key that is gone.
    void WriteValue(const std::string& name, const std::function<void(sqlite3*, int64_t)>& put) {
        const std::string failure = "Failed to set data for '" + name + "'";
        if (!openKey) throw ERegistryException(failure);
        bool keyGone = false;
        try {
            Connect(false)->Write([&](sqlite3* db) {
                keyGone = !KeyIdExists(db, *openKey);
                if (!keyGone) put(db, *openKey);
            });
        } catch (const HiveError& error) {
            Fail(error);
            throw ERegistryException(failure);
        }
        // A vanished key raises the same failure but leaves LastError empty, since the hive itself
        // worked.
        if (keyGone) throw ERegistryException(failure);
    }
};

// The environment is read once, when the object is built.
TRegistry::TRegistry() : TRegistry(RegistryHivePath()) {}

TRegistry::TRegistry(const std::string& hivePath) : impl_(std::make_unique<Impl>()) { impl_->hivePath = hivePath; }

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string& path, bool create) {
    // Any earlier key is closed first, so a failed OpenKey leaves no key open.
    CloseKey();
    impl_->lastError.clear();
    const auto names = SplitKeyPath(path);
    if (!names) {
        impl_->lastError = "invalid registry key path '" + path + "'";
        return false;
    }
    try {
        Hive* hive = impl_->Connect(create);
        // A missing hive file without create means the key cannot exist, and LastError stays
        // empty.
        if (hive == nullptr) return false;
        std::optional<int64_t> key;
        if (create) {
            // Without create the lookup only reads, so querying never creates the file or any key.
            hive->Write([&](sqlite3* db) { key = CreateKeyPath(db, *names); });
        } else {
            hive->Read([&](sqlite3* db) { key = FindKey(db, *names); });
        }
        if (!key) return false;
        impl_->openKey = key;
        // The normalized form is kept, e.g. "\A\\B" becomes "A\B".
        impl_->openPath = JoinKeyPath(*names);
        return true;
    } catch (const HiveError& error) {
        impl_->Fail(error);
        return false;
    }
}

void TRegistry::CloseKey() {
    impl_->openKey.reset();
    impl_->openPath.clear();
}

bool TRegistry::HasOpenKey() const { return impl_->openKey.has_value(); }

std::string TRegistry::CurrentPath() const { return impl_->openPath; }

std::string TRegistry::LastError() const { return impl_->lastError; }

bool TRegistry::KeyExists(const std::string& path) {
    impl_->lastError.clear();
    const auto names = SplitKeyPath(path);
    // An invalid path reads as absent and does not set LastError.
    if (!names) return false;
    try {
        Hive* hive = impl_->Connect(false);
        if (hive == nullptr) return false;
        bool exists = false;
        hive->Read([&](sqlite3* db) { exists = FindKey(db, *names).has_value(); });
        return exists;
    } catch (const HiveError& error) {
        impl_->Fail(error);
        return false;
    }
}

bool TRegistry::CreateKey(const std::string& path) {
    impl_->lastError.clear();
    const auto names = SplitKeyPath(path);
    // Unlike OpenKey, an invalid path throws here instead of returning false.
    if (!names) throw ERegistryException("Failed to create key " + path);
    try {
        Hive* hive = impl_->Connect(true);
        hive->Write([&](sqlite3* db) { CreateKeyPath(db, *names); });
        // The result of CreateKeyPath is ignored, so this returns true whether or not the key
        // already existed.
        return true;
    } catch (const HiveError& error) {
        throw ERegistryException("Failed to create key " + path + ": " + impl_->Fail(error));
    }
}

bool TRegistry::DeleteKey(const std::string& path) {
    impl_->lastError.clear();
    const auto names = SplitKeyPath(path);
    // HKEY_LOCAL_MACHINE itself is not a key anyone may delete.
    if (!names || names->empty()) return false;
    try {
        Hive* hive = impl_->Connect(false);
        // With no hive file, there is nothing to delete.
        if (hive == nullptr) return false;
        bool deleted = false;
        hive->Write([&](sqlite3* db) {
            // Reset at the start of the callback so the value reflects only the callback's last
            // run.
            deleted = false;
            if (const auto key = FindKey(db, *names)) {
                // The lookup and the removal of the whole subtree happen in the same write.
                DeleteKeyTree(db, *key);
                deleted = true;
            }
        });
        return deleted;
    } catch (const HiveError& error) {
        throw ERegistryException("Failed to delete key " + path + ": " + impl_->Fail(error));
    }
}

std::vector<std::string> TRegistry::GetKeyNames() {
    impl_->lastError.clear();
    std::vector<std::string> names;
    // With no open key, the list is empty and LastError stays empty.
    if (!impl_->openKey) return names;
    try {
        impl_->Connect(false)->Read([&](sqlite3* db) { names = ChildKeyNames(db, *impl_->openKey); });
    } catch (const HiveError& error) {
        impl_->Fail(error);
        // A failed read also gives an empty list; only LastError tells it apart from a key with no
        // subkeys.
        names.clear();
    }
    return names;
}

std::vector<RegValueInfo> TRegistry::GetValues() {
    impl_->lastError.clear();
    std::vector<RegValueInfo> values;
    if (!impl_->openKey) return values;
    try {
        impl_->Connect(false)->Read([&](sqlite3* db) {
            // Cleared inside the callback so the list holds only the rows of its last run.
            values.clear();
            for (const StoredValue& stored : ListValues(db, *impl_->openKey)) {
                values.push_back({stored.name, stored.type, stored.text});
            }
        });
    } catch (const HiveError& error) {
        impl_->Fail(error);
        values.clear();
    }
    return values;
}

// A hive failure also reads as absent; LastError tells the two apart.
bool TRegistry::ValueExists(const std::string& name) { return GetDataType(name).has_value(); }

std::optional<RegValueType> TRegistry::GetDataType(const std::string& name) {
    impl_->lastError.clear();
    if (!impl_->openKey) return std::nullopt;
    try {
        std::optional<StoredValue> value;
        impl_->Connect(false)->Read([&](sqlite3* db) { value = FindValue(db, *impl_->openKey, name); });
        if (!value) return std::nullopt;
        return value->type;
    } catch (const HiveError& error) {
        impl_->Fail(error);
        return std::nullopt;
    }
}

std::string TRegistry::ReadString(const std::string& name) {
    impl_->lastError.clear();
    const auto value = impl_->ReadStored(name);
    // No open key and a missing value both read as the empty string, while a hive failure throws.
    if (!value) return "";
    if (value->type != RegValueType::String) throw ERegistryException("Invalid data type for '" + name + "'");
    return value->text;
}

uint32_t TRegistry::ReadInteger(const std::string& name) {
    impl_->lastError.clear();
    const auto value = impl_->ReadStored(name);
    if (!value) return 0;
    if (value->type != RegValueType::DWord) throw ERegistryException("Invalid data type for '" + name + "'");
    return value->number;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    impl_->lastError.clear();
    impl_->WriteValue(name, [&](sqlite3* db, int64_t key) { PutStringValue(db, key, name, value); });
}

void TRegistry::WriteStrings(const std::vector<std::pair<std::string, std::string>>& values) {
    impl_->lastError.clear();
    // An empty list writes nothing and never fails, even when no key is open.
    if (values.empty()) return;
    // The first name labels the failure message, and every put shares WriteValue's single key
    // check and write.
    impl_->WriteValue(values.front().first, [&](sqlite3* db, int64_t key) {
        for (const auto& [name, value] : values) PutStringValue(db, key, name, value);
    });
}

void TRegistry::WriteInteger(const std::string& name, uint32_t value) {
    impl_->lastError.clear();
    impl_->WriteValue(name, [&](sqlite3* db, int64_t key) { PutDWordValue(db, key, name, value); });
}

bool TRegistry::DeleteValue(const std::string& name) {
    impl_->lastError.clear();
    // False covers no open key, a missing value and a hive failure; only a hive failure sets
    // LastError.
    if (!impl_->openKey) return false;
    bool deleted = false;
    try {
        impl_->Connect(false)->Write([&](sqlite3* db) { deleted = RemoveValue(db, *impl_->openKey, name); });
    } catch (const HiveError& error) {
        impl_->Fail(error);
        return false;
    }
    return deleted;
}
