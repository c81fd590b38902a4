/*
 * Turns the quorvex-reg command line into a RegToolRequest. The first word picks the command and
 * the second is the key: KeyBelowRoot strips an HKLM root from it, and SplitKeyPath checks and
 * normalizes it. The remaining words are options, matched without regard to case, each accepted
 * only by the commands that use it, and refused when repeated. Type and data are checked only
 * after all options are seen. Each refusal is a RegUsageError carrying a one-line reason.
 */
#include "RegToolArgs.h"

#include <cctype>
#include <charconv>

#include "KeyPath.h"
#include "Strings.h"

const char* const kRegToolUsageText =
    "usage:\n"
    "  quorvex-reg query  KEY [/v NAME | /ve]\n"
    "  quorvex-reg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]\n"
    "  quorvex-reg delete KEY [/v NAME | /ve] [/f]\n"
    "  quorvex-reg export KEY\n"
    "KEY is a path below HKEY_LOCAL_MACHINE, with or without a leading \"HKLM\\\"\n"
    "or \"HKEY_LOCAL_MACHINE\\\". REG_DWORD data is decimal or 0x hexadecimal.\n"
    "The hive file is $QUORVEX_REGISTRY (default /var/lib/quorvex/registry.db).\n"
    "Exit codes: 0 done, 1 key or value missing or registry error, 2 bad arguments.\n";

namespace {

bool IsOption(const std::string& arg, const char* option) { return UpperCase(arg) == option; }

RegCommand ParseCommand(const std::string& word) {
    const std::string upper = UpperCase(word);
    if (upper == "QUERY") return RegCommand::Query;
    if (upper == "ADD") return RegCommand::Add;
    if (upper == "DELETE") return RegCommand::Delete;
    if (upper == "EXPORT") return RegCommand::Export;
    throw RegUsageError("unknown command '" + word + "'");
}

// index is advanced past the consumed argument so the caller's loop skips it; an option that ends
// args is refused.
const std::string& OptionArgument(const std::vector<std::string>& args, size_t& index) {
    if (index + 1 >= args.size()) throw RegUsageError("option " + args[index] + " needs an argument");
    return args[++index];
}

}  // namespace

std::optional<std::string> KeyBelowRoot(const std::string& key) {
    const size_t separator = key.find('\\');
    // With no separator, substr(0, npos) takes the whole key, so "HKLM" alone names the root and
    // rest stays empty.
    const std::string first = UpperCase(key.substr(0, separator));
    const std::string rest = separator == std::string::npos ? std::string() : key.substr(separator + 1);
    if (first == "HKLM" || first == "HKEY_LOCAL_MACHINE") return rest;
    // Other roots are refused. A first name that is none of these is taken as already below
    // HKEY_LOCAL_MACHINE, so "SOFTWARE\X" is returned as given.
    if (first.rfind("HKEY_", 0) == 0 || first == "HKCU" || first == "HKCR" || first == "HKU" || first == "HKCC") {
        return std::nullopt;
    }
    return key;
}

std::optional<uint32_t> ParseDWord(const std::string& text) {
    int base = 10;
    std::string_view digits(text);
    // The prefix counts only when digits follow it, so "0x" alone stays decimal and then fails on
    // the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Overflow and leftover characters both fail, e.g. "4294967296" or "12abc"; "0xFFFFFFFF" is
    // the largest value accepted.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

RegToolRequest ParseRegToolArgs(const std::vector<std::string>& args) {
    if (args.empty()) throw RegUsageError("no command given");
    RegToolRequest request;
    request.command = ParseCommand(args[0]);
    if (args.size() < 2) throw RegUsageError("no key given");

    const auto below = KeyBelowRoot(args[1]);
    if (!below) throw RegUsageError("only keys of HKEY_LOCAL_MACHINE are kept: '" + args[1] + "'");
    const auto names = SplitKeyPath(*below);
    if (!names) throw RegUsageError("invalid key '" + args[1] + "'");
    // Stored in normalized form, so "HKLM\SOFTWARE\" becomes "SOFTWARE".
    request.keyPath = JoinKeyPath(*names);

    std::optional<std::string> typeName;
    std::optional<std::string> data;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Export accepts no /v or /ve, so for Export these options fall through to the
        // unexpected-argument error.
        const bool takesValue = request.command != RegCommand::Export;
        if (takesValue && (IsOption(arg, "/V") || IsOption(arg, "/VE"))) {
            if (request.valueName) throw RegUsageError("more than one value named");
            request.valueName = IsOption(arg, "/VE") ? std::string() : OptionArgument(args, i);
        } else if (request.command == RegCommand::Add && IsOption(arg, "/T")) {
            if (typeName) throw RegUsageError("/t given twice");
            // Upper-cased so that /t reg_dword matches.
            typeName = UpperCase(OptionArgument(args, i));
        } else if (request.command == RegCommand::Add && IsOption(arg, "/D")) {
            if (data) throw RegUsageError("/d given twice");
            data = OptionArgument(args, i);
        } else if ((request.command == RegCommand::Add || request.command == RegCommand::Delete) &&
                   IsOption(arg, "/F")) {
            // Nothing is ever asked, so forcing changes nothing.
        } else {
            throw RegUsageError("unexpected argument '" + arg + "'");
        }
    }

    // Only add accepts /t and /d, so this check matters only for add.
    if ((typeName || data) && !request.valueName) throw RegUsageError("/t and /d need /v NAME or /ve");
    // names is empty for the root in every spelling, e.g. "HKLM" or "HKLM\"; deleting a value of
    // the root is still allowed.
    if (request.command == RegCommand::Delete && !request.valueName && names->empty()) {
        throw RegUsageError("HKEY_LOCAL_MACHINE itself cannot be deleted");
    }
    if (typeName && *typeName == "REG_DWORD") {
        request.type = RegValueType::DWord;
        // A REG_DWORD without /d stores 0.
        const auto number = ParseDWord(data.value_or("0"));
        if (!number)
            throw RegUsageError("REG_DWORD data must be a number from 0 to 4294967295 (or 0x hex): '" +
                                data.value_or("") + "'");
        request.number = *number;
    } else if (typeName && *typeName != "REG_SZ") {
        throw RegUsageError("unsupported type '" + *typeName + "' (REG_SZ or REG_DWORD)");
    } else {
        // Without /t the type stays String, so both REG_SZ and a missing /t end here, and a
        // missing /d stores the empty string.
        request.text = data.value_or("");
    }
    return request;
}
