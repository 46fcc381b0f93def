#pragma once

// Pieces that the day-to-day resources (registers, marks, records, buses) share.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "http/dates.hpp"
#include "http/router.hpp"

namespace pelorin {

// SQL for a name in the request's language: bind the first parameter to lang == Lang::en.
// Used as: "SELECT " + localName("s") + " FROM subjects s ..." with ?1 = english.
[[nodiscard]] std::string localName(const std::string &alias, const std::string &column = "name");
[[nodiscard]] inline bool english(const Call &call) {
    return call.lang == Lang::en;
}

// A class as people name it: "Grade 5 A" / "الصف الخامس أ".
[[nodiscard]] std::string sectionName(Conn &conn, std::int64_t sectionId, Lang lang);

// The "date" of the query, today when there is none; 422 on the "date" field otherwise.
[[nodiscard]] DayNumber dayOfQuery(const Call &call);
// A positive whole number from the query; nothing when absent; 422 on that field otherwise.
[[nodiscard]] std::optional<std::int64_t> idOfQuery(const Call &call, const std::string &name);

// A whole number stays whole in JSON (17, not 17.0).
[[nodiscard]] json markNumber(double value);

// The term that holds the day; else the last one begun; else the first. None without terms.
[[nodiscard]] std::optional<std::int64_t> termOfDay(Conn &conn, DayNumber day);

// The reason a day has no school, or nothing on a school day.
[[nodiscard]] std::optional<Text> dayOffReason(DayNumber day);

// Field texts shared by the writing resources.
namespace say {
inline const Text wholeNumber{"Must be a whole number.", "يجب أن يكون عدداً صحيحاً."};
inline const Text required{"Required.", "مطلوب."};
inline const Text badDate{"Write the date as yyyy-MM-dd.", "اكتب التاريخ بالشكل yyyy-MM-dd."};
inline const Text futureDate{"The date cannot be after today.",
                             "لا يمكن أن يكون التاريخ بعد اليوم."};
inline const Text closedDay{"The school is closed on this day.", "المدرسة مغلقة في هذا اليوم."};
inline const Text notAList{"Must be a list.", "يجب أن تكون قائمة."};
inline const Text notAnObject{"Must be an object.", "يجب أن يكون كائناً."};
inline const Text twice{"Given twice.", "مذكور مرتين."};
inline const Text tooMany{"Too many entries.", "عدد كبير جداً من العناصر."};
inline const Text noteTooLong{"The note is too long (500 characters at most).",
                              "الملاحظة طويلة جداً (500 حرف على الأكثر)."};
}  // namespace say

// Reads a positive whole number field of a body object; records an error under `name`.
[[nodiscard]] std::optional<std::int64_t> readId(const json &object, const std::string &field,
                                                 const std::string &name, FieldErrors &errors);
// The "date" of a register body: required, a real date, not after today, a school day.
[[nodiscard]] DayNumber registerDate(const json &body, DayNumber today);
// An optional note of at most 500 characters; records an error under `name`.
[[nodiscard]] std::optional<std::string> readNote(const json &record, const std::string &name,
                                                  FieldErrors &errors);

// One line of a register body: who, their status, and an optional note.
struct RegisterLine {
    std::int64_t person;
    std::string status;
    std::optional<std::string> note;
};

// What the "records" of a register body may hold.
struct RegisterRules {
    std::string idField;                      // "student_id" or "staff_id"
    const std::set<std::int64_t> &people;     // who may appear, each at most once
    const std::set<std::string> &statuses;
    Text notInGroup;                          // the id names somebody outside the register
    Text badStatus;
    size_t maxRecords;
};

// Reads the "records" list of a register body. Every problem is a field error
// ("records.<i>.<field>"), and all of them are answered together as one 422.
[[nodiscard]] std::vector<RegisterLine> readRegisterLines(const json &body,
                                                          const RegisterRules &rules);

}  // namespace pelorin
