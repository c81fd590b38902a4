// Any bytes as a page's G4 data: the loader must take or refuse the page
// exactly as libtiff's decoder does under the loader's rules, with the same
// pixels, whether our strict decoder or libtiff's decided. The first four
// bytes choose the page's width, height, fill order and photometric
// interpretation; the rest is the strip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TiffReader.h"
#include "g4_reference.h"

using namespace g4reference;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    Layout layout;
    layout.width = 1 + ((uint32_t{data[0]} << 8 | data[1]) % 2048);
    layout.height = 1 + data[2] % 64;
    layout.fillOrder = (data[3] & 1) != 0 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;
    layout.photometric = (data[3] & 2) != 0 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    const std::vector<uint8_t> file = FileAround(std::vector<uint8_t>(data + 4, data + size), layout);
    const Verdict libtiff = LibtiffVerdict(file);
    const TiffPage loaded = LoadTiffPage(file.data(), file.size(), 0);
    if (loaded.ok != libtiff.sound) std::abort();
    if (loaded.ok && !SamePixels(loaded.bitmap, libtiff, layout)) std::abort();
    return 0;
}
