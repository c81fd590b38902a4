#pragma once
// Text helpers with the semantics the programs rely on: single-byte texts,
// ASCII case mapping, strict decimal conversion.

#include <cstdint>
#include <string>
#include <string_view>

// Removes blanks and control characters (every byte <= 0x20) at both ends.
std::string Trim(std::string_view text);

// Decimal with an optional sign and nothing else; out of range or any other
// text gives the default.
int32_t StrToIntDef(std::string_view text, int32_t fallback);
int64_t StrToInt64Def(std::string_view text, int64_t fallback);

std::string IntToStr(int64_t value);
// Upper-case hexadecimal, padded with zeros to at least `digits` characters.
std::string IntToHex(uint64_t value, int digits);

std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// Replaces every occurrence, case-sensitively.
std::string StringReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// 1-based position of `needle` in `haystack`, 0 when absent.
size_t Pos(std::string_view needle, std::string_view haystack);
