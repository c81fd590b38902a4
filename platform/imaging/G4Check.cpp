#include "G4Check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace imaging {
namespace {

struct Code {
    const char* bits;
    uint16_t value;
};

// ITU-T T.4 tables 2 and 3: terminating codes, then make-up codes up to the
// widest fax row. The longer shared make-up codes only serve rows wider
// than a fax page; such pages go to libtiff.
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},        {"1110", 6},        {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},      {"01000", 11},      {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},     {"101010", 16},     {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},   {"00011010", 31},   {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},   {"00010101", 36},   {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},   {"00000101", 46},   {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},   {"01010100", 51},   {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},   {"01011001", 56},   {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},     {"010111", 192},    {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},  {"01100101", 512},  {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768}, {"011010010", 832}, {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},      {"010", 1},             {"11", 2},              {"10", 3},
    {"011", 4},             {"0011", 5},            {"0010", 6},            {"00011", 7},
    {"000101", 8},          {"000100", 9},          {"0000100", 10},        {"0000101", 11},
    {"0000111", 12},        {"00000100", 13},       {"00000111", 14},       {"000011000", 15},
    {"0000010111", 16},     {"0000011000", 17},     {"0000001000", 18},     {"00001100111", 19},
    {"00001101000", 20},    {"00001101100", 21},    {"00000110111", 22},    {"00000101000", 23},
    {"00000010111", 24},    {"00000011000", 25},    {"000011001010", 26},   {"000011001011", 27},
    {"000011001100", 28},   {"000011001101", 29},   {"000001101000", 30},   {"000001101001", 31},
    {"000001101010", 32},   {"000001101011", 33},   {"000011010010", 34},   {"000011010011", 35},
    {"000011010100", 36},   {"000011010101", 37},   {"000011010110", 38},   {"000011010111", 39},
    {"000001101100", 40},   {"000001101101", 41},   {"000011011010", 42},   {"000011011011", 43},
    {"000001010100", 44},   {"000001010101", 45},   {"000001010110", 46},   {"000001010111", 47},
    {"000001100100", 48},   {"000001100101", 49},   {"000001010010", 50},   {"000001010011", 51},
    {"000000100100", 52},   {"000000110111", 53},   {"000000111000", 54},   {"000000100111", 55},
    {"000000101000", 56},   {"000001011000", 57},   {"000001011001", 58},   {"000000101011", 59},
    {"000000101100", 60},   {"000001011010", 61},   {"000001100110", 62},   {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

enum class Mode : uint8_t { Invalid, Pass, Horizontal, Vertical };

constexpr int kWhiteBits = 9;   // the longest white code taken
constexpr int kBlackBits = 13;  // the longest black code
constexpr int kModeBits = 7;   // the longest mode code

// A run length and its code's length, in 16 bits to keep the tables small.
struct RunEntry {
    uint16_t packed = 0;  // value << 4 | code length; 0: no such code

    RunEntry() = default;
    RunEntry(uint16_t value, uint8_t length) : packed(static_cast<uint16_t>(value << 4 | length)) {}
    int Value() const { return packed >> 4; }
    int Length() const { return packed & 15; }
};

struct alignas(4) ModeEntry {
    Mode mode = Mode::Invalid;
    int8_t offset = 0;  // vertical modes: a1 - b1
    uint8_t length = 0;
};

uint8_t CodeLength(const char* bits) { return static_cast<uint8_t>(std::strlen(bits)); }

// Puts `entry` at every index of a table read `tableBits` at a time whose
// leading bits are the code.
template <typename Entry>
void PutCode(Entry* table, int tableBits, const char* bits, const Entry& entry) {
    const int length = CodeLength(bits);
    uint32_t prefix = 0;
    for (int i = 0; i < length; ++i) prefix = prefix << 1 | static_cast<uint32_t>(bits[i] == '1');
    const uint32_t first = prefix << (tableBits - length);
    for (uint32_t i = 0; i < (1u << (tableBits - length)); ++i) table[first + i] = entry;
}

struct RunTable {
    int bits;
    std::vector<RunEntry> entries;
};

template <size_t N>
RunTable MakeRunTable(const Code (&codes)[N], int bits) {
    RunTable table{bits, std::vector<RunEntry>(size_t{1} << bits)};
    for (const Code& code : codes) {
        PutCode(table.entries.data(), bits, code.bits, RunEntry{code.value, CodeLength(code.bits)});
    }
    return table;
}

std::array<ModeEntry, 1 << kModeBits> ModeTable() {
    struct ModeCode {
        const char* bits;
        Mode mode;
        int8_t offset;
    };
    constexpr ModeCode codes[] = {
        {"0001", Mode::Pass, 0},      {"001", Mode::Horizontal, 0}, {"1", Mode::Vertical, 0},
        {"011", Mode::Vertical, 1},   {"000011", Mode::Vertical, 2}, {"0000011", Mode::Vertical, 3},
        {"010", Mode::Vertical, -1},  {"000010", Mode::Vertical, -2}, {"0000010", Mode::Vertical, -3},
    };
    std::array<ModeEntry, 1 << kModeBits> table{};
    for (const ModeCode& code : codes) {
        PutCode(table.data(), kModeBits, code.bits, ModeEntry{code.mode, code.offset, CodeLength(code.bits)});
    }
    return table;
}

const RunTable kWhiteTable = MakeRunTable(kWhiteCodes, kWhiteBits);
const RunTable kBlackTable = MakeRunTable(kBlackCodes, kBlackBits);
const std::array<ModeEntry, 1 << kModeBits> kModeTable = ModeTable();

// Reads codes from a 64-bit window; past the data it reads zero bits, and
// the caller asks Overran() whether a code reached there.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) { Refill(); }

    // The next `bits` (1 to 32) bits; Refill() first.
    uint32_t Peek(int bits) const { return static_cast<uint32_t>(window_ >> (64 - bits)); }

    void Skip(int bits) {
        window_ <<= bits;
        held_ -= bits;
    }

    // Keeps at least 32 bits in the window.
    void Refill() {
        if (held_ >= 32) return;
        uint32_t word = 0;
        if (next_ + 4 <= size_) {
            word = static_cast<uint32_t>(data_[next_]) << 24 | static_cast<uint32_t>(data_[next_ + 1]) << 16 |
                   static_cast<uint32_t>(data_[next_ + 2]) << 8 | data_[next_ + 3];
        } else {
            for (size_t i = 0; i < 4; ++i) word = word << 8 | (next_ + i < size_ ? data_[next_ + i] : 0u);
        }
        next_ += 4;
        window_ |= static_cast<uint64_t>(word) << (32 - held_);
        held_ += 32;
    }

    bool Overran() const { return Consumed() > size_ * 8; }

    // True when every bit left is zero.
    bool RestIsZero() const {
        const size_t consumed = Consumed();
        size_t byte = consumed >> 3;
        if ((consumed & 7) != 0) {
            if ((data_[byte] & (0xFFu >> (consumed & 7))) != 0) return false;
            ++byte;
        }
        for (; byte < size_; ++byte) {
            if (data_[byte] != 0) return false;
        }
        return true;
    }

private:
    size_t Consumed() const { return next_ * 8 - static_cast<size_t>(held_); }

    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    uint64_t window_ = 0;
    int held_ = 0;
};

// Writes a row from its changing elements: each change flips the colour,
// so the pixels are the running parity of the changes, taken 64 at a time.
// `words` has room for the row's bits; only changes before `width` count.
void PaintRow(const int* changes, size_t count, int width, uint64_t* words, uint8_t* row) {
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    const size_t wordCount = (static_cast<size_t>(width) + 63) / 64;
    std::fill_n(words, wordCount, 0);
    for (size_t i = 0; i < count && changes[i] < width; ++i) {
        words[changes[i] >> 6] ^= uint64_t{1} << (63 - (changes[i] & 63));
    }
    uint64_t carry = 0;
    for (size_t w = 0; w < wordCount; ++w) {
        uint64_t x = words[w];
        x ^= x >> 1;
        x ^= x >> 2;
        x ^= x >> 4;
        x ^= x >> 8;
        x ^= x >> 16;
        x ^= x >> 32;
        x ^= carry;
        carry = (x & 1) != 0 ? ~uint64_t{0} : 0;
        if (w * 8 + 8 <= rowBytes) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            const uint64_t bigEndian = __builtin_bswap64(x);
#else
            const uint64_t bigEndian = x;
#endif
            std::memcpy(row + w * 8, &bigEndian, 8);
        } else {
            for (size_t b = 0; w * 8 + b < rowBytes; ++b) row[w * 8 + b] = static_cast<uint8_t>(x >> (56 - 8 * b));
        }
    }
    // Pixels past the width stay clear.
    if ((width & 7) != 0) row[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - (width & 7)));
}

// One run: at most one make-up code, then a terminating code. -1 if not so.
[[gnu::always_inline]] inline int ReadRun(BitReader& bits, const RunTable& table) {
    bits.Refill();
    RunEntry entry = table.entries[bits.Peek(table.bits)];
    if (entry.Length() == 0) return -1;
    bits.Skip(entry.Length());
    if (entry.Value() < 64) return entry.Value();
    const int makeUp = entry.Value();
    entry = table.entries[bits.Peek(table.bits)];
    if (entry.Length() == 0 || entry.Value() >= 64) return -1;
    bits.Skip(entry.Length());
    return makeUp + entry.Value();
}

constexpr uint32_t kEndOfBlock = 0x001001;  // two EOL codes
constexpr int kEndOfBlockBits = 24;
constexpr int kSentinels = 4;

}  // namespace

bool DecodePlainG4(const uint8_t* data, size_t size, int width, int height, uint8_t* pixels, size_t stride) {
    if (data == nullptr || size == 0 || width <= 0 || height <= 0) return false;
    BitReader bits(data, size);
    // Changing elements of a row: index 0 is a position-0 element before
    // the row, then the row's changes ending with `width`, then `width`
    // repeated, so that b1 and b2 always exist. Odd indices turn white to
    // black.
    const size_t capacity = static_cast<size_t>(width) + 2 + kSentinels;
    std::vector<int> reference(capacity, width);
    std::vector<int> coding(capacity, width);
    reference[0] = 0;
    coding[0] = 0;
    std::vector<uint64_t> words((static_cast<size_t>(width) + 63) / 64);
    const RunTable& white = kWhiteTable;
    const RunTable& black = kBlackTable;

    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        const int* ref = reference.data();
        int* changes = coding.data();
        size_t count = 1;
        int a0 = 0;
        size_t b1 = 1;
        while (a0 < width) {
            bits.Refill();
            const ModeEntry mode = kModeTable[bits.Peek(kModeBits)];
            bits.Skip(mode.length);
            const bool inBlack = (count & 1) == 0;
            const bool rowStart = count == 1;
            if (!rowStart) {
                // a0 < width: the sentinels stop this.
                while (ref[b1] <= a0) b1 += 2;
            }
            if (mode.mode == Mode::Vertical) {
                const int a1 = ref[b1] + mode.offset;
                // a1 in (a0, width]; a row may start with black.
                if (static_cast<unsigned>(a1 - a0 - 1) >= static_cast<unsigned>(width - a0) &&
                    !(rowStart && a1 == 0 && a0 == 0)) {
                    return false;
                }
                changes[count++] = a1;
                a0 = a1;
                b1 = mode.offset < 0 ? b1 - 1 : b1 + 1;
            } else if (mode.mode == Mode::Horizontal) {
                const int first = ReadRun(bits, inBlack ? black : white);
                const int second = ReadRun(bits, inBlack ? white : black);
                if (first < 0 || second < 0) return false;
                const int a1 = a0 + first;
                const int a2 = a1 + second;
                // Empty runs only where encoders write them: a row's first
                // white run, and the second run when the first ends the row.
                if (a2 > width || (first == 0 && !(rowStart && a0 == 0)) || (second == 0 && a1 != width)) {
                    return false;
                }
                changes[count++] = a1;
                changes[count++] = a2;
                a0 = a2;
            } else if (mode.mode == Mode::Pass) {
                const int b2 = ref[b1 + 1];
                if (b2 >= width) return false;
                a0 = b2;
                b1 += 2;
            } else {
                return false;
            }
        }
        if (bits.Overran()) return false;
        if (count > 2) PaintRow(changes + 1, count - 1, width, words.data(), row);
        std::fill_n(changes + count, kSentinels, width);
        std::swap(coding, reference);
    }
    bits.Refill();
    if (bits.Peek(kEndOfBlockBits) == kEndOfBlock) bits.Skip(kEndOfBlockBits);
    return !bits.Overran() && bits.RestIsZero();
}

}  // namespace imaging
