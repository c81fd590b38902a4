#pragma once
// Where the print-job dialog and the job inspector get the installed
// printers from. The program hands in SpoolerPrinterSource (the spooler's
// list, read anew at each question); tests hand in a list of their own.
//
// A spooler that accepts and does not answer keeps each question waiting
// for its time-out, so the window asks through Ask: the spooler's source
// asks on a thread of its own and hands the answer back on the window's
// thread; the window shows what it has until then. An answer says whether
// the spooler answered at all: a time-out is no list, never a list of no
// printers, and the one who asked asks again after kRetryAfter.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/JobInspector.h"  // PrinterEntry

class ServiceCallThread;

class PrinterSource {
public:
    struct Answer {
        std::vector<PrinterEntry> printers;
        std::string defaultName;  // asked only when wanted
        bool answered = true;     // false: the spooler gave none, the rest is empty
    };
    static constexpr std::chrono::milliseconds kRetryAfter{1000};
    using Then = std::function<void(const Answer&)>;

    virtual ~PrinterSource() = default;
    // The installed printers in the spooler's order.
    virtual std::vector<PrinterEntry> Printers() = 0;
    virtual std::string DefaultPrinterName() = 0;
    // Hands the printers (and, with `withDefault`, the default printer's
    // name) to `then` on the window's thread; nothing when `receiver` is gone
    // by then. This one answers at once, for lists that need no waiting.
    virtual void Ask(QObject& receiver, bool withDefault, Then then);
};

class SpoolerPrinterSource final : public PrinterSource {
public:
    SpoolerPrinterSource();
    ~SpoolerPrinterSource() override;
    std::vector<PrinterEntry> Printers() override;
    std::string DefaultPrinterName() override;
    // Questions run one after the other on the source's thread; its
    // destruction waits for the one in hand (the spooler's time-out bounds it).
    void Ask(QObject& receiver, bool withDefault, Then then) override;
    // True from Ask until the last answer has been handed over.
    bool Asking() const;

private:
    std::unique_ptr<ServiceCallThread> calls_;
};
