#pragma once
// The printers the spooler knows (local printers and connections), read
// once at construction, with five texts each; and the user's default
// printer, read at each call. A failure leaves the list empty (FAnswered
// tells it from a spooler without printers), and a getter out of range
// gives "".

#include <cstdint>
#include <string>
#include <vector>

class CEnumPrinters {
public:
    CEnumPrinters();
    virtual ~CEnumPrinters();

    int32_t FPrinterCount;
    // False when the spooler gave no list (not reached, or no answer in time).
    bool FAnswered;
    std::vector<std::string> FPrinterNames;
    std::vector<std::string> FLocations;
    std::vector<std::string> FShareNames;
    std::vector<std::string> FPortNames;
    std::vector<std::string> FDriverNames;

    // Replaces the lists with the spooler's current printers.
    void EnumeratePrinters();

    int32_t GetPrinterCount() const;
    std::string GetPrinterName(int32_t index) const;
    std::string GetLocation(int32_t index) const;
    std::string GetShareName(int32_t index) const;
    std::string GetPortName(int32_t index) const;
    std::string GetDriverName(int32_t index) const;
    std::string GetDefaultPrinterName() const;

private:
    std::string Entry(const std::vector<std::string>& list, int32_t index) const;
};
