#pragma once
// One job as the job grid shows it: what JobGridModel holds per row and
// derives every cell from (texts, images, hints, fonts and colours).
// Plain data, no widgets.

#include <QString>
#include <optional>

#include "JobSettings.h"

// What the last poll of the job's state row says about its run.
enum class RunState {
    Idle,
    Running,     // bold text, the progress bar sweeps
    FatalError,  // bold red text
    Warning,     // bold grey text, the warning drawing in the progress cell
};

namespace jobrows {
inline constexpr const char* kActiveHint = "Job is activated to run if you start the service";
inline constexpr const char* kInactiveHint = "Job is deactivated, will not run if you start the service";
inline constexpr const char* kActivationPending = "Activation pending";
inline constexpr const char* kDeactivationPending = "Deactivation pending";
inline constexpr const char* kPendingHint =
    "The job database is locked by another program: the switch is written as soon as it is free";
}  // namespace jobrows

// The progress cell's value while nothing runs.
inline constexpr int kIdleProgress = 1;

struct JobRow {
    QString key;          // the job's key name: how the row is found
    bool active = false;  // the "Active" image; a fatal error clears it, the settings keep theirs
    JobKind kind = JobKind::Move;
    QString name;
    QString printer;     // a print job's printer; empty for a move job
    QString created;     // "dd.mm.yyyy hh:nn" as stored
    QString lastChange;  // the same form
    RunState runState = RunState::Idle;
    int progress = kIdleProgress;  // 1 idle, up to 100 while running; 100 fatal error, 0 warning
    QString nextRun;
    std::optional<int> sourceCount;  // the source folder's entries, once counted
    std::optional<int> spooled;      // the printer's queue length, once asked and answered
    // The hints shown over the cells. The poll's state hint covers the
    // Active, Name, progress and next-run cells at once; switching the job
    // on or off gives each its own again.
    QString activeHint;
    QString nameHint;
    QString stateHint;       // progress and next run
    bool nameItalic = true;  // an inactive job's name; a fatal error leaves it as it was
    // Switched in the settings, not yet in the job database: the row shows
    // the switch asked for, the next-run cell says it is pending, and the
    // poll leaves the row alone until the switch lands or is undone.
    bool switchPending = false;

    bool operator==(const JobRow&) const = default;

    // The "Active" image, its hint and the name's style for `on`.
    void ShowActivation(bool on) {
        active = on;
        nameItalic = !on;
        activeHint = on ? jobrows::kActiveHint : jobrows::kInactiveHint;
    }
};
