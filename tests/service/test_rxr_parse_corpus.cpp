// Every input the report parser's fuzz target kept goes once more through
// the same entry, without libFuzzer: in the ASan build this replays the
// fuzzer's corpus as a test, one case per file.

#include <gtest/gtest.h>

#include "FuzzCorpus.h"
#include "TestSupport.h"
#include "rxr_parse_entry.h"

namespace {

using testsupport::CorpusFiles;

class RxrParseCorpus : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(RxrParseCorpus, KeepsOnlyUsableNamesWithinTheLimits) {
    const std::string bytes = testsupport::ReadFile(GetParam().string());
    const char* broken = fuzzentry::ParseReport(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(broken, nullptr) << broken;
}

INSTANTIATE_TEST_SUITE_P(Fuzzer, RxrParseCorpus, ::testing::ValuesIn(CorpusFiles(QUORVEX_RXR_PARSE_CORPUS)),
                         testsupport::CorpusCaseName);

// An empty or missing corpus would make the replay pass on nothing.
TEST(RxrParseCorpusFolder, HoldsTheFuzzersFinds) { EXPECT_FALSE(CorpusFiles(QUORVEX_RXR_PARSE_CORPUS).empty()); }

}  // namespace
