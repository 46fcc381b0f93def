/*
 * Shared helpers for the resource handlers: SQL text for localised names, parsing of ids and dates
 * from queries and bodies, term lookup and the checks on a register body. The register checks
 * gather every field error before throwing one invalid error.
 */
#include "resources/school_day.hpp"

#include <charconv>
#include <cmath>

namespace pelorin {

namespace {
constexpr size_t kMaxNoteBytes = 2000;  // 500 Arabic characters take up to 2000 bytes
constexpr size_t kMaxNoteChars = 500;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per character: "café" is
// 5 bytes and 4 characters.
size_t utf8Length(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

std::string localName(const std::string &alias, const std::string &column) {
    const auto ar = alias + "." + column;
    const auto en = alias + "." + column + "_en";
    // The expression uses ?1 as the English flag, so callers bind that flag first and number their
    // own parameters from ?2; ("d", "reason") yields IIF(?1, COALESCE(NULLIF(d.reason_en, ''),
    // d.reason), d.reason), so an empty English text falls back.
    return "IIF(?1, COALESCE(NULLIF(" + en + ", ''), " + ar + "), " + ar + ")";
}

std::string sectionName(Conn &conn, std::int64_t sectionId, Lang lang) {
    auto q = conn.query("SELECT " + localName("g") + " || ' ' || " + localName("s") +
                            " FROM sections s JOIN grades g ON g.id = s.grade_id WHERE s.id = ?2",
                        lang == Lang::en, sectionId);
    // Gives the grade and section names joined by a space, or an empty string for an unknown
    // section.
    return q.step() ? q.text(0) : std::string();
}

DayNumber dayOfQuery(const Call &call) {
    if (!call.req.has_param("date")) return call.ctx.today();
    const auto day = parseDay(call.req.get_param_value("date"));
    if (!day) throw invalidField("date", say::badDate);
    return *day;
}

std::optional<std::int64_t> idOfQuery(const Call &call, const std::string &name) {
    if (!call.req.has_param(name.c_str())) return std::nullopt;
    const auto s = call.req.get_param_value(name.c_str());
    std::int64_t value = 0;
    // from_chars must consume the whole text, so "12a", "", "0", "-3", a leading "+" and values
    // beyond int64 all fail with wholeNumber; an absent parameter gives empty instead.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value <= 0)
        throw invalidField(name, say::wholeNumber);
    return value;
}

json markNumber(double value) {
    // Whole values go out as integers, so 45.0 prints as 45 while 45.5 stays a double; the 1e15
    // bound keeps the cast within int64 range.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return static_cast<std::int64_t>(value);
    return value;
}

std::optional<std::int64_t> termOfDay(Conn &conn, DayNumber day) {
    const auto text = formatDay(day);
    // Picks the term containing the day, failing that the latest term already started, failing
    // that the earliest one still to come; empty only when there are no terms.
    auto q = conn.query(
        "SELECT id FROM terms ORDER BY"
        " (starts_on <= ?1 AND ends_on >= ?1) DESC, (starts_on <= ?1) DESC,"
        " IIF(starts_on <= ?1, starts_on, NULL) DESC, starts_on LIMIT 1",
        text);
    if (!q.step()) return std::nullopt;
    return q.i64(0);
}

std::optional<Text> dayOffReason(DayNumber day) {
    if (isSchoolDay(day)) return std::nullopt;
    return Text{"The weekend: no school today.", "عطلة نهاية الأسبوع: لا دوام اليوم."};
}

std::optional<std::int64_t> readId(const json &object, const std::string &field,
                                   const std::string &name, FieldErrors &errors) {
    const auto it = object.find(field);
    if (it == object.end() || it->is_null()) {
        errors[name].push_back(say::required);
        return std::nullopt;
    }
    // A JSON float such as 3.0 is not an integer here and is refused just like zero or a negative.
    if (!it->is_number_integer() || it->get<std::int64_t>() <= 0) {
        errors[name].push_back(say::wholeNumber);
        return std::nullopt;
    }
    return it->get<std::int64_t>();
}

DayNumber registerDate(const json &body, DayNumber today) {
    const auto it = body.find("date");
    // Checks run in this order and throw at the first failure; today itself is accepted, and only
    // later days count as future.
    if (it == body.end() || it->is_null()) throw invalidField("date", say::required);
    if (!it->is_string()) throw invalidField("date", say::badDate);
    const auto day = parseDay(it->get<std::string>());
    if (!day) throw invalidField("date", say::badDate);
    if (*day > today) throw invalidField("date", say::futureDate);
    if (!isSchoolDay(*day)) throw invalidField("date", say::closedDay);
    return *day;
}

std::optional<std::string> readNote(const json &record, const std::string &name,
                                    FieldErrors &errors) {
    const auto it = record.find("note");
    if (it == record.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        errors[name].push_back({"Must be text.", "يجب أن يكون نصاً."});
        return std::nullopt;
    }
    const auto note = it->get<std::string>();
    // The cheap byte check runs first, and both limits must hold.
    if (note.size() > kMaxNoteBytes || utf8Length(note) > kMaxNoteChars) {
        errors[name].push_back(say::noteTooLong);
        return std::nullopt;
    }
    return note;
}

std::vector<RegisterLine> readRegisterLines(const json &body, const RegisterRules &rules) {
    const auto it = body.find("records");
    if (it == body.end() || !it->is_array()) throw invalidField("records", say::notAList);
    // The size cap throws before any record is read.
    if (it->size() > rules.maxRecords) throw invalidField("records", say::tooMany);
    FieldErrors errors;
    std::vector<RegisterLine> lines;
    std::set<std::int64_t> seen;
    for (size_t i = 0; i < it->size(); ++i) {
        const auto &r = (*it)[i];
        const auto at = "records." + std::to_string(i) + ".";
        if (!r.is_object()) {
            errors["records." + std::to_string(i)].push_back(say::notAnObject);
            continue;
        }
        const auto person = readId(r, rules.idField, at + rules.idField, errors);
        // An id outside the group is reported for each record and never added to seen, so a
        // repeated outsider gets notInGroup each time, not twice.
        if (person && !rules.people.contains(*person))
            errors[at + rules.idField].push_back(rules.notInGroup);
        else if (person && !seen.insert(*person).second)
            errors[at + rules.idField].push_back(say::twice);
        const auto status = r.find("status");
        if (status == r.end() || !status->is_string() ||
            !rules.statuses.contains(status->get<std::string>()))
            errors[at + "status"].push_back(rules.badStatus);
        const auto note = readNote(r, at + "note", errors);
        // A line is kept whenever there is a person and a string status, but any error at all, a
        // bad status included, throws below, so lines are returned only when no record had an
        // error.
        if (person && status != r.end() && status->is_string())
            lines.push_back({*person, status->get<std::string>(), note});
    }
    if (!errors.empty()) throw invalid(std::move(errors));
    return lines;
}

}  // namespace pelorin
