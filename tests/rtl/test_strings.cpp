/*
 * Tests the string and path helpers: trimming, strict decimal parsing that falls back to a
 * default, integer and hex formatting, ASCII case mapping, literal replacing and 1-based
 * searching, and splitting a path into folder, name and extension.
 */
#include <gtest/gtest.h>

#include "Paths.h"
#include "Strings.h"

TEST(Strings, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(Trim(" 5 "), "5");
    EXPECT_EQ(Trim("\t\r\n x y \x01"), "x y");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("   "), "");
    // The literal is split in two because "\xE4ber" would be read as one hex escape, since b and e
    // are hex digits.
    EXPECT_EQ(Trim("\xE4"
                   "ber"),
              "\xE4"
              "ber");  // high bytes are text, not control characters
}

// Only an optional sign followed by decimal digits in int32 range is accepted; blanks, hex
// prefixes, exponents and overflow all give the default, -99 here.
TEST(Strings, DecimalConversionIsStrict) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {"0", 0}, {"42", 42}, {"-5", -5}, {"+7", 7}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", -99}, {"-2147483649", -99},
        {"", -99}, {"+", -99}, {"-", -99}, {"+-1", -99}, {" 5", -99}, {"5 ", -99},
        {"0x10", -99}, {"$10", -99}, {"1e3", -99}, {"12a", -99}, {"1.0", -99},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, -99), c.expected) << "'" << c.text << "'";

    EXPECT_EQ(StrToInt64Def("9223372036854775807", 0), INT64_MAX);
    EXPECT_EQ(StrToInt64Def("9223372036854775808", -1), -1);
    EXPECT_EQ(StrToInt64Def("-12", 0), -12);
    EXPECT_EQ(StrToInt64Def("x", 3), 3);
}

TEST(Strings, FormattingAndCase) {
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
    // The width is a minimum: 0x1000 needs four digits although only 1 was asked for.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x1000, 1), "1000");
    // Only ASCII letters change case; the high byte \xC4 is left as it is.
    EXPECT_EQ(LowerCase("ABC.Tif\xC4"), "abc.tif\xC4");
    EXPECT_EQ(UpperCase("abc.Tif"), "ABC.TIF");
}

TEST(Strings, ReplaceAndPosition) {
    EXPECT_EQ(StringReplaceAll("a-%X%-%X%", "%X%", "1"), "a-1-1");
    EXPECT_EQ(StringReplaceAll("%x%", "%X%", "1"), "%x%");    // case-sensitive
    EXPECT_EQ(StringReplaceAll("aaa", "a", "aa"), "aaaaaa");  // no re-scan of replaced text
    // Pos returns a 1-based index and 0 for no match, an empty needle included.
    EXPECT_EQ(Pos("%INC_NR%", "p-%INC_NR%"), 3u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    EXPECT_EQ(Pos("", "abc"), 0u);
}

// The folder keeps its trailing slash, and the extension starts at the last dot of the name only:
// "/in.d/README" has none, and ".rxr" is all extension.
TEST(Paths, FolderNameAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/var/log/job.log", "/var/log/", "job.log", ".log"},
        {"job.log", "", "job.log", ".log"},
        {"/in/fax.TIF", "/in/", "fax.TIF", ".TIF"},
        {"/in/archive.tar.gz", "/in/", "archive.tar.gz", ".gz"},
        {"/in.d/README", "/in.d/", "README", ""},
        {"/in/.rxr", "/in/", ".rxr", ".rxr"},
        {"/in/", "/in/", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
}
