#pragma once
// Key paths below HKEY_LOCAL_MACHINE as lists of key names.

#include <optional>
#include <string>
#include <vector>

// The registry's own limits: longer names or deeper trees are refused rather
// than stored, so that every key stays reachable by other tools.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;

// Splits a "\"-separated path. Empty components (a leading or trailing "\",
// or "\\") are dropped, so "\SOFTWARE\X\" names the same key as "SOFTWARE\X";
// the empty path names HKEY_LOCAL_MACHINE itself. Returns nothing for a path
// with a name longer than kMaxKeyNameLength or deeper than kMaxKeyDepth.
std::optional<std::vector<std::string>> SplitKeyPath(const std::string& path);

std::string JoinKeyPath(const std::vector<std::string>& names);
