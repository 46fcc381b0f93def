/*
 * Converts between calendar dates and whole day counts since 1970-01-01 using integer era
 * arithmetic, and derives weekdays and school days from those counts. parseDay checks the fixed
 * yyyy-MM-dd shape and the basic ranges, converts the date, then formats the result back and
 * compares it with the input. localDayOf reads a moment through the process's local time zone
 * before converting it.
 */
#include "http/dates.hpp"

#include <cstdio>
#include <ctime>

namespace pelorin {

namespace {

// Days from civil and back, for the proleptic Gregorian calendar.
DayNumber daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so the leap day is the last day of the shifted year; e.g.
    // 1970-01-01 gives y=1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 =
    // 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(DayNumber z, std::int64_t &y, unsigned &m, unsigned &d) {
    z += 719468;
    // Negative counts are floored into the previous 400-year era, so doe stays within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool digits(const std::string &s, size_t from, size_t count, unsigned &out) {
    out = 0;
    // Callers must keep from+count within s; parseDay checks the length of 10 before any call.
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<DayNumber> parseDay(const std::string &text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    unsigned y = 0, m = 0, d = 0;
    if (!digits(text, 0, 4, y) || !digits(text, 5, 2, m) || !digits(text, 8, 2, d))
        return std::nullopt;
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    // daysFromCivil does not check the day against the month's length, so the round trip below is
    // what rejects such dates.
    const auto day = daysFromCivil(y, m, d);
    // 31 February and the like come back as another date.
    if (formatDay(day) != text) return std::nullopt;
    return day;
}

std::string formatDay(DayNumber day) {
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(day, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buf;
}

// Adding 7 before the last modulo keeps days before 1970 non-negative, because % keeps the sign of
// day: day -1 gives (-1+11)%7 = 3, a Wednesday.
int weekdayOf(DayNumber day) {
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>(((day % 7) + 7 + 4) % 7);
}

int isoWeekdayOf(DayNumber day) {
    const int w = weekdayOf(day);
    return w == 0 ? 7 : w;
}

bool isSchoolDay(DayNumber day) {
    const int w = weekdayOf(day);
    // Friday (5) and Saturday (6) are the only days off.
    return w != 5 && w != 6;
}

DayNumber localDayOf(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return daysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                         static_cast<unsigned>(tm.tm_mday));
}

}  // namespace pelorin
