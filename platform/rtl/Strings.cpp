/*
 * ASCII-only text helpers: trimming, strict decimal parsing through std::from_chars, hex and case
 * conversion, replacement and a 1-based search.
 */
#include "Strings.h"

#include <charconv>
#include <cstdio>

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return std::string(text.substr(begin, end - begin));
}

namespace {

template <typename Int>
Int ParseDecimal(std::string_view text, Int fallback) {
    if (text.empty()) return fallback;
    size_t start = 0;
    // "+-5" is refused, because from_chars would otherwise read the '-' after the skipped '+'.
    if (text[0] == '+') {
        start = 1;  // from_chars takes '-' but not '+'
        if (text.size() < 2 || text[1] == '-') return fallback;
    }
    Int value{};
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last) return fallback;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // Trailing text such as "12 " and values outside the type's range both give the fallback.
    if (ec != std::errc() || ptr != last) return fallback;
    return value;
}

}  // namespace

int32_t StrToIntDef(std::string_view text, int32_t fallback) { return ParseDecimal<int32_t>(text, fallback); }

int64_t StrToInt64Def(std::string_view text, int64_t fallback) { return ParseDecimal<int64_t>(text, fallback); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(uint64_t value, int digits) {
    char buf[32];
    // The width is clamped to 0..16; 255 with 4 digits gives "00FF".
    std::snprintf(buf, sizeof buf, "%0*llX", digits < 0 ? 0 : (digits > 16 ? 16 : digits),
                  static_cast<unsigned long long>(value));
    return buf;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string StringReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        // The search resumes after the replaced text, so replacements are not scanned again: "aaa"
        // with "aa" to "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(text, pos);
    return out;
}

size_t Pos(std::string_view needle, std::string_view haystack) {
    // An empty needle gives 0, just as an absent one does.
    if (needle.empty()) return 0;
    const size_t hit = haystack.find(needle);
    return hit == std::string_view::npos ? 0 : hit + 1;
}
