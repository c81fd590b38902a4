// Any bytes as a TIFF file: the loader either refuses them or returns a
// page whose buffer matches its size, and the page survives the rest of
// the print path (normalise, place, render).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tiff_load_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* broken = fuzzentry::LoadAndPrintTiff(data, size)) {
        std::fprintf(stderr, "fuzz_tiff_load: %s\n", broken);
        std::abort();
    }
    return 0;
}
