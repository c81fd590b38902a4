/*
 * Helpers for the job dialogs' stored texts: number parsing, date and time texts, the padded
 * interval field, path pieces and folder comparison. Each function stands alone, except that time
 * reading builds on StrToIntDef and WithLogExtension on ExtractFileExt.
 */
#include "models/JobSettingsText.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace jobtext {

int StrToIntDef(const std::string& text, int fallback) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    if (start < text.size() && text[start] == '+') ++start;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last) return fallback;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return fallback;
    return value;
}

std::string ChangeDateText(const QDateTime& moment) { return moment.toString("dd.MM.yyyy HH:mm").toStdString(); }

namespace {

QTime TimeOfParts(const std::string& text) {
    // Fixed positions: in "08:30:15" the hour is the text at 0 and 1, the minute at 3 and 4, and
    // the second at 6 and 7; the separators are never checked.
    const int hour = StrToIntDef(text.substr(0, 2), 1);
    const int minute = StrToIntDef(text.substr(3, 2), 0);
    const int second = StrToIntDef(text.substr(6, 2), 0);
    return QTime(hour, minute, second);  // invalid when out of range
}

}  // namespace

QTime ReadTimeText(const std::string& text, const std::string& fallback) {
    // For example, "25:00:00" is 8 long but hour 25 is invalid, so the fallback is parsed instead;
    // "8:30" is too short and goes to the fallback directly.
    const QTime time = TimeOfParts(text.size() == 8 ? text : fallback);
    return time.isValid() ? time : TimeOfParts(fallback);
}

std::string TimeText(const QTime& time) { return time.toString("HH:mm:ss").toStdString(); }

std::string IntervalMaskText(const std::string& typed) {
    std::string text = typed.substr(0, 2);
    // Cut to two characters, then padded with blanks: "123" becomes "12", "5" becomes "5 " and ""
    // becomes "  ".
    text.resize(2, ' ');
    return text;
}

std::string ExtractFileExt(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name, so "/a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

std::string ExtractFileDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // A path directly under the root keeps "/" as its folder.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string WithLogExtension(const std::string& path) {
    // "/tmp/x" becomes "/tmp/x.log", while "/tmp/x.txt" stays as it is.
    if (path.empty() || !ExtractFileExt(path).empty()) return path;
    return path + ".log";
}

bool SameFolder(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return false;
    const auto plain = [](const std::string& text) {
        std::filesystem::path path = std::filesystem::path(text).lexically_normal();
        // A normalised "a/b/" ends in an empty file name, so its parent "a/b" is used. "/" has no
        // relative part and stays as it is.
        if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
        return path;
    };
    if (plain(first) == plain(second)) return true;
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so a folder that doesn't exist
    // gives false here.
    return std::filesystem::equivalent(first, second, error) && !error;
}

}  // namespace jobtext
