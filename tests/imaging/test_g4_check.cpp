// Fax pages whose G4 data our strict decoder takes skip libtiff's decoder.
// That is only right if every file is still loaded or refused exactly as
// libtiff decides under our handlers (any error or warning is damage), with
// the same pixels. Checked on seeded pages of all sizes and their damaged
// forms: bits flipped, data cut, bytes put in or taken out, an end-of-block
// code added or lost, a directory that claims another width or height, in
// both fill orders and both photometric interpretations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BitmapOps.h"
#include "CcittEncoder.h"
#include "G4Check.h"
#include "TiffMemoryIO.h"
#include "TiffReader.h"
#include "g4_reference.h"
#include "tiff_fixtures.h"

using namespace imaging;
using namespace g4reference;

namespace {

// Runs of every length up to the row, to reach every run code; or text.
Bitmap RandomPage(int width, int height, std::mt19937& random) {
    if (random() % 2 == 0 && width >= 8 && height >= 8) {
        return tifffixtures::TextLikeBitmap(width, height, static_cast<unsigned>(random()));
    }
    Bitmap bitmap = MakeBitmap(width, height, PixelFormat::Bilevel);
    const int longest = std::max(1, random() % 3 == 0 ? width : 12);
    for (int y = 0; y < height; ++y) {
        if (y > 0 && random() % 3 == 0) {  // a row like the one above: vertical codes
            std::copy_n(bitmap.pixels.begin() + (y - 1) * bitmap.stride, bitmap.stride,
                        bitmap.pixels.begin() + y * bitmap.stride);
            continue;
        }
        bool black = random() % 2 == 0;
        for (int x = 0; x < width;) {
            const int run = 1 + static_cast<int>(random() % static_cast<unsigned>(longest));
            for (int i = x; i < std::min(width, x + run); ++i) {
                if (black) tifffixtures::SetBlack(bitmap, i, y);
            }
            x += run;
            black = !black;
        }
    }
    return bitmap;
}

enum class Damage { None, FlipBits, Cut, InsertBytes, RemoveBytes, OtherWidth, OtherHeight, Append, SetByte, Count };

// `value` moved up or down by 1 to `most`, staying positive.
uint32_t Shifted(uint32_t value, int most, std::mt19937& random) {
    const int by = (random() % 2 == 0 ? 1 : -1) * (1 + static_cast<int>(random() % static_cast<unsigned>(most)));
    return static_cast<uint32_t>(std::max(1, static_cast<int>(value) + by));
}

// Applies one kind of damage to a page's data or its directory.
void DoDamage(Damage damage, std::vector<uint8_t>& data, Layout& layout, std::mt19937& random) {
    auto at = [&](size_t size) { return size == 0 ? 0 : static_cast<size_t>(random() % size); };
    switch (damage) {
        case Damage::None:
        case Damage::Count:
            break;
        case Damage::FlipBits:
            for (unsigned i = 0, n = 1 + random() % 3; i < n; ++i) data[at(data.size())] ^= 1u << (random() % 8);
            break;
        case Damage::Cut:
            // Often just the end: the end-of-block code, or part of it.
            data.resize(random() % 2 == 0 ? data.size() - std::min<size_t>(data.size() - 1, 1 + random() % 4)
                                          : 1 + at(data.size() - 1));
            break;
        case Damage::InsertBytes:
            data.insert(data.begin() + static_cast<long>(at(data.size() + 1)), 1 + random() % 3,
                        static_cast<uint8_t>(random()));
            break;
        case Damage::RemoveBytes:
            if (data.size() > 1) data.erase(data.begin() + static_cast<long>(at(data.size() - 1)));
            break;
        case Damage::OtherWidth:
            layout.width = Shifted(layout.width, 16, random);
            break;
        case Damage::OtherHeight:
            layout.height = Shifted(layout.height, 3, random);
            break;
        case Damage::Append: {
            static const std::vector<std::vector<uint8_t>> tails = {
                {0x00}, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x10, 0x01}, {0x00, 0x10, 0x01, 0x00, 0x10, 0x01},
                {0x80}, {0xFF, 0xFF}, {0x01}};
            const auto& tail = tails[random() % tails.size()];
            data.insert(data.end(), tail.begin(), tail.end());
            break;
        }
        case Damage::SetByte:
            data[at(data.size())] = random() % 2 == 0 ? 0x00 : 0xFF;
            break;
    }
}

TEST(G4Check, LoadsAndRefusesExactlyAsLibtiffDecodes) {
    std::mt19937 random(20261212);
    int sound = 0;
    int takenByOurs = 0;
    for (int base = 0; base < 250; ++base) {
        // Widths around byte edges and fax widths; heights from one row.
        static const int widths[] = {1, 7, 8, 9, 63, 64, 65, 200, 1728};
        const int width = random() % 3 == 0 ? widths[random() % std::size(widths)] : 1 + static_cast<int>(random() % 300);
        const int height = 1 + static_cast<int>(random() % (width >= 1728 ? 12 : 40));
        const Bitmap page = RandomPage(width, height, random);
        const std::vector<uint8_t> encoded = EncodeG4(page);
        for (int kind = 0; kind < static_cast<int>(Damage::Count); ++kind) {
            for (int variant = 0; variant < 2; ++variant) {
                std::vector<uint8_t> data = encoded;
                Layout layout{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                              static_cast<uint16_t>(random() % 2 == 0 ? FILLORDER_MSB2LSB : FILLORDER_LSB2MSB),
                              static_cast<uint16_t>(random() % 2 == 0 ? PHOTOMETRIC_MINISWHITE
                                                                      : PHOTOMETRIC_MINISBLACK)};
                DoDamage(static_cast<Damage>(kind), data, layout, random);
                SCOPED_TRACE("page " + std::to_string(base) + ", " + std::to_string(width) + " x " +
                             std::to_string(height) + ", damage " + std::to_string(kind) + ", file " +
                             std::to_string(layout.width) + " x " + std::to_string(layout.height));

                const std::vector<uint8_t> file = FileAround(data, layout);
                const Verdict libtiff = LibtiffVerdict(file);
                const TiffPage loaded = LoadTiffPage(file.data(), file.size(), 0);
                ASSERT_EQ(loaded.ok, libtiff.sound) << loaded.error;
                if (loaded.ok) {
                    ASSERT_TRUE(SamePixels(loaded.bitmap, libtiff, layout));
                    EXPECT_TRUE(loaded.bitmap.g4Source);
                }

                Bitmap ours = MakeBitmap(static_cast<int>(layout.width), static_cast<int>(layout.height),
                                         PixelFormat::Bilevel);
                const bool taken = DecodePlainG4(data.data(), data.size(), ours.width, ours.height,
                                                 ours.pixels.data(), static_cast<size_t>(ours.stride));
                if (kind == static_cast<int>(Damage::None)) {
                    ++sound;
                    // Pages as a fax encoder writes them must take the fast way.
                    EXPECT_TRUE(taken);
                }
                takenByOurs += taken ? 1 : 0;
            }
        }
    }
    // The damaged cases must reach libtiff's decoder too, or they prove nothing.
    EXPECT_GT(takenByOurs, sound);
    EXPECT_LT(takenByOurs, 250 * 2 * static_cast<int>(Damage::Count));
}

}  // namespace
