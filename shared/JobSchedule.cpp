/*
 * Turns stored schedule texts into TDateTime moments. Texts are read by character position,
 * converted with the shared date helpers and compared as hhnnss numbers, so the service and the
 * control panel work out the same next run from the same stored values.
 */
#include "JobSchedule.h"

#include "Strings.h"

TDateTime ParseTimestampText(const std::string& text) {
    if (text.size() != 17) return Now();
    // Positions: year 0-3, month 4-5, day 6-7, hour 9-10, minute 12-13, second 15-16. The
    // separators at 8, 11 and 14 are not checked.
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
    // Erasing the later colon first keeps index 2 valid: "07:30:15" becomes "073015", the number
    // 73015.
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
    // The moment is turned into seconds, the interval is added, and the sum goes back to days.
    // Unit 0 with interval 90 adds 5400 seconds, 0.0625 of a day.
    return (base * kSecondsPerDay + static_cast<double>(seconds)) / kSecondsPerDay;
}

TDateTime ComputeFirstRun(const std::string& runAt, int32_t unit, int32_t interval, const std::string& lastStart) {
    if (runAt.size() == 8 && lastStart.size() != 17) {
        const TDateTime now = Now();
        const int32_t nowNumber = StrToIntDef(FormatDateTime("hhnnss", now), -1);
        const int32_t runNumber = TimeOfDayToNumber(runAt);
        const TDateTime candidate = ParseTimestampText(FormatDateTime("yyyymmdd", now) + " " + runAt);
        // Equal times go to tomorrow. At 14:00:00 with runAt "07:30:00", 140000 < 73000 fails, so
        // the run is tomorrow.
        return nowNumber < runNumber ? candidate : candidate + 1.0;
    }
    return AddInterval(unit, interval, lastStart);
}

TDateTime ComputeNextDailyRun(const std::string& runAt, const std::string& reference) {
    const TDateTime now = Now();
    const std::string today = FormatDateTime("yyyymmdd", now);
    const TDateTime candidate = ParseTimestampText(today + " " + runAt);
    if (reference.size() != 17) return candidate;
    // A reference on an earlier day means today's run has not happened yet.
    if (StrToIntDef(reference.substr(0, 8), 0) < StrToIntDef(today, 0)) return candidate;
    const int32_t referenceTime =
        StrToIntDef(reference.substr(9, 2) + reference.substr(12, 2) + reference.substr(15, 2), 0);
    // Pieces missing from a short runAt read as empty rather than past the end of the text.
    const auto part = [&](size_t pos) { return pos < runAt.size() ? runAt.substr(pos, 2) : std::string(); };
    const int32_t runTime = StrToIntDef(part(0) + part(3) + part(6), 0);
    // A reference exactly at runAt gives tomorrow, so a run that started on time is not repeated
    // that day.
    return referenceTime < runTime ? candidate : candidate + 1.0;
}

TDateTime ComputeNextRun(const std::string& runAt, int32_t unit, int32_t interval, const std::string& reference) {
    return runAt.empty() ? AddInterval(unit, interval, reference) : ComputeNextDailyRun(runAt, reference);
}
