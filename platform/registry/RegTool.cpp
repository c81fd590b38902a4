/*
 * Runs one quorvex-reg command. RunRegTool parses the arguments, builds a TRegistry on the
 * environment's hive and dispatches to Query, Add, Delete or Export, each of which returns an exit
 * code. Messages go to err with a "quorvex-reg:" prefix. KeyMissing and ValueMissing print the
 * hive's LastError when there is one and otherwise name the missing key or value, while Failed
 * prints a caught ERegistryException. Failures after parsing exit with kRegToolNotFound.
 */
#include "RegTool.h"

#include "RegExport.h"
#include "RegToolArgs.h"
#include "Registry.h"
#include "Strings.h"

namespace {

const char* TypeName(RegValueType type) {
    switch (type) {
        case RegValueType::String: return "REG_SZ";
        case RegValueType::DWord: return "REG_DWORD";
        case RegValueType::Other: break;
    }
    return "REG_UNKNOWN";
}

std::string ShownValue(const RegValueInfo& value) {
    // The decimal text is shown as unpadded lowercase hex, e.g. "42" as 0x2a.
    if (value.type == RegValueType::DWord) return "0x" + LowerCase(IntToHex(std::stoul(value.text), 1));
    return value.text;
}

void PrintValue(const RegValueInfo& value, std::ostream& out) {
    out << "    " << (value.name.empty() ? "(Default)" : value.name) << "    " << TypeName(value.type) << "    "
        << ShownValue(value) << '\n';
}

// A missing key, or the hive's own failure when there was one.
int KeyMissing(const TRegistry& reg, const std::string& path, std::ostream& err) {
    if (!reg.LastError().empty()) {
        err << "quorvex-reg: " << reg.LastError() << '\n';
    } else {
        err << "quorvex-reg: key '" << FullKeyName(path) << "' not found\n";
    }
    return kRegToolNotFound;
}

int ValueMissing(const TRegistry& reg, const std::string& path, const std::string& name, std::ostream& err) {
    // A hive failure takes precedence over a missing value and is reported the way KeyMissing
    // reports it.
    if (!reg.LastError().empty()) return KeyMissing(reg, path, err);
    err << "quorvex-reg: value '" << (name.empty() ? "(Default)" : name) << "' not found in '" << FullKeyName(path)
        << "'\n";
    return kRegToolNotFound;
}

int Failed(const ERegistryException& error, const TRegistry& reg, std::ostream& err) {
    err << "quorvex-reg: " << error.what();
    // The hive's reason is appended only when it adds something to the exception text.
    if (!reg.LastError().empty() && reg.LastError() != error.what()) err << " (" << reg.LastError() << ')';
    err << '\n';
    return kRegToolNotFound;
}

int Query(TRegistry& reg, const RegToolRequest& request, std::ostream& out, std::ostream& err) {
    if (!reg.OpenKey(request.keyPath, false)) return KeyMissing(reg, request.keyPath, err);
    const std::vector<RegValueInfo> values = reg.GetValues();
    const std::vector<std::string> subkeys = reg.GetKeyNames();
    if (!reg.LastError().empty()) return KeyMissing(reg, request.keyPath, err);

    const std::string full = FullKeyName(request.keyPath);
    if (request.valueName) {
        for (const RegValueInfo& value : values) {
            // Names match without regard to case because both sides are lowercased; /ve's empty
            // name matches the unnamed value.
            if (LowerCase(value.name) == LowerCase(*request.valueName)) {
                out << full << '\n';
                PrintValue(value, out);
                return kRegToolOk;
            }
        }
        return ValueMissing(reg, request.keyPath, *request.valueName, err);
    }
    out << full << '\n';
    for (const RegValueInfo& value : values) PrintValue(value, out);
    // The blank line between values and subkeys appears only when there are subkeys.
    if (!subkeys.empty()) out << '\n';
    for (const std::string& name : subkeys) out << full << '\\' << name << '\n';
    return kRegToolOk;
}

int Add(TRegistry& reg, const RegToolRequest& request, std::ostream& err) {
    // add always opens with create, so missing keys along the path are made; without /v or /ve,
    // that is all it does.
    if (!reg.OpenKey(request.keyPath, true)) return KeyMissing(reg, request.keyPath, err);
    if (!request.valueName) return kRegToolOk;
    try {
        if (request.type == RegValueType::DWord) {
            reg.WriteInteger(*request.valueName, request.number);
        } else {
            reg.WriteString(*request.valueName, request.text);
        }
    } catch (const ERegistryException& error) {
        return Failed(error, reg, err);
    }
    return kRegToolOk;
}

int Delete(TRegistry& reg, const RegToolRequest& request, std::ostream& err) {
    if (request.valueName) {
        if (!reg.OpenKey(request.keyPath, false)) return KeyMissing(reg, request.keyPath, err);
        // False covers both a missing value and a hive failure; ValueMissing tells them apart by
        // LastError.
        if (!reg.DeleteValue(*request.valueName)) return ValueMissing(reg, request.keyPath, *request.valueName, err);
        return kRegToolOk;
    }
    try {
        // False means the key is missing or the hive file does not exist; a hive failure throws.
        // The root is already refused during parsing.
        if (!reg.DeleteKey(request.keyPath)) return KeyMissing(reg, request.keyPath, err);
    } catch (const ERegistryException& error) {
        return Failed(error, reg, err);
    }
    return kRegToolOk;
}

int Export(TRegistry& reg, const RegToolRequest& request, std::ostream& out, std::ostream& err) {
    // A missing key and a failed read both give false here, and any output already written stays.
    if (!ExportKey(reg, request.keyPath, out)) return KeyMissing(reg, request.keyPath, err);
    return kRegToolOk;
}

}  // namespace

int RunRegTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    RegToolRequest request;
    try {
        request = ParseRegToolArgs(args);
    } catch (const RegUsageError& error) {
        // The reason is followed by the full usage text.
        err << "quorvex-reg: " << error.what() << '\n' << kRegToolUsageText;
        return kRegToolBadArguments;
    }
    // The registry is built only after parsing succeeds, and it uses the hive named by the
    // environment.
    TRegistry reg;
    switch (request.command) {
        case RegCommand::Query: return Query(reg, request, out, err);
        case RegCommand::Add: return Add(reg, request, err);
        case RegCommand::Delete: return Delete(reg, request, err);
        case RegCommand::Export: return Export(reg, request, out, err);
    }
    // Reached only if command holds a value outside the enumerators.
    return kRegToolBadArguments;
}
