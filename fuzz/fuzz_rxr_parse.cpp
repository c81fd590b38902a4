// Any bytes as a reception report: the parser keeps only names the worker
// may use and within the reader's limits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "rxr_parse_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* broken = fuzzentry::ParseReport(data, size)) {
        std::fprintf(stderr, "fuzz_rxr_parse: %s\n", broken);
        std::abort();
    }
    return 0;
}
