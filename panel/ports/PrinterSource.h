#pragma once
// Where the print-job dialog gets the installed printers from. The program
// hands in SpoolerPrinterSource (the spooler's list, read anew at each call,
// as each use of the list in the dialog asks for it); tests hand in a list
// of their own.

#include <string>
#include <vector>

#include "models/JobInspector.h"  // PrinterEntry

class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    // The installed printers in the spooler's order.
    virtual std::vector<PrinterEntry> Printers() = 0;
    virtual std::string DefaultPrinterName() = 0;
};

class SpoolerPrinterSource final : public PrinterSource {
public:
    std::vector<PrinterEntry> Printers() override;
    std::string DefaultPrinterName() override;
};
