#include "JobSchedule.h"

#include "Strings.h"

TDateTime ParseTimestampText(const std::string& text) {
    if (text.size() != 17) return Now();
    const int year = StrToIntDef(text.substr(0, 4), 2007);
    const int month = StrToIntDef(text.substr(4, 2), 1);
    const int day = StrToIntDef(text.substr(6, 2), 1);
    const int hour = StrToIntDef(text.substr(9, 2), 0);
    const int minute = StrToIntDef(text.substr(12, 2), 0);
    const int second = StrToIntDef(text.substr(15, 2), 0);
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

int32_t TimeOfDayToNumber(const std::string& text) {
    if (text.size() != 8) return -1;
    std::string digits = text;
    digits.erase(5, 1);
    digits.erase(2, 1);
    return StrToIntDef(digits, -1);
}

TDateTime AddInterval(int32_t unit, int32_t interval, const std::string& reference) {
    const TDateTime base = ParseTimestampText(reference);
    // The product is formed in 32 bits and taken as unsigned: a negative
    // interval lands far in the future rather than in the past.
    const uint32_t factor = unit == 0 ? 60u : 3600u;
    const uint32_t seconds = static_cast<uint32_t>(interval) * factor;
    return (base * kSecondsPerDay + static_cast<double>(seconds)) / kSecondsPerDay;
}

TDateTime ComputeFirstRun(const std::string& runAt, int32_t unit, int32_t interval, const std::string& lastStart) {
    if (runAt.size() == 8 && lastStart.size() != 17) {
        const TDateTime now = Now();
        const int32_t nowNumber = StrToIntDef(FormatDateTime("hhnnss", now), -1);
        const int32_t runNumber = TimeOfDayToNumber(runAt);
        const TDateTime candidate = ParseTimestampText(FormatDateTime("yyyymmdd", now) + " " + runAt);
        return nowNumber < runNumber ? candidate : candidate + 1.0;
    }
    return AddInterval(unit, interval, lastStart);
}
