// Recognising a TIFF file by its first four bytes, whatever its name.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FileFormat.h"
#include "TestSupport.h"
#include "tiff_fixtures.h"

namespace {

TEST(FileFormat, FirstFourBytesDecide) {
    struct Case {
        const char* name;
        std::string content;
        TIOFileType expected;
    };
    const std::vector<Case> cases = {
        {"little-endian TIFF", std::string("II*\0rest", 8), ioTIFF},
        {"big-endian TIFF", std::string("MM\0*", 4), ioTIFF},
        {"little-endian BigTIFF", std::string("II+\0\x08\0\0\0", 8), ioTIFF},
        {"big-endian BigTIFF", std::string("MM\0+", 4), ioTIFF},
        {"mixed byte order", std::string("IM*\0", 4), ioUnknown},
        {"wrong magic for the order", std::string("II\0*", 4), ioUnknown},
        {"three bytes of a TIFF", std::string("II*", 3), ioUnknown},
        {"empty", "", ioUnknown},
        {"PDF", "%PDF-1.4", ioUnknown},
        {"text", "ResultCode: 0\n", ioUnknown},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir / "file.tif";
        testsupport::WriteFile(path, c.content);
        EXPECT_EQ(FindFileFormat(path), c.expected) << c.name;
    }
}

TEST(FileFormat, RealFilesWhateverTheirNameAndThingsThatAreNoFiles) {
    testsupport::TempDir dir;
    tifffixtures::WriteNamedFixture("bigtiff", dir / "fax.rxr");
    tifffixtures::WriteNamedFixture("big-endian", dir / "fax");
    EXPECT_EQ(FindFileFormat(dir / "fax.rxr"), ioTIFF);
    EXPECT_EQ(FindFileFormat(dir / "fax"), ioTIFF);
    EXPECT_EQ(FindFileFormat(dir / "missing.tif"), ioUnknown);
    EXPECT_EQ(FindFileFormat(dir.Path()), ioUnknown);
    ASSERT_EQ(::mkfifo((dir / "pipe.tif").c_str(), 0600), 0);
    EXPECT_EQ(FindFileFormat(dir / "pipe.tif"), ioUnknown);  // returns at once, no writer needed
}

}  // namespace
