#pragma once
// Whether the settings store still holds a job: another panel on the same
// hive may have deleted it while this one still shows its row.

#include <cstdint>
#include <string>

#include "Tregistrydatas2.h"

namespace storedjobs {

inline bool JobKeyExists(TRegistryDatas2& settings, const std::string& jobKeyName) {
    for (uint32_t index = 0;; ++index) {
        const std::string listed = settings.GetJobKeyName(index);
        if (listed.empty()) return false;
        if (listed == jobKeyName) return true;
    }
}

}  // namespace storedjobs
