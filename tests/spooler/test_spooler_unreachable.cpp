// Calls against a spooler that is not there or does not answer fail with
// the right error, and in bounded time.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "Cenumprinters.h"
#include "Cprinterstatus.h"
#include "JobSubmission.h"
#include "Printer.h"
#include "Spooler.h"
#include "SpoolerConnection.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Points this thread's libcups at a server for the test's duration.
class ServerOverride {
public:
    explicit ServerOverride(const std::string& server) { cupsSetServer(server.c_str()); }
    ~ServerOverride() { cupsSetServer(nullptr); }
};

// A Unix socket that takes connections (the kernel queues them) but never
// answers: a hung spooler.
class SilentServer {
public:
    explicit SilentServer(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd_, 16) != 0) {
            ADD_FAILURE() << "cannot listen on " << path;
        }
    }
    ~SilentServer() {
        close(fd_);
        unlink(path_.c_str());
    }

    // The next connection a client made, or -1 when none comes in time.
    int Accept(int timeoutMs) {
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) != 1) return -1;
        return accept(fd_, nullptr, nullptr);
    }

private:
    std::string path_;
    int fd_ = -1;
};

class UnreachableSpooler : public ::testing::Test {
protected:
    testsupport::TempDir dir_{"qvx-spooler"};
};

TEST_F(UnreachableSpooler, MissingServerFailsAtOnceWithServerUnavailable) {
    ServerOverride server(dir_ / "no-such.sock");
    const auto start = Clock::now();
    EXPECT_EQ(OpenPrinter("office"), nullptr);
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::ServerUnavailable);
    EXPECT_FALSE(EnumPrinters().has_value());
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::ServerUnavailable);
    EXPECT_FALSE(GetDefaultPrinter().has_value());
    EXPECT_FALSE(CreatePrintJob("office", "title").has_value());
    EXPECT_FALSE(QueuePageGeometry("office").has_value());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(UnreachableSpooler, HungServerTimesOut) {
    const auto previous = GetSpoolerTimeout();
    SetSpoolerTimeout(std::chrono::milliseconds(400));
    SilentServer silent(dir_ / "hung.sock");
    ServerOverride server(dir_ / "hung.sock");
    // libcups adds one fixed wait of a second of its own after sending a
    // request; beyond that a call must not wait.
    const auto bound = std::chrono::milliseconds(400 + 1000 + 1000);

    auto start = Clock::now();
    EXPECT_EQ(OpenPrinter("office"), nullptr);
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::Timeout);
    EXPECT_LT(Clock::now() - start, bound);

    start = Clock::now();
    CPrinterStatus status("office");
    status.Refresh(true);
    EXPECT_LT(Clock::now() - start, bound);
    EXPECT_FALSE(status.FValid);
    EXPECT_EQ(status.FStatus, 0x1000u);
    EXPECT_EQ(status.FErrorText, "PRINTER_STATUS_NOT_AVAILABLE ," + SpoolerErrorText(uint32_t(SpoolerError::Timeout)));

    start = Clock::now();
    EXPECT_FALSE(EnumPrinters().has_value());
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::Timeout);
    EXPECT_LT(Clock::now() - start, bound);
    SetSpoolerTimeout(previous);
}

// A kept connection the spooler has closed is never written to again (that
// would end the process with SIGPIPE): the next call connects afresh.
TEST_F(UnreachableSpooler, KeptConnectionIsMadeAfreshOnceTheSpoolerHasClosedIt) {
    SilentServer spooler(dir_ / "closing.sock");
    ServerOverride server(dir_ / "closing.sock");
    SpoolerLink link;
    ASSERT_NE(link.Get(), nullptr);
    const int first = spooler.Accept(1000);
    ASSERT_GE(first, 0);
    ASSERT_NE(link.Get(), nullptr);
    EXPECT_EQ(spooler.Accept(100), -1) << "an open connection is kept";

    close(first);
    ASSERT_NE(link.Get(), nullptr);
    const int second = spooler.Accept(1000);
    EXPECT_GE(second, 0) << "the closed connection was kept";
    if (second >= 0) close(second);
}

TEST_F(UnreachableSpooler, SharedUnitsReportNothingButEmptyResults) {
    ServerOverride server(dir_ / "no-such.sock");
    CEnumPrinters printers;
    EXPECT_EQ(printers.GetPrinterCount(), 0);
    EXPECT_FALSE(printers.FAnswered) << "no spooler reached is no list of none";
    for (int index : {-1, 0, 1}) {
        EXPECT_EQ(printers.GetPrinterName(index), "");
        EXPECT_EQ(printers.GetLocation(index), "");
        EXPECT_EQ(printers.GetShareName(index), "");
        EXPECT_EQ(printers.GetPortName(index), "");
        EXPECT_EQ(printers.GetDriverName(index), "");
    }
    EXPECT_EQ(printers.GetDefaultPrinterName(), "");

    CPrinterStatus status("office");
    status.FAbortStatusMask = 0x1000;
    status.Refresh(false);
    EXPECT_TRUE(status.FAbortByStatus);
    EXPECT_FALSE(status.FAnyMatch);
    EXPECT_EQ(status.FErrorText,
              "PRINTER_STATUS_NOT_AVAILABLE ," + SpoolerErrorText(uint32_t(SpoolerError::ServerUnavailable)));
}

TEST_F(UnreachableSpooler, PrinterObjectRaisesInsteadOfHanging) {
    ServerOverride server(dir_ / "no-such.sock");
    TPrinter printer;
    EXPECT_TRUE(printer.Printers().empty());
    EXPECT_THROW(printer.SetPrinterIndex(0), EPrinter);
    EXPECT_THROW(printer.Handle(), EPrinter);
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    EXPECT_FALSE(printer.Printing());
    EXPECT_THROW(printer.Canvas(), EPrinter);
    EXPECT_THROW(printer.EndDoc(), EPrinter);
}

TEST(PrinterNames, NamesTheSpoolerCannotHoldAreRefusedBeforeAnyRequest) {
    // No server is needed: these never reach one.
    ServerOverride server("/nonexistent/never-used.sock");
    for (const char* name : {"", "a/b", "a b", "../printers/x", "x?y", "x#y", "quote'd", "back\\slash", "tab\t"}) {
        EXPECT_EQ(OpenPrinter(name), nullptr) << name;
        EXPECT_EQ(GetSpoolerLastError(), SpoolerError::InvalidPrinterName) << name;
    }
    EXPECT_EQ(OpenPrinter(std::string(128, 'p')), nullptr);
    EXPECT_EQ(GetSpoolerLastError(), SpoolerError::InvalidPrinterName);
}

}  // namespace
