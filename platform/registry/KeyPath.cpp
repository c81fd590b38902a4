/*
 * Splits backslash-separated key paths into checked lists of names and joins them back. A split
 * followed by a join normalizes a path, dropping leading, trailing and doubled separators.
 */
#include "KeyPath.h"

std::optional<std::vector<std::string>> SplitKeyPath(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            if (end - start > kMaxKeyNameLength) return std::nullopt;
            names.emplace_back(path.substr(start, end - start));
            // Checked after the push, so exactly kMaxKeyDepth names pass.
            if (names.size() > kMaxKeyDepth) return std::nullopt;
        }
        start = end + 1;
    }
    return names;
}

std::string JoinKeyPath(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) {
        if (!path.empty()) path += '\\';
        path += name;
    }
    return path;
}
