#pragma once
// Any bytes as a TIFF file, the way the print path takes them: shared by the
// fuzz target and the test that replays the corpus it found.

#include <cstddef>
#include <cstdint>

namespace fuzzentry {

// Loads the first and the last page and sends each loaded page through the
// rest of the print path (normalise, place, render). A refused page must
// leave no bitmap, a loaded one a buffer that matches its size and a
// resolution. Returns what broke, or nullptr when nothing did.
const char* LoadAndPrintTiff(const uint8_t* data, size_t size);

}  // namespace fuzzentry
