#include "ports/PrinterSource.h"

#include "Cenumprinters.h"

std::vector<PrinterEntry> SpoolerPrinterSource::Printers() { return jobinspector::InstalledPrinters(); }

std::string SpoolerPrinterSource::DefaultPrinterName() { return CEnumPrinters().GetDefaultPrinterName(); }
