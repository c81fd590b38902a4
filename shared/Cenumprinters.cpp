/*
 * Takes a snapshot of the printers the spooler reports into five parallel lists, with the same
 * index in each list for the same printer. The constructor and EnumeratePrinters fill the lists,
 * and the getters read them by index. FAnswered tells an empty list from a spooler that gave no
 * answer.
 */
#include "Cenumprinters.h"

#include <new>
#include <optional>

#include "Spooler.h"

CEnumPrinters::CEnumPrinters() : FPrinterCount(0), FAnswered(false) { EnumeratePrinters(); }

CEnumPrinters::~CEnumPrinters() = default;

// Everything is cleared before the query, so a failed call leaves empty lists with FAnswered false
// rather than stale entries.
void CEnumPrinters::EnumeratePrinters() {
    FPrinterCount = 0;
    FAnswered = false;
    FPrinterNames.clear();
    FLocations.clear();
    FShareNames.clear();
    FPortNames.clear();
    FDriverNames.clear();
    std::optional<std::vector<PrinterInfo2>> printers;
    try {
        printers = EnumPrinters();
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!printers) return;
    FAnswered = true;
    // Every printer adds one entry to each list and one to the count, which keeps the lists and
    // FPrinterCount the same length.
    for (const PrinterInfo2& printer : *printers) {
        FPrinterNames.push_back(printer.printerName);
        FShareNames.push_back(printer.shareName);
        FLocations.push_back(printer.location);
        FPortNames.push_back(printer.portName);
        FDriverNames.push_back(printer.driverName);
        ++FPrinterCount;
    }
}

int32_t CEnumPrinters::GetPrinterCount() const { return FPrinterCount; }

std::string CEnumPrinters::Entry(const std::vector<std::string>& list, int32_t index) const {
    // The lists are public; a caller that shortened one must not make a
    // getter read past its end.
    if (index < 0 || index >= FPrinterCount || static_cast<size_t>(index) >= list.size()) return std::string();
    // The index is inside both FPrinterCount and the list itself; any index outside them gives "".
    return list[static_cast<size_t>(index)];
}

std::string CEnumPrinters::GetPrinterName(int32_t index) const { return Entry(FPrinterNames, index); }
std::string CEnumPrinters::GetLocation(int32_t index) const { return Entry(FLocations, index); }
std::string CEnumPrinters::GetShareName(int32_t index) const { return Entry(FShareNames, index); }
std::string CEnumPrinters::GetPortName(int32_t index) const { return Entry(FPortNames, index); }
std::string CEnumPrinters::GetDriverName(int32_t index) const { return Entry(FDriverNames, index); }

std::string CEnumPrinters::GetDefaultPrinterName() const {
    std::optional<std::string> name = GetDefaultPrinter();
    // The name went through a 1000-character buffer; one that does not fit
    // counts as no default.
    if (!name || name->size() > 1000) return std::string();
    return *name;
}
