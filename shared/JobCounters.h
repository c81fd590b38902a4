#pragma once
// The seven counters of a job's runs, declared once: the worker counts one
// run in them, the service sums them per job for the daily report and per
// job and day in table JobStats, and the control panel sums the table's rows
// over a range of days.
//
// "Files" are the entries of the source folder a run takes up (the file
// filter decides for a move job; sockets and devices left in place are not
// counted). A print job splits them into TIFF files and the others.

#include <array>
#include <cstdint>

struct JobCounters {
    int64_t totalFiles = 0;    // files found in the source folder (ITOTALFILES)
    int64_t tiffTotal = 0;     // of them TIFF files, a print job only (ITIFFTOTAL)
    int64_t tiffPrinted = 0;   // TIFF files printed to their last page (ITIFFPRINTED)
    int64_t pagesPrinted = 0;  // pages handed to the spooler (IPAGESPRINTED)
    int64_t tiffMoved = 0;     // TIFF files moved out of the source folder (ITIFFMOVED)
    int64_t otherTotal = 0;    // files that are no TIFF file (IOTHERTOTAL)
    int64_t otherMoved = 0;    // of them moved out of the source folder (IOTHERMOVED)

    JobCounters& operator+=(const JobCounters& more);
    bool operator==(const JobCounters&) const = default;
};

// A counter's column in table JobStats.
struct JobCounterColumn {
    const char* name;
    int64_t JobCounters::*field;
};

// The columns in the table's order (the order of the fields above).
inline constexpr std::array<JobCounterColumn, 7> kJobCounterColumns{{
    {"ITOTALFILES", &JobCounters::totalFiles},
    {"ITIFFTOTAL", &JobCounters::tiffTotal},
    {"ITIFFPRINTED", &JobCounters::tiffPrinted},
    {"IPAGESPRINTED", &JobCounters::pagesPrinted},
    {"ITIFFMOVED", &JobCounters::tiffMoved},
    {"IOTHERTOTAL", &JobCounters::otherTotal},
    {"IOTHERMOVED", &JobCounters::otherMoved},
}};

inline JobCounters& JobCounters::operator+=(const JobCounters& more) {
    for (const JobCounterColumn& column : kJobCounterColumns) this->*column.field += more.*column.field;
    return *this;
}
