/*
 * Gets the installed printers, and the default printer's name when wanted, from the spooler. The
 * base Ask answers at once through Printers and DefaultPrinterName. The spooler source runs
 * AskSpooler on a ServiceCallThread and hands each answer back through a callback that does
 * nothing once the receiver is gone.
 */
#include "ports/PrinterSource.h"

#include "Cenumprinters.h"
#include "SpoolerError.h"
#include "window/ServiceCallThread.h"

namespace {

PrinterSource::Answer AskSpooler(bool withDefault) {
    std::optional<std::vector<PrinterEntry>> printers = jobinspector::InstalledPrinters();
    // No list means the spooler gave no answer, which is reported apart from an empty list.
    if (!printers) return {{}, {}, false};
    PrinterSource::Answer answer{std::move(*printers), {}, true};
    if (withDefault) {
        answer.defaultName = CEnumPrinters().GetDefaultPrinterName();
        // No default is an answer; a spooler that stopped answering between
        // the two questions is not.
        const SpoolerError error = GetSpoolerLastError();
        // An empty name with NoDefaultPrinter keeps the list; an empty name with another error
        // discards everything.
        if (answer.defaultName.empty() && error != SpoolerError::None && error != SpoolerError::NoDefaultPrinter)
            return {{}, {}, false};
    }
    return answer;
}

}  // namespace

void PrinterSource::Ask(QObject& /*receiver*/, bool withDefault, Then then) {
    then({Printers(), withDefault ? DefaultPrinterName() : std::string()});
}

SpoolerPrinterSource::SpoolerPrinterSource() = default;

SpoolerPrinterSource::~SpoolerPrinterSource() = default;

std::vector<PrinterEntry> SpoolerPrinterSource::Printers() {
    // Here an unreadable list reads as no printers, unlike AskSpooler.
    return jobinspector::InstalledPrinters().value_or(std::vector<PrinterEntry>());
}

std::string SpoolerPrinterSource::DefaultPrinterName() { return CEnumPrinters().GetDefaultPrinterName(); }

void SpoolerPrinterSource::Ask(QObject& receiver, bool withDefault, Then then) {
    // Made at the first question, on the window's thread, whose event loop
    // takes the answers.
    if (!calls_) calls_ = std::make_unique<ServiceCallThread>();
    calls_->Run(
        [withDefault, receiver = QPointer<QObject>(&receiver), then = std::move(then)]() -> ServiceCallThread::Then {
            Answer answer = AskSpooler(withDefault);
            return [receiver, then, answer = std::move(answer)] {
                if (receiver) then(answer);
            };
        });
}

// Before the first Ask there is no thread, and this reads false.
bool SpoolerPrinterSource::Asking() const { return calls_ && calls_->Busy(); }
