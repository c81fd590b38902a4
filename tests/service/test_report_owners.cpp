// Reports in a sticky hot folder that a second user may write: a report
// takes only its owner's files into its set (any file when root wrote it),
// so a report forged by one user never prints or moves another's fax.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "OtherUser.h"
#include "cupsd_fixture.h"
#include "test_print_support.h"

using printtest::SetAgeHours;
using printtest::WriteFax;
using printtest::WriteReport;
using workertest::CountLinesContaining;
using workertest::Entries;
using workertest::FindLine;
using workertest::LogLines;

using enum FileResult;

namespace {

class ReportOwners : public printtest::SharedHotFolderTest {
protected:
    void UserWritesReport(const std::string& name, const std::vector<std::string>& lines) {
        AsUser([&] {
            WriteReport(In(name), lines);
            return 0;
        });
    }
    uid_t OwnerOf(const std::string& path) const {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
    }

    std::string ErrorFolder() const { return worker_->FStart.settings.errorDir; }
};

}  // namespace

// Root's faxes F0001001.tif, F0002001.tif and F0003001.tif wait without a
// report of their own. The second user forges a report that names
// F0001001.tif beside a fax of the user's own, one whose base would take
// F0002001.tif as an extra page, and a faulty one that names F0003001.tif.
// None takes root's fax: the first set is short of it and goes to the error
// folder without it, the second is an empty set, the third goes to the
// error folder alone; the faxes print as files without a report. The user's own report prints its
// set, and root's report takes the user's file.
TEST_F(ReportOwners, AForgedReportTakesNoFaxOfAnotherOwner) {
    REQUIRE_OTHER_USER(user);
    QUORVEX_REQUIRE_CUPSD(cupsd);
    static std::atomic<int> counter{0};
    const std::string queue = "rown" + std::to_string(++counter);
    cupsd->AddQueue(queue, "raw");

    for (const char* name : {"F0001001.tif", "F0002001.tif", "F0003001.tif"}) {
        WriteFax(In(name));
        SetAgeHours(In(name), 25);
    }
    UserWritesFax("EVIL1001.tif");
    UserWritesReport("EVIL1.rxr",
                     {"ResultCode: 0", "PagesReceived: 2", "#FILES: 2", "EVIL1001.tif", "F0001001.tif", "END"});
    UserWritesReport("F0002.rxr", {"ResultCode: 0", "PagesReceived: 1", "#FILES: 0", "END"});
    UserWritesReport("EVIL3.rxr", {"ResultCode: 3", "PagesReceived: 1", "#FILES: 1", "F0003001.tif", "END"});
    for (const char* name : {"OWN01001.tif", "OWN01002.tif", "USR01001.tif"}) UserWritesFax(name);
    UserWritesReport("OWN01.rxr", {"ResultCode: 0", "PagesReceived: 2", "#FILES: 1", "OWN01001.tif", "END"});
    WriteReport(In("ROOT1.rxr"), {"ResultCode: 0", "PagesReceived: 1", "#FILES: 1", "USR01001.tif", "END"});
    ASSERT_EQ(OwnerOf(In("EVIL1.rxr")), user.uid);
    ASSERT_EQ(OwnerOf(In("F0001001.tif")), 0u);

    worker_->FStart.settings.printer = queue;
    worker_->FStart.settings.reportMode = true;
    worker_->Resume();
    worker_->WaitFor();

    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_TRUE(Entries(source_).empty());
    EXPECT_EQ(Entries(ErrorFolder()), (std::set<std::string>{"EVIL1.rxr", "EVIL1001.tif", "EVIL3.rxr"}));
    EXPECT_EQ(Entries(dest_),
              (std::set<std::string>{"F0001001.tif", "F0002001.tif", "F0003001.tif", "F0002.rxr", "OWN01.rxr",
                                     "OWN01001.tif", "OWN01002.tif", "ROOT1.rxr", "USR01001.tif"}));
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 6);

    const auto lines = LogLines(*worker_);
    const int forged = FindLine(lines, "FOUND ERROR IN RXR FILE : EVIL1.rxr - Total .tiff files: 1");
    ASSERT_GE(forged, 0);
    EXPECT_GT(FindLine(lines, "MISSING FILE            : F0001001.tif"), forged);
    EXPECT_GE(FindLine(lines, "Found RXR File          : F0002.rxr - Total .tiff files: 0"), 0);
    EXPECT_GE(FindLine(lines, "Found RXR File          : OWN01.rxr - Total .tiff files: 2"), 0);
    EXPECT_GE(FindLine(lines, "Found RXR File          : ROOT1.rxr - Total .tiff files: 1"), 0);
    for (const char* name : {"F0001001.tif", "F0002001.tif", "F0003001.tif"}) {
        EXPECT_EQ(CountLinesContaining(lines, "TIFF WITHOUT RXR FILE   : " + In(name)), 1) << name;
        EXPECT_EQ(CountLinesContaining(lines, "Found file              : " + In(name)), 1) << name;
    }
}

// The set is built, then the user's file under a name of the set is
// replaced by root's fax before the set moves: the fax stays where it is.
// The user may remove the entry (it is the user's) but not root's that
// follows, so the look before the move is what keeps the fax.
TEST_F(ReportOwners, AFileThatChangedOwnerSinceTheSetWasReadIsNotMoved) {
    REQUIRE_OTHER_USER(user);
    UserWritesFax("EVIL2001.tif");
    UserWritesReport("EVIL2.rxr",
                     {"ResultCode: 0", "PagesReceived: 2", "#FILES: 2", "EVIL2001.tif", "EVIL2002.tif", "END"});
    APR_FILE_RXR report;
    report.ReportName = "EVIL2.rxr";
    worker_->ReadRxrFile(report);
    ASSERT_EQ(report.FoundCount, 1);
    ASSERT_EQ(report.ErrorText, "Missing tif files");

    AsUser([&] { return ::unlink(In("EVIL2001.tif").c_str()); });
    WriteFax(In("EVIL2001.tif"));
    EXPECT_EQ(worker_->MoveRxrSet(ErrorFolder(), report), Pending);
    EXPECT_EQ(Entries(source_), (std::set<std::string>{"EVIL2001.tif"}));
    EXPECT_EQ(OwnerOf(In("EVIL2001.tif")), 0u);
    EXPECT_EQ(Entries(ErrorFolder()), (std::set<std::string>{"EVIL2.rxr"}));
}

// How a set is built from the owners of the files: the user's report takes
// the user's files and treats root's as missing, named or as extra pages;
// root's report takes both.
TEST_F(ReportOwners, TheSetHoldsOnlyFilesTheReportsOwnerMayTake) {
    REQUIRE_OTHER_USER(user);
    const std::vector<std::string> lines{"ResultCode: 0", "PagesReceived: 4", "#FILES: 2",
                                         "A1B2C001.tif",  "A1B2C002.tif",     "END"};
    const struct {
        const char* what;
        bool reportOfUser;
        std::vector<std::string> expectedSet, expectedFound;
        int32_t missing;
        std::string errorText;
    } cases[] = {
        // clang-format off
        // 001 and 003 are the user's, 002 and 004 root's.
        {"the user's report", true, {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif"},
         {"A1B2C001.tif", "A1B2C003.tif"}, 1, "Missing tif files"},
        {"root's report", false, {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif", "A1B2C004.tif"},
         {"A1B2C001.tif", "A1B2C002.tif", "A1B2C003.tif", "A1B2C004.tif"}, 0, "More tif files found"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : Entries(source_)) ::unlink(In(name).c_str());
        UserWritesFax("A1B2C001.tif");
        UserWritesFax("A1B2C003.tif");
        WriteFax(In("A1B2C002.tif"));
        WriteFax(In("A1B2C004.tif"));
        if (c.reportOfUser) {
            UserWritesReport("A1B2C.rxr", lines);
        } else {
            WriteReport(In("A1B2C.rxr"), lines);
        }
        APR_FILE_RXR report;
        report.ReportName = "A1B2C.rxr";
        worker_->ReadRxrFile(report);
        std::vector<std::string> set;
        std::vector<std::string> found;
        for (const auto& record : report.Files) {
            set.push_back(record->FileName);
            if (record->Found) found.push_back(record->FileName);
        }
        EXPECT_EQ(set, c.expectedSet);
        EXPECT_EQ(found, c.expectedFound);
        EXPECT_EQ(report.FoundCount, static_cast<int32_t>(c.expectedFound.size()));
        EXPECT_EQ(report.MissingCount, c.missing);
        EXPECT_EQ(report.ErrorText, c.errorText);
    }
}

// A fax of a report's set that is still being written when the run reaches
// the report: the whole set and its report wait, the job goes on, and the
// first run after the writer has closed the fax prints the set whole.
TEST_F(ReportOwners, ASetWithAFaxStillBeingWrittenWaitsWholeForTheNextRun) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    static std::atomic<int> counter{0};
    const std::string queue = "rheld" + std::to_string(++counter);
    cupsd->AddQueue(queue, "raw");
    for (const char* name : {"SET01001.tif", "SET01002.tif"}) WriteFax(In(name));
    WriteReport(In("SET01.rxr"),
                {"ResultCode: 0", "PagesReceived: 2", "#FILES: 2", "SET01001.tif", "SET01002.tif", "END"});
    {
        workertest::OtherProcessHolding writer(In("SET01002.tif"), workertest::HoldKind::OpenForWriting);
        worker_->FStart.settings.printer = queue;
        worker_->FStart.settings.reportMode = true;
        worker_->Resume();
        worker_->WaitFor();
    }
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 0);
    EXPECT_EQ(Entries(source_), (std::set<std::string>{"SET01.rxr", "SET01001.tif", "SET01002.tif"}));
    EXPECT_TRUE(Entries(dest_).empty());
    EXPECT_TRUE(Entries(ErrorFolder()).empty());
    EXPECT_EQ(CountLinesContaining(LogLines(*worker_),
                                   "FILE HELD BY A WRITER   : '" + In("SET01002.tif") + "', LEFT FOR THE NEXT RUN"),
              1);

    worker_ = printtest::MakePrintWorker(source_, dest_, logs_);
    worker_->FStart.settings.printer = queue;
    worker_->FStart.settings.reportMode = true;
    worker_->Resume();
    worker_->WaitFor();
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 2);
    EXPECT_TRUE(Entries(source_).empty());
    EXPECT_EQ(Entries(dest_), (std::set<std::string>{"SET01.rxr", "SET01001.tif", "SET01002.tif"}));
}

// A set that passed its test for writers is printed and moved whole with
// its report, also when a writer opens one of its faxes after the test:
// that fax's printing has begun, and it does not split the set.
TEST_F(ReportOwners, ASetThatPassedItsTestLeavesWholeWhenAWriterOpensAFaxAfterwards) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    static std::atomic<int> counter{0};
    const std::string queue = "rlate" + std::to_string(++counter);
    cupsd->AddQueue(queue, "raw");
    for (const char* name : {"SET02001.tif", "SET02002.tif"}) WriteFax(In(name));
    WriteReport(In("SET02.rxr"),
                {"ResultCode: 0", "PagesReceived: 2", "#FILES: 2", "SET02001.tif", "SET02002.tif", "END"});
    worker_->FStart.settings.printer = queue;
    worker_->FStart.settings.reportMode = true;
    worker_->FPrinterStatus = std::make_unique<CPrinterStatus>(queue);
    APR_FILE_RXR report;
    report.ReportName = "SET02.rxr";
    worker_->ReadRxrFile(report);
    ASSERT_EQ(report.ErrorText, "");
    {
        workertest::OtherProcessHolding writer(In("SET02002.tif"), workertest::HoldKind::OpenForWriting);
        EXPECT_EQ(worker_->PrintRxrSet(report), Pending);
    }
    EXPECT_EQ(worker_->FErrorText.Get(), "");
    EXPECT_EQ(worker_->FCounters.tiffPrinted, 2);
    EXPECT_TRUE(Entries(source_).empty());
    EXPECT_EQ(Entries(dest_), (std::set<std::string>{"SET02.rxr", "SET02001.tif", "SET02002.tif"}));
    EXPECT_EQ(CountLinesContaining(LogLines(*worker_), "FILE HELD BY A WRITER"), 0);
}
