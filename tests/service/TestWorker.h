#pragma once
// The worker as the tests see it: a worker of their own, derived from the
// service's, that shows the run's internals.

#include "CThPrintFile22.h"

// The worker with the run's internals shown: the tests call its steps and
// read and set its state directly.
class TestWorker : public TThPrintFile22 {
public:
    using TThPrintFile22::TThPrintFile22;

    using TThPrintFile22::Destination;
    using TThPrintFile22::MoveMode;

    using TThPrintFile22::FCounters;
    using TThPrintFile22::FErrorText;
    using TThPrintFile22::FFiles;
    using TThPrintFile22::FImageIO;
    using TThPrintFile22::FImageProc;
    using TThPrintFile22::FJobLog;
    using TThPrintFile22::FKilled;
    using TThPrintFile22::FPageDeadline;
    using TThPrintFile22::FPageDeadlineSeconds;
    using TThPrintFile22::FPrinterStatus;
    using TThPrintFile22::FStart;
    using TThPrintFile22::FStopText;

    using TThPrintFile22::AreAllFilesMoved;
    using TThPrintFile22::CountFiles;
    using TThPrintFile22::FindHighestIncNr;
    using TThPrintFile22::GeneratedSubfolder;
    using TThPrintFile22::GetDestinationDir;
    using TThPrintFile22::ListFiles;
    using TThPrintFile22::MatchesFileFilter;
    using TThPrintFile22::MoveFileToDest;
    using TThPrintFile22::MoveRxrSet;
    using TThPrintFile22::NextFile;
    using TThPrintFile22::PrintRxrSet;
    using TThPrintFile22::ProcessRxrFile;
    using TThPrintFile22::ReadRxrFile;
    using TThPrintFile22::RemoveDirIfEmpty;
    using TThPrintFile22::RunMoveJob;
    using TThPrintFile22::RxrFileExists;
    using TThPrintFile22::SettleInterruptedMoves;

    // The page deadline of a worker the scheduler made, for the watchdog's tests.
    static PageDeadline& PageDeadlineOf(TThPrintFile22& worker) { return worker.FPageDeadline; }
};
