/*
 * Runs the command-line registry tool against a temporary hive and checks its add, query, delete
 * and export output and its exit codes. Exit code 0 means success, 1 means a missing key or value
 * or an unusable hive file, and 2 means bad arguments with a usage message. Results are checked
 * against TRegistry reads of the same hive, and ParseDWord is tested directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "RegToolArgs.h"
#include "Registry.h"
#include "RunProgram.h"
#include "TestSupport.h"

using testsupport::ProgramResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Each test gets its own temporary folder, so the hive path starts out absent.
class RegToolTest : public ::testing::Test {
protected:
    ProgramResult Reg(const std::vector<std::string>& args) {
        std::vector<std::string> argv{QUORVEX_REG_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        // The tool is pointed at this test's hive through QUORVEX_REGISTRY.
        return testsupport::RunProgram(argv, {{"QUORVEX_REGISTRY", hive_}});
    }

    TempDir dir_{"quorvex-regtool"};
    std::string hive_ = dir_ / "registry.db";
};

TEST_F(RegToolTest, StringAndNumberWrittenAndReadBack) {
    const std::string key = "HKLM\\SOFTWARE\\QOR Zaze Dirirad Service3\\url";
    ASSERT_EQ(Reg({"add", key, "/v", "MASTERREPORTLOGENABLED", "/t", "REG_SZ", "/d", "YES"}).exitCode, 0);
    ASSERT_EQ(Reg({"add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "0x2A", "/f"}).exitCode, 0);
    ASSERT_EQ(Reg({"add", key, "/v", "Big", "/t", "reg_dword", "/d", "4294967295"}).exitCode, 0);
    ASSERT_EQ(Reg({"add", key + "\\0"}).exitCode, 0);

    const ProgramResult query = Reg({"query", key});
    ASSERT_EQ(query.exitCode, 0) << query.err;
    // Values are listed sorted by name, DWORDs as lowercase hex with 0x, so 0x2A shows as 0x2a and
    // 4294967295 as 0xffffffff; a blank line separates each subkey's heading.
    EXPECT_EQ(query.out,
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\QOR Zaze Dirirad Service3\\url\n"
              "    Big    REG_DWORD    0xffffffff\n"
              "    Count    REG_DWORD    0x2a\n"
              "    MASTERREPORTLOGENABLED    REG_SZ    YES\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\QOR Zaze Dirirad Service3\\url\\0\n");

    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QOR Zaze Dirirad Service3\\url", false));
    EXPECT_EQ(reg.ReadString("MASTERREPORTLOGENABLED"), "YES");
    // Value names are looked up without regard to case: "count" finds the value written as
    // "Count", and 0x2A reads back as 42.
    EXPECT_EQ(reg.ReadInteger("count"), 42u);
    EXPECT_EQ(reg.ReadInteger("Big"), 4294967295u);

    const ProgramResult one = Reg({"query", key, "/v", "masterreportlogenabled"});
    ASSERT_EQ(one.exitCode, 0);
    // The value is found by a name in another case and printed with the name as stored.
    EXPECT_NE(one.out.find("    MASTERREPORTLOGENABLED    REG_SZ    YES\n"), std::string::npos);
}

TEST_F(RegToolTest, KeyMayCarryEitherRootPrefixInAnyCase) {
    ASSERT_EQ(Reg({"add", "SOFTWARE\\T", "/v", "V", "/d", "x"}).exitCode, 0);
    // Each spelling names the same key: either root prefix in any letter case, no prefix, or extra
    // leading and trailing backslashes.
    for (const std::string key : {"HKLM\\SOFTWARE\\T", "HKEY_LOCAL_MACHINE\\SOFTWARE\\T", "hklm\\software\\t",
                                  "SOFTWARE\\T", "\\SOFTWARE\\T\\"}) {
        SCOPED_TRACE(key);
        const ProgramResult query = Reg({"query", key, "/v", "V"});
        EXPECT_EQ(query.exitCode, 0) << query.err;
        EXPECT_NE(query.out.find("    V    REG_SZ    x"), std::string::npos);
    }
}

TEST_F(RegToolTest, DeleteRemovesAKeyWithItsSubkeysOrOneValue) {
    ASSERT_EQ(Reg({"add", "A\\B\\C", "/v", "Deep", "/d", "1"}).exitCode, 0);
    ASSERT_EQ(Reg({"add", "A\\D", "/v", "Keep", "/d", "2"}).exitCode, 0);
    ASSERT_EQ(Reg({"add", "A\\D", "/v", "Drop", "/d", "3"}).exitCode, 0);

    // Deleting with /v removes just that value, matched without regard to case, and leaves its
    // siblings.
    ASSERT_EQ(Reg({"delete", "A\\D", "/v", "drop"}).exitCode, 0);
    const ProgramResult d = Reg({"query", "A\\D"});
    EXPECT_NE(d.out.find("Keep"), std::string::npos);
    EXPECT_EQ(d.out.find("Drop"), std::string::npos);

    ASSERT_EQ(Reg({"delete", "HKLM\\A", "/f"}).exitCode, 0);
    // Deleting A with /f took its whole subtree, so querying any of its keys now exits 1.
    for (const std::string key : {"A", "A\\B", "A\\B\\C", "A\\D"}) EXPECT_EQ(Reg({"query", key}).exitCode, 1) << key;
}

TEST_F(RegToolTest, MissingKeyOrValueExitsOne) {
    ASSERT_EQ(Reg({"add", "Present", "/v", "V", "/d", "x"}).exitCode, 0);
    const std::vector<std::vector<std::string>> cases = {
        {"query", "Absent"},
        {"query", "Present", "/v", "Absent"},
        {"delete", "Absent"},
        {"delete", "Present", "/v", "Absent"},
        {"delete", "Absent", "/v", "V"},
        {"export", "Absent"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const ProgramResult result = Reg(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("not found"), std::string::npos) << result.err;
        // A failed lookup writes to stderr only.
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(RegToolTest, BadArgumentsExitTwoWithUsageAndTouchNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frob", "K"},
        {"query"},
        {"query", "HKCU\\Software"},
        {"query", "HKEY_CURRENT_USER\\Software"},
        {"add", "K", "/v"},
        {"add", "K", "/v", "N", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "K", "/v", "N", "/t", "REG_DWORD", "/d", "-1"},
        {"add", "K", "/v", "N", "/t", "REG_DWORD", "/d", "12abc"},
        {"add", "K", "/v", "N", "/t", "REG_DWORD", "/d", "0x"},
        {"add", "K", "/v", "N", "/t", "REG_BINARY", "/d", "00"},
        {"add", "K", "/d", "no value name"},
        {"add", "K", "/v", "N", "/v", "M"},
        {"add", "K" + std::string(300, 'k')},
        {"delete", "HKLM"},
        {"delete", "K", "/d", "x"},
        {"export", "K", "extra"},
    };
    for (const auto& args : cases) {
        std::string line;
        // Each argument is cut to 40 characters so the 301-character key does not flood the trace.
        for (const std::string& arg : args) line += arg.substr(0, 40) + " ";
        SCOPED_TRACE(line);
        const ProgramResult result = Reg(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
    }
    // Every case was refused before the hive was opened, since no hive file was created.
    EXPECT_FALSE(std::filesystem::exists(hive_));
}

// Accepted forms are plain decimal, or 0x or 0X followed by hex digits, filling the whole string.
// Sign characters, leading spaces, exponents and unprefixed hex are rejected, as is any value
// above 4294967295: "0XfF" gives 255, while "4294967296" and "0x100000000" are one past the range.
TEST(RegToolArgs, DWordDataIsDecimalOrHexAndRangeChecked) {
    // clang-format off
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> cases = {
        {"0", 0u},           {"42", 42u},         {"4294967295", 4294967295u}, {"0x0", 0u},
        {"0XfF", 255u},      {"0xFFFFFFFF", 4294967295u},                      {"", std::nullopt},
        {"0x", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt},       {" 1", std::nullopt},
        {"4294967296", std::nullopt},              {"0x100000000", std::nullopt}, {"1e3", std::nullopt},
        {"0x-1", std::nullopt}, {"0x+1", std::nullopt}, {"ff", std::nullopt},
    };
    // clang-format on
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseDWord(text), expected) << "'" << text << "'";
}

TEST_F(RegToolTest, ExportWritesTheTreeInItsTextFormat) {
    {
        TRegistry reg(hive_);
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Exp", true));
        reg.WriteString("Path", "C:\\fax \"in\"");
        reg.WriteString("Lines", "a\nb\t");
        reg.WriteInteger("Mask", 1048594);
        // The empty name is the key's default value, exported as @.
        reg.WriteString("", "default");
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Exp\\1", true));
        reg.WriteString("NAME", "one");
        // Creating Exp\0\Sub also creates the key 0 between them.
        ASSERT_TRUE(reg.CreateKey("SOFTWARE\\Exp\\0\\Sub"));
    }
    const ProgramResult result = Reg({"export", "HKLM\\SOFTWARE\\Exp"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Keys follow depth-first in name order (Exp, 0, 0\Sub, 1), each with its values sorted and a
    // blank line after. Backslashes and quotes are escaped, control characters are written as
    // \xHH, and 1048594 appears as dword:00100012.
    EXPECT_EQ(result.out,
              "Quorvex Registry Export 1\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp]\n"
              "@=\"default\"\n"
              "\"Lines\"=\"a\\x0Ab\\x09\"\n"
              "\"Mask\"=dword:00100012\n"
              "\"Path\"=\"C:\\\\fax \\\"in\\\"\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\0]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\0\\Sub]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\1]\n"
              "\"NAME\"=\"one\"\n"
              "\n");
}

TEST_F(RegToolTest, AFileThatIsNotAHiveIsNamedAndKept) {
    // 3000 bytes that do not form a hive; every command must exit 1 naming the path and leave
    // these bytes as they are.
    const std::string garbage(3000, '\x7f');
    WriteFile(hive_, garbage);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"query", "K"},
                                               {"add", "K", "/v", "V", "/d", "x"},
                                               {"delete", "K"},
                                               {"export", "K"}}) {
        SCOPED_TRACE(args[0]);
        const ProgramResult result = Reg(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(hive_), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadFile(hive_), garbage);
}

TEST_F(RegToolTest, AUserWhoMayNotUseTheHiveIsToldSoWithItsPath) {
    const testsupport::OtherUser user = testsupport::UnprivilegedUser();
    REQUIRE_OTHER_USER(user);
    ASSERT_EQ(Reg({"add", "Present", "/v", "V", "/d", "x"}).exitCode, 0);
    // The hive's bytes are kept so it can be shown that no refused command changed it.
    const std::string before = ReadFile(hive_);
    // The hive is 0600 in a 0700 folder: first the folder bars the way, then
    // (folder opened up) the file itself.
    for (const mode_t folderMode : {0700, 0755}) {
        // With 0700 the other user cannot enter the folder; with 0755 the folder opens and the
        // 0600 file itself refuses them.
        ASSERT_EQ(::chmod(dir_.Path().c_str(), folderMode), 0);
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"query", "Present"},
                                                   {"add", "Present", "/v", "W", "/d", "y"},
                                                   {"delete", "Present"},
                                                   {"export", "Present"}}) {
            SCOPED_TRACE(args[0] + " with the folder " + std::to_string(folderMode));
            std::vector<std::string> argv{QUORVEX_REG_TOOL};
            argv.insert(argv.end(), args.begin(), args.end());
            const ProgramResult result =
                testsupport::RunProgram(testsupport::AsUser(user, argv), {{"QUORVEX_REGISTRY", hive_}});
            EXPECT_EQ(result.exitCode, 1);
            // The error quotes the path with the system's reason, and is never reported as a
            // missing key.
            EXPECT_NE(result.err.find("'" + hive_ + "': Permission denied"), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find("not found"), std::string::npos) << result.err;
        }
    }
    EXPECT_EQ(ReadFile(hive_), before);
}

}  // namespace
