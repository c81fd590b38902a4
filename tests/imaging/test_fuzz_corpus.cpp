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
                             std::replace_if(name.begin(), name.end(),
                                             [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
                             return name;
                         });

// An empty or missing corpus would make the replay pass on nothing.
TEST(TiffLoadCorpusFolder, HoldsTheFuzzersFinds) { EXPECT_FALSE(CorpusFiles().empty()); }

}  // namespace
