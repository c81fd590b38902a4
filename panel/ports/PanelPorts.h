#pragma once
// The outside world as the main window reaches it. The program hands in the
// real implementations, the tests their fakes; the window keeps the
// references and owns none of them, so they must outlive it.

#include "ports/ModalQuestions.h"
#include "ports/ProgramStarter.h"
#include "ports/ServicePort.h"

class PrinterSource;

struct PanelPorts {
    ModalQuestions& questions;
    ProgramStarter& programs;
    ServicePort& service;
    // The installed printers; null for the print spooler's own list, which
    // the window then makes and owns.
    PrinterSource* printers = nullptr;
};
