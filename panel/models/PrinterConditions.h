#pragma once
// The printer conditions a print job's run watches: eleven conditions, each
// a fixed set of spooler bits, in two sets (abort and deactivate the job,
// or stop the run). The masks live as six decimal texts in the settings
// key; the bits are those of platform/spooler/StatusBits.h, so a condition
// means the CUPS states that set its bits there.

#include <array>
#include <cstdint>
#include <string>

#include "Tregistrydatas2.h"

namespace printerconditions {

// One set: printer attribute, printer status and job status bits.
struct Masks {
    uint32_t attribute = 0;
    uint32_t status = 0;
    uint32_t jobStatus = 0;
    bool operator==(const Masks&) const = default;
};

struct Condition {
    const char* name;  // check box name without its page digit ("ckOffline")
    const char* caption;
    Masks saved;  // the bits a checked box adds to its set
    Masks shown;  // the box is shown checked when the set shares one of these bits
};

inline constexpr int kConditionCount = 11;
extern const std::array<Condition, kConditionCount> kConditions;

// The two sets, abort first: the abort set is tested first by the service.
struct ConditionMasks {
    Masks abort;
    Masks stop;
    bool operator==(const ConditionMasks&) const = default;
};
extern const ConditionMasks kDefaultMasks;

// Whether a set shows the condition checked, and the union of the checked
// conditions' bits (bits of no condition are dropped).
bool Shows(const Masks& set, const Condition& condition);
Masks MasksOf(const std::array<bool, kConditionCount>& checked);

// The six root values: a missing or empty text gives the default, any other
// text that is no number gives 0.
ConditionMasks LoadMasks(TRegistryDatas2& settings);
// Writes the six values as decimal texts, abort set first.
void StoreMasks(TRegistryDatas2& settings, const ConditionMasks& masks);

}  // namespace printerconditions
