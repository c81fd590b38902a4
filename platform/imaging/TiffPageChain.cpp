/*
 * Follows a TIFF's chain of directories from the current one. It reads only each directory's entry
 * count and next offset, through the handle's own seek and read callbacks, and does not load the
 * directories themselves. The offsets are collected in order. The verdict is Complete when the
 * chain ends at offset 0, TooManyPages when more than maxPages directories follow, Loops when an
 * offset repeats, and Damaged when a read fails or there is no directory.
 */
#include "TiffPageChain.h"

#include <unordered_set>

namespace imaging {
namespace {

class ChainReader {
public:
    explicit ChainReader(TIFF* tif)
        : read_(TIFFGetReadProc(tif)),
          seek_(TIFFGetSeekProc(tif)),
          handle_(TIFFClientdata(tif)),
          swapped_(TIFFIsByteSwapped(tif) != 0),
          big_(TIFFIsBigTIFF(tif) != 0) {}

    // The directory's entry count and the offset of the next one.
    bool ReadDirectory(uint64_t at, uint64_t& next) {
        uint64_t entries = 0;
        // Classic TIFF has a 2-byte count, 12-byte entries and a 4-byte next offset. BigTIFF uses
        // 8, 20 and 8 bytes. For example, a classic directory at 8 with 10 entries has its next
        // offset read at 8 + 2 + 120 = 130.
        if (!ReadAt(at, big_ ? 8 : 2, entries)) return false;
        const uint64_t entryBytes = big_ ? 20 : 12;
        const uint64_t countBytes = big_ ? 8 : 2;
        // This rejects entry counts whose offset arithmetic would overflow 64 bits.
        if (entries > (UINT64_MAX - at - countBytes) / entryBytes) return false;
        return ReadAt(at + countBytes + entries * entryBytes, big_ ? 8 : 4, next);
    }

private:
    // An unsigned value of `bytes` bytes in the file's byte order.
    bool ReadAt(uint64_t at, int bytes, uint64_t& value) {
        if (seek_(handle_, static_cast<toff_t>(at), SEEK_SET) != at) return false;
        uint8_t raw[8] = {};
        if (read_(handle_, raw, bytes) != bytes) return false;
        const uint16_t probe = 1;
        // This probes the host's byte order. The file is big-endian exactly when the host's order
        // and `swapped_` disagree.
        const bool hostBigEndian = *reinterpret_cast<const uint8_t*>(&probe) == 0;
        const bool fileBigEndian = hostBigEndian != swapped_;
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = fileBigEndian ? value << 8 | raw[i] : value | uint64_t{raw[i]} << (8 * i);
        }
        return true;
    }

    TIFFReadWriteProc read_;
    TIFFSeekProc seek_;
    thandle_t handle_;
    bool swapped_;
    bool big_;
};

}  // namespace

PageChain WalkPageChain(TIFF* tif, int maxPages) {
    PageChain chain;
    ChainReader reader(tif);
    std::unordered_set<uint64_t> seen;
    uint64_t at = TIFFCurrentDirOffset(tif);
    while (at != 0) {
        // The limit is tested before adding, so at most maxPages offsets are kept.
        if (static_cast<int>(chain.offsets.size()) >= maxPages) {
            chain.verdict = PageChain::Verdict::TooManyPages;
            return chain;
        }
        if (!seen.insert(at).second) {
            chain.verdict = PageChain::Verdict::Loops;
            return chain;
        }
        // The offset is recorded before its directory is read, so a Damaged chain ends with the
        // unreadable offset.
        chain.offsets.push_back(at);
        uint64_t next = 0;
        if (!reader.ReadDirectory(at, next)) {
            chain.verdict = PageChain::Verdict::Damaged;
            return chain;
        }
        at = next;
    }
    // An empty chain means the current directory offset was 0.
    chain.verdict = chain.offsets.empty() ? PageChain::Verdict::Damaged : PageChain::Verdict::Complete;
    return chain;
}

}  // namespace imaging
