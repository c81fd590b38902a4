// Every input the loader's fuzz target kept goes once more through the same
// entry, without libFuzzer: in the ASan build this replays the fuzzer's
// corpus as a test, one case per file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TiffReader.h"
#include "tiff_fixtures.h"
#include "tiff_load_entry.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(QUORVEX_TIFF_LOAD_CORPUS)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class TiffLoadCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(TiffLoadCorpus, LoadsOrRefusesAndPrints) {
    const std::string bytes = tifffixtures::ReadBytes(GetParam().string());
    const char* broken = fuzzentry::LoadAndPrintTiff(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(broken, nullptr) << broken;
}

INSTANTIATE_TEST_SUITE_P(Fuzzer, TiffLoadCorpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.filename().string();
                             std::replace_if(
                                 name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
                             return name;
                         });

// An empty or missing corpus would make the replay pass on nothing.
TEST(TiffLoadCorpusFolder, HoldsTheFuzzersFinds) { EXPECT_FALSE(CorpusFiles().empty()); }

// A file is read through the loader's own cached reads, bytes in memory
// straight from the buffer: both must give the same page. Returns what
// differs, or "".
std::string DifferenceBetweenFileAndMemory(const std::string& path, int index) {
    const std::string bytes = tifffixtures::ReadBytes(path);
    const imaging::TiffPage file = imaging::LoadTiffPage(path, index);
    const imaging::TiffPage memory =
        imaging::LoadTiffPage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), index);
    // The texts name the file or "memory": only the verdict is compared.
    if (file.ok != memory.ok) return "verdict: file " + file.error + ", memory " + memory.error;
    if (file.pageCount != memory.pageCount) return "page count";
    if (!file.ok) return "";
    if (file.dpiX != memory.dpiX || file.dpiY != memory.dpiY) return "resolution";
    const Bitmap& a = file.bitmap;
    const Bitmap& b = memory.bitmap;
    if (a.width != b.width || a.height != b.height || a.format != b.format || a.stride != b.stride) return "size";
    if (a.pixels != b.pixels) return "pixels";
    if ((a.g4Source == nullptr) != (b.g4Source == nullptr)) return "fax data kept";
    if (a.g4Source && a.g4Source->bytes != b.g4Source->bytes) return "fax data";
    return "";
}

TEST(TiffLoadCorpusFolder, EveryFileLoadsFromDiskAsFromMemory) {
    for (const fs::path& path : CorpusFiles()) {
        const int pages = imaging::LoadTiffPage(path.string(), 0).pageCount;
        std::vector<int> indexes{0};
        if (pages > 1) indexes.push_back(pages - 1);
        for (const int index : indexes) {
            EXPECT_EQ(DifferenceBetweenFileAndMemory(path.string(), index), "") << path << " page " << index;
        }
    }
}

// Many pages, so directories and image data cross the reader's block
// boundaries, little- and big-endian, classic and big; and the same file cut
// at places inside a directory chain, where reads stop short of the end.
TEST(TiffLoadCorpusFolder, AManyPageFileAndItsCutCopiesLoadFromDiskAsFromMemory) {
    testsupport::TempDir dir("quorvex-file-reads");
    std::vector<tifffixtures::Page> pages;
    for (unsigned i = 0; i < 9; ++i) pages.push_back(tifffixtures::FaxPage(300 + 37 * static_cast<int>(i), 98, i));
    for (const bool bigTiff : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            const std::string path = dir.Path() + "/fax.tif";
            tifffixtures::WriteTiff(path, pages, {bigTiff, bigEndian});
            const uint64_t size = fs::file_size(path);
            ASSERT_GT(size, 3 * 4096u);
            for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
                EXPECT_EQ(DifferenceBetweenFileAndMemory(path, index), "") << bigTiff << bigEndian << " page " << index;
            }
            for (const uint64_t keep : {uint64_t{4095}, uint64_t{4096}, uint64_t{4097}, size / 2, size - 1}) {
                const std::string cut = dir.Path() + "/cut.tif";
                fs::copy_file(path, cut, fs::copy_options::overwrite_existing);
                tifffixtures::TruncateFile(cut, keep);
                for (int index : {0, 4, 8}) {
                    EXPECT_EQ(DifferenceBetweenFileAndMemory(cut, index), "")
                        << bigTiff << bigEndian << " cut at " << keep << " page " << index;
                }
            }
        }
    }
}

}  // namespace
