// The family's read-only pages about one child: attendance, marks, homework, timetable.

#include <cmath>
#include <map>

#include "auth/access.hpp"
#include "resources/resources.hpp"
#include "resources/school_day.hpp"

namespace pelorin {

namespace {

// Caps the "recent" list of non-present attendance rows, newest first; it limits rows, not a span
// of days.
constexpr int kRecentDays = 30;
// Homework that ended longer ago than this is of no use on the family's page.
constexpr int kPastHomeworkDays = 30;

// Every family page starts here: who is asking, and may they see this child.
std::int64_t openChild(Call &call, Conn &conn, const char *screen) {
    // The id is the route's first capture group; access to the child is checked before the screen,
    // and each page handler calls this before reading any data.
    const auto id = call.id(1);
    requireChildAccess(conn, call.me(), id);
    requireScreen(conn, call.ctx.settings, call.me(), screen);
    return id;
}

// Empty when no student has this id, otherwise the section column as read by i64OrNull; callers
// test it before querying section data, so a child without a section gets empty lists.
std::optional<std::int64_t> sectionOf(Conn &conn, std::int64_t studentId) {
    auto q = conn.query("SELECT section_id FROM students WHERE id = ?", studentId);
    if (!q.step()) return std::nullopt;
    return q.i64OrNull(0);
}

// Attendance is counted from the earliest start of any term; with no terms, or only NULL starts,
// it counts from 365 days before today.
std::string yearStart(Conn &conn, DayNumber today) {
    auto q = conn.query("SELECT MIN(starts_on) FROM terms");
    if (q.step() && !q.isNull(0)) return q.text(0);
    return formatDay(today - 365);
}

json attendance(Call &call) {
    auto conn = call.ctx.db.conn();
    const auto id = openChild(call, conn, "attendance");
    const auto today = call.ctx.today();
    const auto from = yearStart(conn, today);
    const auto to = formatDay(today);

    // The four usual statuses start at zero so they always appear; a row with any other status
    // text is added as its own key by the loop below.
    json counts = {{"present", 0}, {"absent", 0}, {"late", 0}, {"excused", 0}};
    {
        auto q = conn.query(
            "SELECT status, COUNT(*) FROM attendance WHERE student_id = ? AND date >= ? AND date "
            "<= ?"
            " GROUP BY status",
            id, from, to);
        while (q.step()) counts[q.text(0)] = q.i64(1);
    }
    json recent = json::array();
    {
        auto q = conn.query(
            "SELECT date, status, note FROM attendance WHERE student_id = ? AND date >= ?"
            " AND date <= ? AND status <> 'present' ORDER BY date DESC LIMIT ?",
            id, from, to, kRecentDays);
        while (q.step()) {
            const auto note = q.textOrNull(2);
            recent.push_back({{"date", q.text(0)},
                              {"status", q.text(1)},
                              {"note", note ? json(*note) : json(nullptr)}});
        }
    }
    // Stays JSON null when the child has no row dated today.
    json todayStatus = nullptr;
    {
        auto q =
            conn.query("SELECT status FROM attendance WHERE student_id = ? AND date = ?", id, to);
        if (q.step()) todayStatus = q.text(0);
    }
    return {{"counts", std::move(counts)}, {"recent", std::move(recent)}, {"today", todayStatus}};
}

struct TermMark {
    std::int64_t termId;
    std::optional<double> mark;
};

// A term's mark is the sum of its components, once every component with a full mark has
// one; until then it is not in. Components whose full mark is not fixed do not count.
std::vector<TermMark> termMarks(Conn &conn, std::int64_t studentId, std::int64_t subjectId,
                                const std::vector<std::int64_t> &terms) {
    std::vector<TermMark> out;
    for (const auto termId : terms) {
        // COUNT(c.id) counts the components with a fixed full mark, and COUNT(m.mark) those among
        // them with a non-null mark for this student; TOTAL gives 0.0 rather than NULL when
        // nothing matches.
        auto q = conn.query(
            "SELECT COUNT(c.id), COUNT(m.mark), TOTAL(m.mark) FROM mark_components c"
            " LEFT JOIN marks m ON m.component_id = c.id AND m.student_id = ?"
            " WHERE c.subject_id = ? AND c.term_id = ? AND c.max IS NOT NULL",
            studentId, subjectId, termId);
        TermMark t{termId, std::nullopt};
        // Example: three components with marks on two gives counts 3 and 2, so the term stays
        // empty; marks on all three of 10, 12.5 and 20 give 42.5. A term with no fixed components
        // also stays empty, since the first count must be above zero.
        if (q.step() && q.i64(0) > 0 && q.i64(0) == q.i64(1)) t.mark = q.f64(2);
        out.push_back(t);
    }
    return out;
}

json marks(Call &call) {
    auto conn = call.ctx.db.conn();
    const auto id = openChild(call, conn, "marks");
    const bool en = english(call);

    json terms = json::array();
    std::vector<std::int64_t> termIds;
    {
        auto q =
            conn.query("SELECT id, " + localName("t") + " FROM terms t ORDER BY starts_on", en);
        while (q.step()) {
            termIds.push_back(q.i64(0));
            terms.push_back({{"id", q.i64(0)}, {"name", q.text(1)}});
        }
    }
    json subjects = json::array();
    bool complete = true;
    bool passed = true;
    double sumYear = 0, sumMax = 0;
    if (const auto section = sectionOf(conn, id); section) {
        // localName refers to ?1, bound to the English flag, so the section id is bound as ?2;
        // DISTINCT keeps one row per subject even when several teaching rows link it to the
        // section.
        auto q = conn.query("SELECT DISTINCT s.id, " + localName("s") +
                                ", s.full_mark, s.pass_mark FROM teaching t"
                                " JOIN subjects s ON s.id = t.subject_id WHERE t.section_id = ?2"
                                " ORDER BY s.id",
                            en, *section);
        while (q.step()) {
            const auto subjectId = q.i64(0);
            const double max = q.f64(2);
            const auto pass = q.f64OrNull(3);
            json termList = json::array();
            std::optional<double> year;
            double sum = 0;
            // Starting false when there are no terms keeps such a subject from getting a year mark
            // and from dividing by zero.
            bool all = !termIds.empty();
            for (const auto &t : termMarks(conn, id, subjectId, termIds)) {
                termList.push_back({{"term_id", t.termId},
                                    {"mark", t.mark ? markNumber(*t.mark) : json(nullptr)}});
                if (t.mark)
                    sum += *t.mark;
                else
                    all = false;
            }
            // The year mark is the mean of the term marks rounded to two decimals: terms 40, 41
            // and 42.5 give 123.5 / 3 = 41.1666…, which times 100 rounds to 4117, so 41.17.
            if (all) year = std::round(sum / static_cast<double>(termIds.size()) * 100) / 100;
            if (year) {
                sumYear += *year;
                sumMax += max;
                // With no pass mark a subject cannot fail; one year mark below its pass mark makes
                // the whole result fail.
                if (pass && *year < *pass) passed = false;
            } else {
                complete = false;
            }
            subjects.push_back({{"id", subjectId},
                                {"name", q.text(1)},
                                {"max", markNumber(max)},
                                {"pass", pass ? markNumber(*pass) : json(nullptr)},
                                {"year", year ? markNumber(*year) : json(nullptr)},
                                {"terms", std::move(termList)}});
        }
    }
    json result = nullptr, percent = nullptr;
    // A result is given only when every subject has a year mark, there is at least one subject and
    // the full marks add to more than zero; percent keeps one decimal, e.g. 412.5 of 500 gives
    // 0.825 × 1000 = 825, then 82.5.
    if (complete && !subjects.empty() && sumMax > 0) {
        result = passed ? "pass" : "fail";
        percent = markNumber(std::round(sumYear / sumMax * 1000) / 10);
    }
    return {{"terms", std::move(terms)},
            {"subjects", std::move(subjects)},
            {"result", result},
            {"percent", percent}};
}

json homework(Call &call) {
    auto conn = call.ctx.db.conn();
    const auto id = openChild(call, conn, "homework");
    const auto today = call.ctx.today();
    json list = json::array();
    if (const auto section = sectionOf(conn, id); section) {
        // Every row shares the child's section, so its name is looked up once for the whole list.
        const auto name = sectionName(conn, *section, call.lang);
        // Homework due up to kPastHomeworkDays before today is kept; with ?1 taken by the English
        // flag, the section and the cut-off date are ?2 and ?3.
        auto q = conn.query("SELECT h.id, h.due_on, " + localName("s") +
                                ", h.title, h.details FROM homework h"
                                " JOIN subjects s ON s.id = h.subject_id"
                                " WHERE h.section_id = ?2 AND h.due_on >= ?3"
                                " ORDER BY h.due_on, h.id",
                            english(call), *section, formatDay(today - kPastHomeworkDays));
        while (q.step()) {
            const auto due = parseDay(q.text(1));
            const auto details = q.textOrNull(4);
            list.push_back({{"id", q.i64(0)},
                            {"due_on", q.text(1)},
                            {"days_left", due ? json(*due - today) : json(nullptr)},
                            {"subject", q.text(2)},
                            {"section", name},
                            {"title", q.text(3)},
                            {"details", details ? json(*details) : json(nullptr)}});
        }
    }
    return {{"homework", std::move(list)}};
}

json timetable(Call &call) {
    auto conn = call.ctx.db.conn();
    const auto id = openChild(call, conn, "timetable");
    const bool en = english(call);
    json days = json::array(), periods = json::array(), lessons = json::array();
    const auto section = sectionOf(conn, id);
    if (section) {
        // ISO weekday to the family's numbering (0 = Sunday); Sunday opens the school week.
        auto q = conn.query(
            "SELECT DISTINCT weekday % 7 AS day FROM timetable WHERE section_id = ? ORDER BY day",
            *section);
        while (q.step()) days.push_back(q.i64(0));
    }
    {
        // Periods are read even without a section, so a child with no section still gets the
        // period list, with empty days and lessons.
        auto q = conn.query("SELECT number, starts_at FROM periods ORDER BY number");
        while (q.step()) periods.push_back({{"number", q.i64(0)}, {"starts_at", q.text(1)}});
    }
    if (section) {
        // Lessons use the same Sunday-first day numbering as "days"; a lesson with no teacher
        // still appears through the LEFT JOIN, with teacher null.
        auto q =
            conn.query("SELECT t.weekday % 7, p.number, " + localName("s") + ", " + localName("u") +
                           ", t.room FROM timetable t JOIN periods p ON p.id = t.period_id"
                           " JOIN subjects s ON s.id = t.subject_id"
                           " LEFT JOIN users u ON u.id = t.teacher_id"
                           " WHERE t.section_id = ?2 ORDER BY t.weekday % 7, p.number",
                       en, *section);
        while (q.step()) {
            const auto teacher = q.textOrNull(3);
            const auto room = q.textOrNull(4);
            lessons.push_back({{"day", q.i64(0)},
                               {"period", q.i64(1)},
                               {"subject", q.text(2)},
                               {"teacher", teacher ? json(*teacher) : json(nullptr)},
                               {"room", room ? json(*room) : json(nullptr)}});
        }
    }
    return {{"days", std::move(days)},
            {"periods", std::move(periods)},
            {"lessons", std::move(lessons)}};
}

}  // namespace

void registerChildRecords(Router &router) {
    // Each (\d+) group is the child id that openChild reads with call.id(1); the routes only
    // require sign-in, and the per-child checks happen in the handlers.
    router.get(R"(/api/v1/children/(\d+)/attendance)", Access::signedIn, attendance);
    router.get(R"(/api/v1/children/(\d+)/marks)", Access::signedIn, marks);
    router.get(R"(/api/v1/children/(\d+)/homework)", Access::signedIn, homework);
    router.get(R"(/api/v1/children/(\d+)/timetable)", Access::signedIn, timetable);
}

}  // namespace pelorin
