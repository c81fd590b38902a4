#pragma once
// Appends lines to one log file. Every call opens the file, writes one line
// and closes it again, so no log file is held open between calls and a file
// removed or rotated meanwhile is simply created anew.
//
// The writer holds no lock: a writer shared between threads needs its owner's.

#include <string>

class TCLog {
public:
    TCLog() = default;

    std::string FFileName;
    bool FEnabled = false;

    // Stamped lines: local short date, blank, long time, blank, then the text
    // (or label, blank, text).
    void WriteLine(const std::string& text) const;
    void WriteLabeledLine(const std::string& label, const std::string& text) const;
    // Raw lines carry no stamp; the label is followed by the text directly.
    void WriteRawLine(const std::string& text) const;
    void WriteRawLabeledLine(const std::string& label, const std::string& text) const;

private:
    void Append(const std::string& line) const;
};
