// The print job's folder listing, TIFF and report tests, and reception
// reports read from untrusted text: no spooler needed.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "WorkerFiles.h"
#include "WorkerRxrParser.h"
#include "test_print_support.h"

using printtest::MakePrintWorker;
using printtest::WriteFax;
using printtest::WriteReport;
using testsupport::TempDir;
using testsupport::WriteFile;
using workertest::Entries;
using workertest::FindLine;
using workertest::LogLines;

using enum FileResult;

namespace {

// Adds to printtest::PrintWorkerTest a helper that drains one folder listing; the tests use that
// fixture's worker_, source_, dest_, root_ and In().
class PrintFiles : public printtest::PrintWorkerTest {
protected:
    // Starts a fresh listing (a null pointer and first set to true) and calls NextFile until it
    // returns false, checking each record on the way. IsRxr must follow rxrMode, and IsTiff must
    // hold only when TIFFs are wanted outside report mode. Every record must have one page, dest_
    // as its destination and a 17-character date text. A set is returned, so the listing order
    // does not matter.
    std::set<std::string> ListAll(const std::string& folder, bool wantTiff, bool rxrMode) {
        std::set<std::string> names;
        std::unique_ptr<workerfiles::FolderListing> listing;
        FileRecord record;
        bool first = true;
        while (worker_->NextFile(folder, listing, record, wantTiff, rxrMode, first)) {
            EXPECT_TRUE(record.Found);
            EXPECT_EQ(record.IsRxr, rxrMode);
            EXPECT_EQ(record.IsTiff, !rxrMode && wantTiff);
            EXPECT_EQ(record.DestDir, dest_);
            EXPECT_EQ(record.PageCount, 1);
            EXPECT_EQ(record.FileDateText.size(), 17u);
            names.insert(record.FileName);
        }
        // NextFile clears first on its first call even when the folder yields nothing.
        EXPECT_FALSE(first);
        return names;
    }
};

}  // namespace

TEST_F(PrintFiles, ListingSortsFilesByContentAndReportExtension) {
    // Content decides what counts as a TIFF: scan.dat is a fax and notes.tif is not. The folders
    // named sub.tif and dir.rxr must never be listed.
    WriteFax(In("fax.tif"));
    WriteFax(In("scan.dat"));
    WriteFile(In("notes.tif"), "not an image");
    WriteFile(In("A1B2C.rxr"), "END\n");
    WriteFile(In("UPPER.RXR"), "END\n");
    ::mkdir(In("sub.tif").c_str(), 0755);
    ::mkdir(In("dir.rxr").c_str(), 0755);

    const struct {
        JobKind kind;
        bool wantTiff;
        bool rxrMode;
        std::set<std::string> expected;
    } cases[] = {
        {JobKind::Print, true, false, {"fax.tif", "scan.dat"}},
        {JobKind::Print, false, false, {"notes.tif", "A1B2C.rxr", "UPPER.RXR"}},
        {JobKind::Print, true, true, {"A1B2C.rxr", "UPPER.RXR"}},
        {JobKind::Print, false, true, {"A1B2C.rxr", "UPPER.RXR"}},
        // A move job never sees a TIFF file.
        {JobKind::Move, true, false, {}},
        {JobKind::Move, false, false, {"fax.tif", "scan.dat", "notes.tif", "A1B2C.rxr", "UPPER.RXR"}},
    };
    // Traced: a print job with wantTiff outside report mode lists the two faxes. Without wantTiff
    // it lists the other files, reports included. Report mode lists only the reports, in either
    // case of extension, whatever wantTiff says.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("job type ") + (c.kind == JobKind::Print ? "print" : "move") + " wantTiff " +
                     std::to_string(c.wantTiff) + " rxr " + std::to_string(c.rxrMode));
        // The same worker serves every case, so only the job kind changes between them.
        worker_->FStart.settings.kind = c.kind;
        EXPECT_EQ(ListAll(source_, c.wantTiff, c.rxrMode), c.expected);
        // A trailing separator on the folder must not change the result.
        EXPECT_EQ(ListAll(source_ + "/", c.wantTiff, c.rxrMode), c.expected) << "with a trailing separator";
    }
}

TEST_F(PrintFiles, ListingGoesOnWhileFilesLeaveTheFolder) {
    for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif"}) WriteFax(In(name));
    std::unique_ptr<workerfiles::FolderListing> listing;
    FileRecord record;
    bool first = true;
    std::set<std::string> seen;
    while (worker_->NextFile(source_, listing, record, true, false, first)) {
        seen.insert(record.FileName);
        // Each file is moved out as soon as it is returned, yet the listing must still reach all
        // four and leave nothing behind. Since seen is a set, the test shows that every name came
        // back, not how often.
        ASSERT_EQ(::rename(In(record.FileName).c_str(), (dest_ + "/" + record.FileName).c_str()), 0);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a.tif", "b.tif", "c.tif", "d.tif"}));
    EXPECT_TRUE(Entries(source_).empty());
}

TEST_F(PrintFiles, MissingFolderHasNoEntries) {
    std::unique_ptr<workerfiles::FolderListing> listing;
    FileRecord record;
    record.FileName = "stale";
    bool first = true;
    // A folder that does not exist returns false at once and still clears first.
    EXPECT_FALSE(worker_->NextFile(root_ / "nowhere", listing, record, true, false, first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(record.FileName.empty()) << "the record is reset even when nothing is found";
}

TEST_F(PrintFiles, ReportOfATiffFileIsFoundByTheFirstFiveCharacters) {
    WriteFile(In("ABCDE.rxr"), "");
    WriteFile(In("AB.ti.rxr"), "");
    ::mkdir(In("FOLDR.rxr").c_str(), 0755);
    const struct {
        std::string name;
        bool expected;
    } cases[] = {
        {"ABCDE001.tif", true},  {"ABCDE9.tif", true}, {"AB.tif", true}, {"ABCDX001.tif", false},
        {"abcde001.tif", false}, {"a.tif", false},     {"ABCDE", false}, {"FOLDR001.tif", false},
    };
    // Traced: ABCDE001.tif takes its first five characters, ABCDE, and ABCDE.rxr exists. AB.tif
    // gives "AB.ti", which matches AB.ti.rxr. abcde001.tif finds nothing, so the match is
    // case-sensitive here. FOLDR.rxr is a folder and does not count. The bare name ABCDE is false
    // even though ABCDE.rxr exists.
    for (const auto& c : cases) EXPECT_EQ(worker_->RxrFileExists(c.name), c.expected) << c.name;
}

// The text of a report, parsed without looking at any file.
TEST(RxrText, KeysEndAndFileNames) {
    // The cases show that a report is complete when END is seen, or without END when both
    // ResultCode and PagesReceived hold numbers. The "key without value" and "keys are
    // case-sensitive" cases each lose ResultCode and so stay incomplete. ResultCode defaults to -1
    // and PagesReceived and FileCount to 0. A value that is not a number, or that overflows int32
    // like 9999999999, keeps the default. Names after END are ignored.
    const struct {
        const char* what;
        // The control-byte text is built with an explicit length of 21: 10 for "#FILES: 1\n", 7
        // for the name line with its NUL and 4 for "END\n". A plain literal would stop at the NUL.
        std::string text;
        bool complete;
        int32_t resultCode, pagesReceived, fileCount;
        std::vector<std::string> names;
        // Expected true where a name is rejected or repeated: a folder part, "..", a backslash
        // path, an absolute path, a control byte or the report's own name. Such a report is never
        // complete; rejected names are dropped and the rest are kept.
        bool fault;
    } cases[] = {
        {"full report",
         "ResultCode: 0\nPagesReceived: 3\n#FILES: 2\nA.tif\nB.tif\nEND\nC.tif\n",
         true,
         0,
         3,
         2,
         {"A.tif", "B.tif"},
         false},
        {"no END, both keys", "ResultCode: 0\r\nPagesReceived: 2\r\n", true, 0, 2, 0, {}, false},
        {"END without pages", "  ResultCode: 7  \nEND\n", true, 7, 0, 0, {}, false},
        {"neither END nor pages", "ResultCode: 0\n#FILES: 1\nA.tif\n", false, 0, 0, 1, {"A.tif"}, false},
        {"bad numbers", "ResultCode: zero\nPagesReceived: 9999999999\n#FILES: two\nEND\n", true, -1, 0, 0, {}, false},
        {"key without value", "ResultCode: \nPagesReceived: 1\n", false, -1, 1, 0, {}, false},
        {"keys are case-sensitive", "resultcode: 0\nPagesReceived: 1\nend\n", false, -1, 1, 0, {}, false},
        {"ENDX is a name and the end", "#FILES: 1\nA.tif\nENDX\nB.tif\n", true, -1, 0, 1, {"A.tif", "ENDX"}, false},
        {"empty lines skipped", "#FILES: 1\n\n   \nA.tif\nEND", true, -1, 0, 1, {"A.tif"}, false},
        {"folder part", "ResultCode: 0\nPagesReceived: 1\n#FILES: 1\nsub/A.tif\nEND\n", false, 0, 1, 1, {}, true},
        {"parent", "ResultCode: 0\nPagesReceived: 1\n#FILES: 1\n..\nEND\n", false, 0, 1, 1, {}, true},
        {"windows path", "ResultCode: 0\nPagesReceived: 1\n#FILES: 1\n..\\A.tif\nEND\n", false, 0, 1, 1, {}, true},
        {"absolute", "ResultCode: 0\nPagesReceived: 1\n#FILES: 1\n/etc/passwd\nEND\n", false, 0, 1, 1, {}, true},
        {"control byte", std::string("#FILES: 1\nA\0.tif\nEND\n", 21), false, -1, 0, 1, {}, true},
        {"named twice", "#FILES: 2\nA.tif\nA.tif\nEND\n", false, -1, 0, 2, {"A.tif"}, true},
        {"safe names beside an unsafe one",
         "#FILES: 3\nA.tif\n../B.tif\nC.tif\nEND\n",
         false,
         -1,
         0,
         3,
         {"A.tif", "C.tif"},
         true},
        {"names itself", "#FILES: 1\nR.rxr\nEND\n", false, -1, 0, 1, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument is the report's own name, which the "names itself" case expects to
        // be rejected.
        const rxr::ReportText report = rxr::ParseReportText(c.text, "R.rxr");
        EXPECT_EQ(report.Complete(), c.complete);
        EXPECT_EQ(report.ResultCode, c.resultCode);
        EXPECT_EQ(report.PagesReceived, c.pagesReceived);
        EXPECT_EQ(report.FileCount, c.fileCount);
        EXPECT_EQ(report.Names, c.names);
        EXPECT_EQ(!report.Fault.empty(), c.fault);
    }
}

TEST(RxrText, LongLinesAreReadInPieces) {
    // 999 characters make a piece; the rest of the line is read as a line of its own.
    const std::string longName(999, 'x');
    // Traced: the name line is 999 x's followed by "A.tif". The first piece ends after the x's, so
    // "A.tif" becomes a second name.
    const rxr::ReportText split = rxr::ParseReportText("#FILES: 1\n" + longName + "A.tif\nEND\n");
    EXPECT_EQ(split.Names, (std::vector<std::string>{longName, "A.tif"}));
    EXPECT_TRUE(split.Complete());

    // A key only counts at the start of a piece.
    const rxr::ReportText hidden = rxr::ParseReportText(std::string(1000, ' ') + "x END\n");
    // The 1000 spaces split into a piece of 999 spaces and a piece starting " x END". That piece
    // begins with "x", not END, so END is not seen.
    EXPECT_FALSE(hidden.SawEnd);
    const rxr::ReportText atPiece = rxr::ParseReportText(std::string(999, 'y') + "END\n");
    // Here the second piece starts exactly with END.
    EXPECT_TRUE(atPiece.SawEnd);
}

TEST(RxrText, TooManyNamesMakeTheReportCorrupt) {
    std::string text = "ResultCode: 0\nPagesReceived: 1\n#FILES: 1\n";
    // i runs from 0 through kMaxNamedFiles inclusive, which is one name more than the limit, even
    // though only one file is announced.
    for (size_t i = 0; i <= rxr::kMaxNamedFiles; ++i) text += "F" + std::to_string(i) + ".tif\n";
    const rxr::ReportText report = rxr::ParseReportText(text + "END\n");
    EXPECT_FALSE(report.Fault.empty());
    EXPECT_FALSE(report.Complete());
    // Names up to the limit are kept.
    EXPECT_EQ(report.Names.size(), rxr::kMaxNamedFiles);
}

TEST(RxrFile, UnreadableOrOversizedReportsAreNotComplete) {
    TempDir dir{"quorvex-rxr"};
    EXPECT_FALSE(rxr::ReadReportFile(dir / "missing.rxr", "missing.rxr").Opened);

    // Opening a FIFO for reading with no writer would normally wait. The read must give up instead
    // of blocking and report that nothing was opened.
    ASSERT_EQ(::mkfifo((dir / "pipe.rxr").c_str(), 0644), 0);
    const auto started = std::chrono::steady_clock::now();
    const rxr::ReportText pipe = rxr::ReadReportFile(dir / "pipe.rxr", "pipe.rxr");
    EXPECT_FALSE(pipe.Opened);
    EXPECT_FALSE(pipe.Complete());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "a pipe must not block";

    // Endless junk with the keys at the start and no END within the bound.
    std::string junk = "ResultCode: 0\nPagesReceived: 1\n";
    // The keys alone would make the text complete, but with kMaxReportBytes of junk and no END the
    // read stops at the bound, leaving the report incomplete.
    junk += std::string(rxr::kMaxReportBytes, 'z');
    WriteFile(dir / "big.rxr", junk);
    const rxr::ReportText big = rxr::ReadReportFile(dir / "big.rxr", "big.rxr");
    EXPECT_TRUE(big.Opened);
    EXPECT_FALSE(big.Complete());

    // The bound counts only until END: what follows it is never read.
    WriteFile(dir / "tail.rxr", "ResultCode: 0\nEND\n" + std::string(rxr::kMaxReportBytes, 'z'));
    // The same amount of junk, but placed after END.
    EXPECT_TRUE(rxr::ReadReportFile(dir / "tail.rxr", "tail.rxr").Complete());
}

TEST_F(PrintFiles, ReportSetTakesNamedFilesThenExtraPages) {
    const struct {
        const char* what;
        std::vector<std::string> reportLines;
        std::vector<std::string> present;
        std::vector<std::string> expectedSet;
        int32_t found, missing;
        std::string errorText;
    } cases[] = {
        {"an extra page beyond the named ones",
         {"ResultCode: 0", "PagesReceived: 3", "#FILES: 2", "A1B2C001.tif", "A1B2C002.tif", "END"},
         {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif"},
         {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif"},
         3,
         0,
         "More tif files found"},
        {"a named file is missing",
         {"ResultCode: 0", "PagesReceived: 3", "#FILES: 2", "A1B2C001.tif", "A1B2C002.tif", "END"},
         {"A1B2C001.tif"},
         {"A1B2C001.tif", "A1B2C002.tif"},
         1,
         1,
         "Missing tif files"},
        {"fewer names than announced",
         {"ResultCode: 0", "PagesReceived: 3", "#FILES: 3", "A1B2C001.tif", "A1B2C002.tif", "END"},
         {"A1B2C001.tif", "A1B2C002.tif"},
         {"A1B2C001.tif", "A1B2C002.tif"},
         2,
         1,
         "Missing tif files"},
        {"15 missing numbers end the search",
         {"ResultCode: 0", "PagesReceived: 4", "#FILES: 0", "END"},
         {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif", "A1B2C013.tif"},
         {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif"},
         3,
         0,
         "More tif files found"},
        {"hexadecimal numbers",
         {"ResultCode: 0", "PagesReceived: 11"},
         {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif", "A1B2C004.tif", "A1B2C005.tif", "A1B2C006.tif",
          "A1B2C007.tif", "A1B2C008.tif", "A1B2C009.tif", "A1B2C00A.tif", "A1B2C00B.tif"},
         {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif", "A1B2C004.tif", "A1B2C005.tif", "A1B2C006.tif",
          "A1B2C007.tif", "A1B2C008.tif", "A1B2C009.tif", "A1B2C00A.tif", "A1B2C00B.tif"},
         11,
         0,
         "More tif files found"},
        {"no extra pages without PagesReceived", {"ResultCode: 0", "END"}, {"A1B2C001.tif"}, {}, 0, 0, ""},
        {"a named page is not taken again as an extra page",
         {"ResultCode: 0", "PagesReceived: 1", "#FILES: 1", "A1B2C002.tif", "END"},
         {"A1B2C002.tif", "A1B2C003.tif"},
         {"A1B2C002.tif", "A1B2C003.tif"},
         2,
         0,
         "More tif files found"},
        {"transcription error", {"ResultCode: 5", "PagesReceived: 1", "END"}, {}, {}, 0, 0, "Transcription error"},
        {"corrupt", {"PagesReceived: 1"}, {}, {}, 0, 0, "RXR file corrupt"},
    };
    // Each case starts from an emptied source folder holding only A1B2C.rxr and the listed TIFFs.
    // Those files contain the bytes "tiff" rather than images.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : Entries(source_)) ::unlink(In(name).c_str());
        WriteReport(In("A1B2C.rxr"), c.reportLines);
        for (const auto& name : c.present) WriteFile(In(name), "tiff");
        APR_FILE_RXR report;
        report.ReportName = "A1B2C.rxr";
        worker_->ReadRxrFile(report);
        std::vector<std::string> set;
        for (const auto& record : report.Files) set.push_back(record->FileName);
        // Numbers count in hexadecimal, as the 00A and 00B case shows. In the "15 missing numbers"
        // case, after 003 the search misses 004 through 012, which is fifteen numbers (0x4 to
        // 0x12), and stops before trying 013, so 3 of 4 pages are found. A named file that is
        // absent stays in the set and counts as missing. A report announcing three names but
        // listing two gives one missing.
        EXPECT_EQ(set, c.expectedSet);
        EXPECT_EQ(report.FoundCount, c.found);
        EXPECT_EQ(report.MissingCount, c.missing);
        // The text is empty only when nothing was extra, missing or wrong, as in the case without
        // PagesReceived, where no extra pages are searched for.
        EXPECT_EQ(report.ErrorText, c.errorText);
    }
}

// Faulty sets in the last pass: to the error folder, or the run ends; a name
// that points elsewhere never moves or prints anything outside the source.
TEST_F(PrintFiles, FaultyReportSetsInTheLastPass) {
    // A real file beside the source folder that the report cases name. After every case it must
    // still exist, and nothing may be in dest_.
    const std::string outside = root_ / "outside.tif";
    const struct {
        const char* what;
        std::vector<std::string> reportLines;
        std::vector<std::string> present;
        bool stopOnCorrupted;
        FileResult expectedResult;
        std::set<std::string> expectedInErrorFolder;
        std::vector<std::string> expectedLines;
    } cases[] = {
        // clang-format off
        {"missing file",
         {"ResultCode: 0", "PagesReceived: 3", "#FILES: 2", "A1B2C001.tif", "A1B2C002.tif", "END"},
         {"A1B2C001.tif"}, false, Pending, {"A1B2C001.tif", "A1B2C.rxr"},
         {"FOUND ERROR IN RXR FILE : A1B2C.rxr - Total .tiff files: 1",
          "RESULT CODE             : 0 Missing tif files", "ERROR TEXT              : TIFF FILE NOT FOUND",
          "MISSING FILE            : A1B2C002.tif"}},
        {"names outside the source folder",
         {"ResultCode: 0", "PagesReceived: 1", "#FILES: 2", "A1B2C001.tif", "../outside.tif", "END"},
         // No name of an untrusted report is used; the extra page found by
         // the report's own base still goes with it.
         {"A1B2C001.tif"}, false, Pending, {"A1B2C001.tif", "A1B2C.rxr"},
         {"RESULT CODE             : 0 RXR file corrupt", "RXR FILE CORRUPT        : RXR FILE CORRUPT"}},
        {"absolute name", {"ResultCode: 0", "PagesReceived: 1", "#FILES: 1", outside, "END"}, {}, false, Pending,
         {"A1B2C.rxr"}, {"RXR FILE CORRUPT        : RXR FILE CORRUPT"}},
        {"stop on corrupted", {"ResultCode: 2", "PagesReceived: 1", "END"}, {}, true, RunError, {},
         {"RESULT CODE             : 2 Transcription error"}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : Entries(source_)) ::unlink(In(name).c_str());
        // Source folder, error folder and job log are emptied per case, so each case's files and
        // log lines stand alone.
        const std::string& errors = worker_->FStart.settings.errorDir;
        for (const auto& name : Entries(errors)) ::unlink((errors + "/" + name).c_str());
        ::unlink(worker_->FStart.settings.logFile.c_str());
        WriteFile(outside, "tiff");
        WriteReport(In("A1B2C.rxr"), c.reportLines);
        for (const auto& name : c.present) WriteFax(In(name));
        worker_->FStart.settings.stopOnUnreadable = c.stopOnCorrupted;
        // Cleared so the text left by an earlier stopping case cannot satisfy this one.
        worker_->FErrorText = "";

        // A pass that is not the last leaves a flawed set where it is and returns Pending,
        // whatever the report says.
        EXPECT_EQ(worker_->ProcessRxrFile("A1B2C.rxr", false), Pending);
        EXPECT_TRUE(Entries(worker_->FStart.settings.errorDir).empty()) << "an earlier pass leaves a faulty set alone";

        // Traced: the missing-file case moves the one present TIFF and the report to the error
        // folder and logs the missing name. A name pointing out of the folder makes the report
        // corrupt, yet A1B2C001.tif, found from the report's base A1B2C, goes along with it. With
        // stopOnUnreadable, a transcription error ends the run with RunError and moves nothing.
        EXPECT_EQ(worker_->ProcessRxrFile("A1B2C.rxr", true), c.expectedResult);
        EXPECT_EQ(Entries(worker_->FStart.settings.errorDir), c.expectedInErrorFolder);
        EXPECT_TRUE(workerfiles::EntryExists(outside));
        EXPECT_TRUE(Entries(dest_).empty());
        const auto lines = LogLines(*worker_);
        for (const auto& expected : c.expectedLines) EXPECT_GE(FindLine(lines, expected), 0) << expected;
        if (c.stopOnCorrupted) {
            EXPECT_EQ(worker_->FErrorText.Get(), "Transcription error");
            EXPECT_TRUE(workerfiles::EntryExists(In("A1B2C.rxr"))) << "the set stays when the run ends";
        }
    }
}

TEST_F(PrintFiles, SoundReportWithoutFilesMovesOnlyItself) {
    WriteReport(In("Q0001.rxr"), {"ResultCode: 0", "PagesReceived: 0", "#FILES: 0", "END"});
    // A complete report that names no files still returns Pending, and only the report itself
    // lands in dest_.
    EXPECT_EQ(worker_->ProcessRxrFile("Q0001.rxr", false), Pending);
    EXPECT_EQ(Entries(dest_), (std::set<std::string>{"Q0001.rxr"}));
    const auto lines = LogLines(*worker_);
    const int found = FindLine(lines, "Found RXR File          : Q0001.rxr - Total .tiff files: 0");
    EXPECT_GE(found, 0);
    // The END line must come after the Found line in the job log.
    EXPECT_GT(FindLine(lines, "END PROCESS RXR FILE    : Q0001.rxr - Total .tiff files: 0"), found);
}
