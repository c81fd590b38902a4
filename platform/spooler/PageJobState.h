#pragma once
// What the check after each printed page needs beyond the queue listing,
// which holds unfinished jobs only and, while a job prints, leaves its
// job-printer-state-reasons empty in CUPS:
// - the state a job ended in, by the id CUPS gave it;
// - the printer's conditions while one of its jobs prints.
// Failures give nullopt and set the thread's last error (SpoolerError.h).
// Each call comes on a connection of its own or on a kept one
// (SpoolerConnection.h), such as the printer object's.

#include <cstdint>
#include <optional>
#include <string>

class SpoolerLink;

// Job status bits of the job, finished or not. A job that ended cancelled
// gives Deleted and Error, one that was aborted Error, a completed one
// Printed and Complete; an unfinished one what the queue listing would.
std::optional<uint32_t> GetJobStatusById(const std::string& printerName, int jobId);
std::optional<uint32_t> GetJobStatusById(SpoolerLink& link, const std::string& printerName, int jobId);

// The job status bits PaperOut, Offline and UserIntervention that the
// printer's state reasons give at this moment, for a job it is printing.
std::optional<uint32_t> GetPrintingJobConditions(const std::string& printerName);
std::optional<uint32_t> GetPrintingJobConditions(SpoolerLink& link, const std::string& printerName);
