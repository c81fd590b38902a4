#pragma once
// Text values placed between single quotes in a statement have every
// apostrophe doubled; nothing else is changed.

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
