#pragma once
// Any bytes as a TIFF file, the way the print path takes them: shared by the
// fuzz target and the test that replays the corpus it found.

#include <cstddef>
#include <cstdint>

namespace fuzzentry {

// Loads every page in turn with the service's own bounds, up to the first
// refused one, and sends each loaded page through the rest of the print path
// as the print worker does (normalise, place, render). A refused page must
// leave no bitmap, a loaded one a buffer that matches its size and a
// resolution, and no page may have libtiff decode more bytes than the bound
// its own pixels set. Returns what broke, or nullptr when nothing did. Whatever
// raises is a fault too: the worker takes only refusals from the loader.
const char* LoadAndPrintTiff(const uint8_t* data, size_t size);

}  // namespace fuzzentry
