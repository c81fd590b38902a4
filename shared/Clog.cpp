#include "Clog.h"

#include <cstdio>

#include "DateTime.h"

namespace {

std::string Stamp() {
    // Date and time are two readings of the clock, the date first.
    const TDateTime date = Now();
    const TDateTime time = Now();
    return DateToStr(date) + " " + TimeToStr(time);
}

}  // namespace

void TCLog::Append(const std::string& line) const {
    if (!FEnabled || FFileName.empty()) return;
    FILE* file = std::fopen(FFileName.c_str(), "a+");
    if (file == nullptr) return;  // a log that cannot be opened loses the line, nothing more
    // One write of the whole line, so lines of concurrent writers never interleave.
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void TCLog::WriteLine(const std::string& text) const {
    if (!FEnabled) return;
    Append(Stamp() + " " + text + "\n");
}

void TCLog::WriteLabeledLine(const std::string& label, const std::string& text) const {
    if (!FEnabled) return;
    Append(Stamp() + " " + label + " " + text + "\n");
}

void TCLog::WriteRawLine(const std::string& text) const { Append(text + "\n"); }

void TCLog::WriteRawLabeledLine(const std::string& label, const std::string& text) const {
    Append(label + text + "\n");
}
