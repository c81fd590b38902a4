// The printer list against a private cupsd.

#include <gtest/gtest.h>

#include "Cenumprinters.h"
#include "cupsd_fixture.h"

namespace {

// Returns the index of the first listed queue with this name, or -1 when none matches.
int Find(const CEnumPrinters& printers, const std::string& name) {
    for (int i = 0; i < printers.GetPrinterCount(); ++i) {
        if (printers.GetPrinterName(i) == name) return i;
    }
    return -1;
}

TEST(PrinterList, ListsEveryQueueWithItsTextsInStep) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("list_pdf", "pdf", {"-L", "Front desk", "-o", "printer-is-shared=true"});
    cupsd->AddQueue("list_raw", "raw", {"-o", "printer-is-shared=false"});

    CEnumPrinters printers;
    EXPECT_TRUE(printers.FAnswered);
    ASSERT_GE(printers.GetPrinterCount(), 2);
    // The five lists are parallel: each has FPrinterCount entries, so one index gives the name,
    // location, share, port and driver of the same queue.
    for (const auto* list : {&printers.FPrinterNames, &printers.FLocations, &printers.FShareNames, &printers.FPortNames,
                             &printers.FDriverNames}) {
        EXPECT_EQ(list->size(), static_cast<size_t>(printers.FPrinterCount));
    }

    const int pdf = Find(printers, "list_pdf");
    ASSERT_GE(pdf, 0);
    EXPECT_EQ(printers.GetLocation(pdf), "Front desk");
    EXPECT_EQ(printers.GetDriverName(pdf), "Generic PDF Printer");
    EXPECT_EQ(printers.GetShareName(pdf), "list_pdf");
    // The port is built from "qvxtest:", the daemon's base folder and "/queues/" plus the queue
    // name.
    EXPECT_EQ(printers.GetPortName(pdf), "qvxtest:" + cupsd->Base() + "/queues/list_pdf");

    const int raw = Find(printers, "list_raw");
    ASSERT_GE(raw, 0);
    // A queue added without -L and not shared reads an empty location and an empty share name.
    EXPECT_EQ(printers.GetLocation(raw), "");
    EXPECT_EQ(printers.GetShareName(raw), "");
    EXPECT_EQ(printers.GetDriverName(raw), "Local Raw Printer");

    const int last = printers.GetPrinterCount() - 1;
    EXPECT_EQ(printers.GetPrinterName(last), printers.FPrinterNames.back());
    // Negative, just-past-the-end and far-out indexes all read empty text from every getter.
    for (int outside : {-1, printers.GetPrinterCount(), 1000000}) {
        EXPECT_EQ(printers.GetPrinterName(outside), "");
        EXPECT_EQ(printers.GetLocation(outside), "");
        EXPECT_EQ(printers.GetShareName(outside), "");
        EXPECT_EQ(printers.GetPortName(outside), "");
        EXPECT_EQ(printers.GetDriverName(outside), "");
    }

    // A snapshot: a queue added later is seen by a new object only.
    cupsd->AddQueue("list_late", "raw");
    // The list is taken when the object is built, so the older object does not see the new queue.
    EXPECT_EQ(Find(printers, "list_late"), -1);
    EXPECT_GE(Find(CEnumPrinters(), "list_late"), 0);
}

TEST(PrinterList, DefaultPrinterIsReadAtEachCall) {
    QUORVEX_REQUIRE_CUPSD(cupsd);
    cupsd->AddQueue("default_q", "raw");
    CEnumPrinters printers;
    cupsd->Client({"lpadmin", "-d", "default_q"});
    // Not cached: setting the default and then removing the queue both show at the very next call
    // on the same object.
    EXPECT_EQ(printers.GetDefaultPrinterName(), "default_q");
    cupsd->Client({"lpadmin", "-x", "default_q"});
    EXPECT_EQ(printers.GetDefaultPrinterName(), "");
}

}  // namespace
