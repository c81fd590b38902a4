#pragma once
// Any bytes as a reception report, the way the worker reads one: shared by
// the fuzz target and the test that replays the corpus it found.

#include <cstddef>
#include <cstdint>

namespace fuzzentry {

// Bytes up to a NUL within the first 256 name the report (a listing gives
// any name); the rest is what a reader got from the file, cut where the
// worker's reader stops. Parses them and checks what the worker relies on:
// every name kept is a plain name of the source folder, named once, not the
// report itself, trimmed, at most one line piece long, and no more of them than the
// limit; a report with a fault is never complete, and one that does not end
// within the limit has a fault; the report's base is a prefix up to a ".".
// Returns what broke, or nullptr when nothing did.
const char* ParseReport(const uint8_t* data, size_t size);

}  // namespace fuzzentry
