#pragma once
// Appends lines to one log file. Every call opens the file, writes one line
// and closes it again, so no log file is held open between calls and a file
// removed or rotated meanwhile is simply created anew.
//
// Log folders are often writable by other users, so a line is written only
// into a regular file with one name, owned by the writer's user or by the
// owner of its folder; a link, a FIFO or device, a hard-linked file or
// another user's file in its place loses the line. A new log gets mode 0640
// under the service's umask. Control characters and malformed text in labels
// and texts (file and job names come from other users) are written as
// escapes, so every line stays one line and carries no terminal commands.
//
// The writer holds no lock: a writer shared between threads needs its owner's.

#include <string>
#include <string_view>

class TCLog {
public:
    TCLog() = default;

    std::string FFileName;
    bool FEnabled = false;

    // Stamped lines: local short date, blank, long time, blank, then the text
    // (or label, blank, text).
    void WriteLine(const std::string& text) const;
    void WriteLabeledLine(const std::string& label, const std::string& text) const;
    // A stamped line of two texts with a tab between them.
    void WriteLineWithTab(const std::string& before, const std::string& after) const;
    // Raw lines carry no stamp; the label is followed by the text directly.
    void WriteRawLine(const std::string& text) const;
    void WriteRawLabeledLine(const std::string& label, const std::string& text) const;

private:
    void Append(const std::string& line) const;
};

// The text with every control character shown as an escape ("\n", "\r",
// "\t", "\x1b", "\x7f"), C1 controls as the escapes of their bytes, and
// every byte that is not part of valid UTF-8 as "\xNN": the result is
// always valid UTF-8.
// Line and paragraph separators and format characters (Unicode categories
// Zl, Zp and Cf: U+2028, U+2029, the bidirectional controls, U+200B, U+FEFF,
// U+00AD ...) are written as "\u" and four lower-case hex digits ("\u202e"),
// or "\U" and eight above U+FFFF ("\U000e0001").
// Printable UTF-8 text is unchanged.
std::string EscapeLogText(std::string_view text);

// Why an existing entry may not be used as a log file ("" when it may, or
// when nothing is there yet): a link, not a regular file, more than one
// name, or another owner than the caller's user and the folder's owner.
std::string RefusedLogFileReason(const std::string& path);
