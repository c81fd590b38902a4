#pragma once
// The quoting of both programs for text values placed between single quotes
// in a statement: every apostrophe doubled, nothing else changed.

#include <string>

inline std::string SqlQuote(const std::string& value) {
    std::string out;
    out.reserve(value.size() + 2);
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}
