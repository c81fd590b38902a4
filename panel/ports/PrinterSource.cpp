#include "ports/PrinterSource.h"

#include "Cenumprinters.h"
#include "window/ServiceCallThread.h"

void PrinterSource::Ask(QObject& /*receiver*/, bool withDefault, Then then) {
    then({Printers(), withDefault ? DefaultPrinterName() : std::string()});
}

SpoolerPrinterSource::SpoolerPrinterSource() = default;

SpoolerPrinterSource::~SpoolerPrinterSource() = default;

std::vector<PrinterEntry> SpoolerPrinterSource::Printers() { return jobinspector::InstalledPrinters(); }

std::string SpoolerPrinterSource::DefaultPrinterName() { return CEnumPrinters().GetDefaultPrinterName(); }

void SpoolerPrinterSource::Ask(QObject& receiver, bool withDefault, Then then) {
    // Made at the first question, on the window's thread, whose event loop
    // takes the answers.
    if (!calls_) calls_ = std::make_unique<ServiceCallThread>();
    calls_->Run([withDefault, receiver = QPointer<QObject>(&receiver),
                 then = std::move(then)]() -> ServiceCallThread::Then {
        Answer answer{jobinspector::InstalledPrinters(),
                      withDefault ? CEnumPrinters().GetDefaultPrinterName() : std::string()};
        return [receiver, then, answer = std::move(answer)] {
            if (receiver) then(answer);
        };
    });
}

bool SpoolerPrinterSource::Asking() const { return calls_ && calls_->Busy(); }
