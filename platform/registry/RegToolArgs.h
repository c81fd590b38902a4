#pragma once
// Command line of quorvex-reg.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Registry.h"

enum class RegCommand { Query, Add, Delete, Export };

struct RegToolRequest {
    RegCommand command = RegCommand::Query;
    std::string keyPath;                   // below HKEY_LOCAL_MACHINE, "" for the root itself
    std::optional<std::string> valueName;  // /v NAME, or "" for /ve
    RegValueType type = RegValueType::String;
    std::string text;     // REG_SZ data
    uint32_t number = 0;  // REG_DWORD data
};

class RegUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises RegUsageError with a one-line reason for anything it cannot take.
RegToolRequest ParseRegToolArgs(const std::vector<std::string>& args);

// "HKLM\X", "HKEY_LOCAL_MACHINE\X" and "X" all name X below the root; other
// roots (HKCU, HKEY_USERS, ...) give nothing.
std::optional<std::string> KeyBelowRoot(const std::string& key);

// Decimal, or hexadecimal after "0x"; nothing else, and at most 0xFFFFFFFF.
std::optional<uint32_t> ParseDWord(const std::string& text);

extern const char* const kRegToolUsageText;
