#pragma once
// The chain of a TIFF file's page directories, walked once: where each page
// starts, read from the directories' counts and links alone. libtiff's own
// count walks the whole chain for every page asked for and knows no bound.

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace imaging {

struct PageChain {
    enum class Verdict { Complete, TooManyPages, Loops, Damaged };
    Verdict verdict = Verdict::Damaged;
    std::vector<uint64_t> offsets;  // each page's directory, first page first
};

// Walks from the first directory of an open file, through the file's own
// read and seek procedures, up to maxPages + 1 directories.
PageChain WalkPageChain(TIFF* tif, int maxPages);

}  // namespace imaging
