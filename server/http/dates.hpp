#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

// Calendar days as whole numbers (days since 1970-01-01), so that "days left" and "the
// week of" are plain arithmetic. Texts are "yyyy-MM-dd" with Western digits.
using DayNumber = std::int64_t;

// A real calendar date in exactly the form "yyyy-MM-dd"; nothing otherwise.
[[nodiscard]] std::optional<DayNumber> parseDay(const std::string &text);
[[nodiscard]] std::string formatDay(DayNumber day);
// 0 = Sunday ... 6 = Saturday.
[[nodiscard]] int weekdayOf(DayNumber day);
// ISO numbering, 1 = Monday ... 7 = Sunday, as the timetable stores it.
[[nodiscard]] int isoWeekdayOf(DayNumber day);
// The school's week runs Sunday to Thursday.
[[nodiscard]] bool isSchoolDay(DayNumber day);
// The local calendar day of a moment (seconds since the epoch).
[[nodiscard]] DayNumber localDayOf(std::int64_t seconds);

}  // namespace pelorin
