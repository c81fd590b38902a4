#include "Clog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "DateTime.h"
#include "Paths.h"

namespace {

std::string Stamp() {
    // Date and time are two readings of the clock, the date first.
    const TDateTime date = Now();
    const TDateTime time = Now();
    return DateToStr(date) + " " + TimeToStr(time);
}

void AppendByteEscape(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
}

// Length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;  // no UTF-16 surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    }
    return length;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t DecodeUtf8(std::string_view text, size_t at, size_t length) {
    static const unsigned char kLeadMask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    char32_t point = static_cast<unsigned char>(text[at]) & kLeadMask[length];
    for (size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3f);
    return point;
}

// Line and paragraph separators and format characters (Unicode general
// categories Zl, Zp and Cf, as of Unicode 15.1). Editors and browsers start a
// new line at a separator; format characters are invisible, yet the
// bidirectional ones reorder how the rest of a line reads (a name can show as
// "fax.tif" while it ends in ".exe") and others hide inside a name.
bool IsLineOrFormatCharacter(char32_t point) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},     {0x6dd, 0x6dd},     {0x70f, 0x70f},
        {0x890, 0x891},     {0x8e2, 0x8e2},     {0x180e, 0x180e},   {0x200b, 0x200f},   {0x2028, 0x202e},
        {0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
        {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
        {0xe0020, 0xe007f},
    };
    for (const Range& range : kRanges) {
        if (point < range.first) return false;
        if (point <= range.last) return true;
    }
    return false;
}

void AppendCodePointEscape(std::string& out, char32_t point) {
    static const char kHex[] = "0123456789abcdef";
    const bool wide = point > 0xffff;
    out += wide ? "\\U" : "\\u";
    for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) out += kHex[(point >> shift) & 0x0f];
}

std::string FolderOf(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return folder.empty() ? std::string(".") : folder;
}

// The open log may be written: see RefusedLogFileReason.
std::string RefusedOpenLog(const struct stat& state, const std::string& path) {
    if (S_ISLNK(state.st_mode)) return "it is a symbolic link";
    if (!S_ISREG(state.st_mode)) return "it is not a regular file";
    if (state.st_nlink > 1) return "it has more than one name (hard link)";
    if (state.st_uid == ::geteuid()) return "";
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) == 0 && folder.st_uid == state.st_uid) return "";
    return "it belongs to user " + std::to_string(state.st_uid) + ", neither the writer's user nor the folder's owner";
}

}  // namespace

std::string EscapeLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += text[i++];
            continue;
        }
        if (byte < 0x80) {
            if (byte == '\n') out += "\\n";
            else if (byte == '\r') out += "\\r";
            else if (byte == '\t') out += "\\t";
            else AppendByteEscape(out, byte);
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            // Not part of valid UTF-8 (a Latin-1 letter, an overlong form, a
            // surrogate, a sequence cut short): its byte as an escape, so the
            // log stays UTF-8 and shows the bytes on disk.
            AppendByteEscape(out, byte);
            ++i;
            continue;
        }
        const bool c1Control = byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        const char32_t point = DecodeUtf8(text, i, length);
        if (IsLineOrFormatCharacter(point)) {
            AppendCodePointEscape(out, point);
            i += length;
            continue;
        }
        for (size_t k = 0; k < length; ++k) {
            if (c1Control) AppendByteEscape(out, static_cast<unsigned char>(text[i + k]));
            else out += text[i + k];
        }
        i += length;
    }
    return out;
}

std::string RefusedLogFileReason(const std::string& path) {
    struct stat state {};
    if (path.empty() || ::lstat(path.c_str(), &state) != 0) return "";
    return RefusedOpenLog(state, path);
}

void TCLog::Append(const std::string& line) const {
    if (!FEnabled || FFileName.empty()) return;
    // Non-blocking, so a FIFO without a reader cannot hold the writer up.
    const int fd =
        ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0640);
    if (fd < 0) return;  // a log that cannot be opened loses the line, nothing more
    struct stat state {};
    if (::fstat(fd, &state) == 0 && RefusedOpenLog(state, FFileName).empty()) {
        // One write of the whole line, so lines of concurrent writers never
        // interleave. A failed write loses the line, as a missing folder does.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    }
    ::close(fd);
}

void TCLog::WriteLine(const std::string& text) const {
    if (!FEnabled) return;
    Append(Stamp() + " " + EscapeLogText(text) + "\n");
}

void TCLog::WriteLabeledLine(const std::string& label, const std::string& text) const {
    if (!FEnabled) return;
    Append(Stamp() + " " + EscapeLogText(label) + " " + EscapeLogText(text) + "\n");
}

void TCLog::WriteLineWithTab(const std::string& before, const std::string& after) const {
    if (!FEnabled) return;
    Append(Stamp() + " " + EscapeLogText(before) + "\t" + EscapeLogText(after) + "\n");
}

void TCLog::WriteRawLine(const std::string& text) const { Append(EscapeLogText(text) + "\n"); }

void TCLog::WriteRawLabeledLine(const std::string& label, const std::string& text) const {
    Append(EscapeLogText(label) + EscapeLogText(text) + "\n");
}
