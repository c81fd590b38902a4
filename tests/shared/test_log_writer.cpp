#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "Clog.h"
#include "TestSupport.h"

using testsupport::At;
using testsupport::FakeClock;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

TCLog EnabledLog(const std::string& file) {
    TCLog log;
    log.FFileName = file;
    log.FEnabled = true;
    return log;
}

}  // namespace

TEST(LogWriter, WritesEachKindOfLine) {
    TempDir dir;
    FakeClock clock(At(2008, 12, 18, 14, 5, 9));
    const std::string file = dir / "job.log";
    const TCLog log = EnabledLog(file);

    log.WriteLine("Timer is enabled");
    log.WriteLabeledLine("ServiceStart     :", "QOR Zaze Dirirad Service");
    log.WriteLine("");
    log.WriteRawLine("");
    log.WriteRawLabeledLine("Job Name         : ", "Fax in");
    log.WriteLine("100% %s %n done");  // never used as a format

    EXPECT_EQ(ReadFile(file),
              "12/18/08 14:05:09 Timer is enabled\n"
              "12/18/08 14:05:09 ServiceStart     : QOR Zaze Dirirad Service\n"
              "12/18/08 14:05:09 \n"
              "\n"
              "Job Name         : Fax in\n"
              "12/18/08 14:05:09 100% %s %n done\n");
}

TEST(LogWriter, WritesNothingWhenOffOrWithoutFile) {
    TempDir dir;
    TCLog off;
    off.FFileName = dir / "off.log";
    off.WriteLine("x");
    off.WriteRawLine("x");
    EXPECT_FALSE(std::filesystem::exists(dir / "off.log"));

    const TCLog noName = EnabledLog("");
    EXPECT_NO_THROW(noName.WriteLine("x"));

    // A missing folder loses the line; the next call with a good name works.
    TCLog log = EnabledLog(dir / "missing/x.log");
    log.WriteLine("lost");
    log.FFileName = dir / "found.log";
    log.WriteRawLine("kept");
    EXPECT_EQ(ReadFile(dir / "found.log"), "kept\n");
}

TEST(LogWriter, AppendsToExistingFileAndSurvivesRemoval) {
    TempDir dir;
    const std::string file = dir / "a.log";
    testsupport::WriteFile(file, "old\n");
    const TCLog log = EnabledLog(file);
    log.WriteRawLine("one");
    std::filesystem::remove(file);  // rotated away between two calls
    log.WriteRawLine("two");
    EXPECT_EQ(ReadFile(file), "two\n");
}

TEST(LogWriter, ConcurrentWritersNeverInterleaveLines) {
    TempDir dir;
    const std::string file = dir / "shared.log";
    const std::string text(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const TCLog log = EnabledLog(file);
            for (int i = 0; i < 200; ++i) log.WriteRawLabeledLine(std::to_string(t), text);
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = testsupport::ReadLines(file);
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) ASSERT_EQ(line.substr(1), text);
}

TEST(LogWriter, ControlBytesInTextsAreWrittenAsEscapes) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"Fax in", "Fax in"},
        {"a\nb\r\nc", "a\\nb\\r\\nc"},
        {"tab\there", "tab\\there"},
        {"esc\x1b[31mred\x7f", "esc\\x1b[31mred\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
        {"c1 \x9b"
         "2J and \xc2\x9b",
         "c1 \\x9b2J and \\xc2\\x9b"},  // C1 controls, raw or UTF-8
        // Every byte that is not part of valid UTF-8 is escaped, so the log stays valid
        // UTF-8 and shows the name on disk: Latin-1 letters, a UTF-16 byte order mark,
        // overlong forms, lone lead and continuation bytes, surrogates, sequences cut
        // short or past U+10FFFF, and bytes no UTF-8 has.
        {"latin-1 caf\xe9", "latin-1 caf\\xe9"},
        {"\xff\xfe"
         "fax.tif",
         "\\xff\\xfefax.tif"},
        {"over \xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf", "over \\xc0\\xaf \\xe0\\x80\\xaf \\xf0\\x80\\x80\\xaf"},
        {"lead \xc3 \xe2 \xf0.", "lead \\xc3 \\xe2 \\xf0."},
        {"cont \x80\xbf", "cont \\x80\\xbf"},
        {"surrogate \xed\xa0\x80\xed\xbf\xbf", "surrogate \\xed\\xa0\\x80\\xed\\xbf\\xbf"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"cut then letter \xe2\x82"
         "a \xc3\xa9",
         "cut then letter \\xe2\\x82a \xc3\xa9"},
        {"too high \xf4\x90\x80\x80 \xf5\x80\x80\x80", "too high \\xf4\\x90\\x80\\x80 \\xf5\\x80\\x80\\x80"},
        {"4-byte ok \xf4\x8f\xbf\xbf", "4-byte ok \xf4\x8f\xbf\xbf"},
        // Bidirectional controls would make "fax\u202egpj.exe" read as "faxexe.jpg".
        {"fax\xe2\x80\xaegpj.exe", "fax\\u202egpj.exe"},
        {"\xe2\x80\x8e\xe2\x80\x8f \xd8\x9c", "\\u200e\\u200f \\u061c"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
        // Editors and browsers start a new line at the line and paragraph separators.
        {"a\xe2\x80\xa8"
         "01/01/26 00:00:00 forged\xe2\x80\xa9.tif",
         "a\\u202801/01/26 00:00:00 forged\\u2029.tif"},
        // Invisible format characters: zero width space and joiner, byte order mark, soft hyphen,
        // word joiner, the deprecated U+206A, an Arabic number sign, a language tag (4 bytes).
        {"fa\xe2\x80\x8bx\xef\xbb\xbf.tif", "fa\\u200bx\\ufeff.tif"},
        {"\xe2\x80\x8d\xc2\xad\xe2\x81\xa0\xe2\x81\xaa\xd8\x80", "\\u200d\\u00ad\\u2060\\u206a\\u0600"},
        {"tag\xf3\xa0\x80\x81"
         "end",
         "tag\\U000e0001end"},
        // Their neighbours are printable and stay: narrow no-break space, hyphenation
        // point, the unassigned U+2065, not sign, U+FEFE, an emoji.
        {"\xe2\x80\xaf\xe2\x80\xa7\xe2\x81\xa5\xc2\xac\xef\xbb\xbe\xf0\x9f\x93\xa0",
         "\xe2\x80\xaf\xe2\x80\xa7\xe2\x81\xa5\xc2\xac\xef\xbb\xbe\xf0\x9f\x93\xa0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeLogText(c.text), c.written) << c.written;
        // Valid UTF-8 without controls: escaping it again finds nothing.
        EXPECT_EQ(EscapeLogText(c.written), c.written);
    }

    TempDir dir;
    FakeClock clock(At(2008, 12, 18, 14, 5, 9));
    const TCLog log = EnabledLog(dir / "job.log");
    log.WriteLine("FILE MOVED TO           : 'x\n12/18/08 14:05:09 forged\xe2\x80\xa8y'");
    log.WriteLabeledLine("Job\r", "a\x1b[2Jb");
    log.WriteRawLabeledLine("Job Name         : ", "x\ny");
    log.WriteLineWithTab("Print JobID             : 7\n", "found in the printer queue");
    EXPECT_EQ(ReadFile(dir / "job.log"),
              "12/18/08 14:05:09 FILE MOVED TO           : 'x\\n12/18/08 14:05:09 forged\\u2028y'\n"
              "12/18/08 14:05:09 Job\\r a\\x1b[2Jb\n"
              "Job Name         : x\\ny\n"
              "12/18/08 14:05:09 Print JobID             : 7\\n\tfound in the printer queue\n");
}

TEST(LogWriter, NeverWritesThroughALinkOrIntoAFileItMayNotTrust) {
    TempDir dir;
    TempDir elsewhere;
    const std::string target = elsewhere / "target";
    testsupport::WriteFile(target, "untouched\n");
    const struct {
        const char* what;
        std::function<void(const std::string&)> plant;
        const char* reason;
    } cases[] = {
        {"link to a file", [&](const std::string& log) { ::symlink(target.c_str(), log.c_str()); }, "symbolic link"},
        {"link to nothing yet", [&](const std::string& log) { ::symlink((elsewhere / "new").c_str(), log.c_str()); },
         "symbolic link"},
        {"FIFO", [](const std::string& log) { ::mkfifo(log.c_str(), 0666); }, "not a regular file"},
        {"folder", [](const std::string& log) { ::mkdir(log.c_str(), 0755); }, "not a regular file"},
        {"second name of a file", [&](const std::string& log) { ::link(target.c_str(), log.c_str()); }, "hard link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir / (std::string(c.what) + ".log");
        c.plant(file);
        EnabledLog(file).WriteLine("a line");
        EXPECT_NE(RefusedLogFileReason(file).find(c.reason), std::string::npos) << RefusedLogFileReason(file);
    }
    EXPECT_EQ(ReadFile(target), "untouched\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "new"));
    EXPECT_EQ(RefusedLogFileReason(dir / "not-there.log"), "");
    testsupport::WriteFile(dir / "plain.log", "");
    EXPECT_EQ(RefusedLogFileReason(dir / "plain.log"), "");
}
