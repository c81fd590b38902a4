#pragma once
// The outside world as the main window reaches it. The program hands in the
// real implementations, the tests their fakes; the window keeps the
// references and owns none of them, so they must outlive it.

#include "ports/ModalQuestions.h"
#include "ports/ProgramStarter.h"
#include "ports/ServicePort.h"

struct PanelPorts {
    ModalQuestions& questions;
    ProgramStarter& programs;
    ServicePort& service;
};
