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

constexpr int kRunBits = 13;   // the longest run code
constexpr int kModeBits = 7;   // the longest mode code

struct RunEntry {
    uint16_t value = 0;
    uint8_t length = 0;  // 0: no such code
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

template <size_t N>
std::vector<RunEntry> RunTable(const Code (&codes)[N]) {
    std::vector<RunEntry> table(size_t{1} << kRunBits);
    for (const Code& code : codes) {
        PutCode(table.data(), kRunBits, code.bits, RunEntry{code.value, CodeLength(code.bits)});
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

const std::vector<RunEntry> kWhiteTable = RunTable(kWhiteCodes);
const std::vector<RunEntry> kBlackTable = RunTable(kBlackCodes);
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
        consumed_ += static_cast<size_t>(bits);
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

    bool Overran() const { return consumed_ > size_ * 8; }

    // True when every bit left is zero.
    bool RestIsZero() const {
        size_t byte = consumed_ >> 3;
        if ((consumed_ & 7) != 0) {
            if ((data_[byte] & (0xFFu >> (consumed_ & 7))) != 0) return false;
            ++byte;
        }
        for (; byte < size_; ++byte) {
            if (data_[byte] != 0) return false;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    uint64_t window_ = 0;
    int held_ = 0;
    size_t consumed_ = 0;
};

// Sets the bits of pixels [from, to) in a row.
void Blacken(uint8_t* row, int from, int to) {
    if (from >= to) return;
    const int firstByte = from >> 3;
    const int lastByte = (to - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFFu >> (from & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
    if (firstByte == lastByte) {
        row[firstByte] |= static_cast<uint8_t>(head & tail);
        return;
    }
    row[firstByte] |= head;
    std::memset(row + firstByte + 1, 0xFF, static_cast<size_t>(lastByte - firstByte - 1));
    row[lastByte] |= tail;
}

// One run: at most one make-up code, then a terminating code. -1 if not so.
int ReadRun(BitReader& bits, const RunEntry* table) {
    bits.Refill();
    RunEntry entry = table[bits.Peek(kRunBits)];
    if (entry.length == 0) return -1;
    bits.Skip(entry.length);
    if (entry.value < 64) return entry.value;
    const int makeUp = entry.value;
    entry = table[bits.Peek(kRunBits)];
    if (entry.length == 0 || entry.value >= 64) return -1;
    bits.Skip(entry.length);
    return makeUp + entry.value;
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
    const RunEntry* white = kWhiteTable.data();
    const RunEntry* black = kBlackTable.data();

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
            if (mode.mode == Mode::Invalid) return false;
            bits.Skip(mode.length);
            const bool inBlack = (count & 1) == 0;
            const bool rowStart = count == 1;
            if (!rowStart) {
                // a0 < width: the sentinels stop this.
                while (ref[b1] <= a0) b1 += 2;
            }
            if (mode.mode == Mode::Vertical) {
                const int a1 = ref[b1] + mode.offset;
                if (a1 > width || a1 < a0 || (a1 == a0 && !(rowStart && a0 == 0))) return false;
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
            } else {
                const int b2 = ref[b1 + 1];
                if (b2 >= width) return false;
                a0 = b2;
                b1 += 2;
            }
        }
        if (bits.Overran()) return false;
        // Changes at odd indices start black runs, the next one ends them.
        for (size_t i = 1; i + 1 < count; i += 2) Blacken(row, changes[i], changes[i + 1]);
        std::fill_n(changes + count, kSentinels, width);
        std::swap(coding, reference);
    }
    bits.Refill();
    if (bits.Peek(kEndOfBlockBits) == kEndOfBlock) bits.Skip(kEndOfBlockBits);
    return !bits.Overran() && bits.RestIsZero();
}

}  // namespace imaging
