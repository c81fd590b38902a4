/*
 * Writes a registry subtree as text. ExportKey checks that the key exists and writes the header,
 * then ExportTree writes each key's block and recurses depth-first into its subkeys, so parents
 * come before children. FullKeyName also names keys in the command-line tool's messages.
 */
#include "RegExport.h"

#include <vector>

#include "KeyPath.h"
#include "Strings.h"

std::string QuoteRegText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            // Control bytes become a backslash, an x and two hex digits, e.g. a tab (0x09) becomes
            // \x09, so no entry can span lines.
            quoted += "\\x" + IntToHex(byte, 2);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string FullKeyName(const std::string& path) {
    return path.empty() ? "HKEY_LOCAL_MACHINE" : "HKEY_LOCAL_MACHINE\\" + path;
}

namespace {

void WriteValueLine(const RegValueInfo& value, std::ostream& out) {
    out << (value.name.empty() ? std::string("@") : QuoteRegText(value.name)) << '=';
    switch (value.type) {
        case RegValueType::String: out << QuoteRegText(value.text); break;
        // value.text holds the number in decimal; it is parsed back and written as eight hex
        // digits, e.g. "42" gives dword:0000002a.
        case RegValueType::DWord: out << "dword:" << LowerCase(IntToHex(std::stoul(value.text), 8)); break;
        case RegValueType::Other: out << "unknown"; break;
    }
    out << '\n';
}

bool ExportTree(TRegistry& reg, const std::string& path, std::ostream& out) {
    if (!reg.OpenKey(path, false)) return false;
    const std::vector<RegValueInfo> values = reg.GetValues();
    const std::vector<std::string> subkeys = reg.GetKeyNames();
    if (!reg.LastError().empty()) return false;
    out << '[' << FullKeyName(path) << "]\n";
    for (const RegValueInfo& value : values) WriteValueLine(value, out);
    out << '\n';
    for (const std::string& name : subkeys) {
        // The root has the empty path, so its children get no leading separator.
        const std::string child = path.empty() ? name : path + "\\" + name;
        // Deleted meanwhile by another process: nothing left to export.
        if (!ExportTree(reg, child, out) && !reg.LastError().empty()) return false;
    }
    return true;
}

}  // namespace

bool ExportKey(TRegistry& reg, const std::string& path, std::ostream& out) {
    // Checked first so that a missing key returns false before any header is written.
    if (!reg.KeyExists(path)) return false;
    out << "Quorvex Registry Export 1\n\n";
    return ExportTree(reg, path, out);
}
