// Marks entry: a teacher's marks of one class, in one subject and one term, component by
// component.

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "auth/access.hpp"
#include "resources/resources.hpp"
#include "resources/school_day.hpp"

namespace pelorin {

namespace {

// Checked against the length of the "marks" list before any entry is read.
constexpr size_t kMaxEntries = 5000;
const Text kNotInClass{"This student is not in this class.", "هذا الطالب ليس في هذا الصف."};
const Text kNotComponent{"This is not a part of this subject's marks in this term.",
                         "هذا ليس من أجزاء علامات هذه المادة في هذا الفصل."};
const Text kNumbersOnly{"Numbers only", "أرقام فقط"};
const Text kNegative{"Cannot be below 0", "لا تقلّ عن 0"};
const Text kUnknownTerm{"Choose one of the school's terms.", "اختر أحد فصول المدرسة."};
// Given when an id in the query differs from the one in the body.
const Text kOtherSelection{"Does not match the address of the request.", "لا يطابق عنوان الطلب."};

// A missing id means record picks its default.
struct Selection {
    std::optional<std::int64_t> section, subject, term;
};

// Written as the marks screen writes them: two decimals at most, no trailing zeros.
std::string markText(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The field name picks where the 422 lands: "term" for the query, "term_id" for the body.
void requireTerm(Conn &conn, std::int64_t termId, const std::string &field) {
    auto q = conn.query("SELECT 1 FROM terms WHERE id = ?", termId);
    if (!q.step()) throw invalidField(field, kUnknownTerm);
}

// max stays empty while the component's full mark is not fixed.
struct Component {
    std::int64_t id;
    std::string name;
    std::optional<double> max;
};

// Ordered by position, then id; ?1 is the language switch, ?2 the subject and ?3 the term.
std::vector<Component> componentsOf(Conn &conn, std::int64_t subject, std::int64_t term,
                                    Lang lang) {
    std::vector<Component> list;
    auto q =
        conn.query("SELECT c.id, " + localName("c") +
                       ", c.max FROM mark_components c WHERE c.subject_id = ?2 AND c.term_id = "
                       "?3 ORDER BY c.position, c.id",
                   lang == Lang::en, subject, term);
    while (q.step()) list.push_back({q.i64(0), q.text(1), q.f64OrNull(2)});
    return list;
}

// Runs sql once per id, with ?1 as the language switch and ?2 as the id. Ids with no row are left
// out; the rest keep the order of ids.
json choices(Conn &conn, const std::string &sql, const std::vector<std::int64_t> &ids, Lang lang) {
    json list = json::array();
    for (const auto id : ids) {
        auto q = conn.query(sql, lang == Lang::en, id);
        if (q.step()) list.push_back({{"id", id}, {"name", q.text(0)}});
    }
    return list;
}

// Fills in missing choices in a fixed order: section first, since the subject list depends on it;
// the subject is the teacher's first in that section; the term is termOfDay of today. Components,
// full and pass marks come only when both subject and term are known. Students come only with a
// section, each with marks keyed by component id.
json record(Call &call, Conn &conn, Selection sel) {
    const auto &me = call.me();
    const auto lang = call.lang;
    const auto sectionIds = sectionsOfTeacher(conn, me.id);
    // A teacher with no sections leaves section empty, so the subjects, components and students
    // lists all come back empty.
    if (!sel.section && !sectionIds.empty()) sel.section = sectionIds.front();
    json sections = json::array();
    for (const auto id : sectionIds)
        sections.push_back({{"id", id}, {"name", sectionName(conn, id, lang)}});

    std::vector<std::int64_t> subjectIds;
    if (sel.section) subjectIds = subjectsOfTeacher(conn, me.id, *sel.section);
    if (!sel.subject && !subjectIds.empty()) sel.subject = subjectIds.front();
    const auto subjects = choices(
        conn, "SELECT " + localName("s") + " FROM subjects s WHERE s.id = ?2", subjectIds, lang);

    std::vector<std::int64_t> termIds;
    {
        auto q = conn.query("SELECT id FROM terms ORDER BY starts_on");
        while (q.step()) termIds.push_back(q.i64(0));
    }
    if (!sel.term) sel.term = termOfDay(conn, call.ctx.today());
    const auto terms =
        choices(conn, "SELECT " + localName("t") + " FROM terms t WHERE t.id = ?2", termIds, lang);

    json components = json::array();
    std::vector<Component> parts;
    json fullMark = nullptr, passMark = nullptr;
    if (sel.subject && sel.term) {
        parts = componentsOf(conn, *sel.subject, *sel.term, lang);
        for (const auto &c : parts)
            components.push_back({{"id", c.id},
                                  {"name", c.name},
                                  {"max", c.max ? markNumber(*c.max) : json(nullptr)}});
        // full_mark is read as a number; pass_mark may be null.
        auto q = conn.query("SELECT full_mark, pass_mark FROM subjects WHERE id = ?", *sel.subject);
        if (q.step()) {
            fullMark = markNumber(q.f64(0));
            if (!q.isNull(1)) passMark = markNumber(q.f64(1));
        }
    }
    json students = json::array();
    if (sel.section) {
        auto q = conn.query("SELECT s.id, " + localName("s") +
                                " FROM students s WHERE s.section_id = ?2 AND s.active = 1"
                                " ORDER BY 2, s.id",
                            lang == Lang::en, *sel.section);
        while (q.step()) {
            json marks = json::object();
            for (const auto &c : parts) {
                // One query per student and component; a component with no mark is simply missing
                // from that student's object.
                auto m =
                    conn.query("SELECT mark FROM marks WHERE student_id = ? AND component_id = ?",
                               q.i64(0), c.id);
                // JSON object keys are strings, so the component id 12 becomes "12".
                if (m.step()) marks[std::to_string(c.id)] = markNumber(m.f64(0));
            }
            students.push_back(
                {{"id", q.i64(0)}, {"name", q.text(1)}, {"marks", std::move(marks)}});
        }
    }
    const auto id = [](const std::optional<std::int64_t> &v) {
        return v ? json(*v) : json(nullptr);
    };
    return {{"sections", std::move(sections)},
            {"subjects", subjects},
            {"terms", terms},
            {"section", id(sel.section)},
            {"subject", id(sel.subject)},
            {"term", id(sel.term)},
            {"components", std::move(components)},
            {"students", std::move(students)},
            {"fullMark", fullMark},
            {"passMark", passMark}};
}

// A subject with no section borrows the teacher's first section, so that requireOwnSubject has a
// section to check against. The checks run in order: own section, own subject in it, and a term
// that exists.
json marks(Call &call) {
    auto conn = call.ctx.db.conn();
    requireScreen(conn, call.ctx.settings, call.me(), "teacher-marks");
    Selection sel{idOfQuery(call, "section"), idOfQuery(call, "subject"), idOfQuery(call, "term")};
    if (sel.subject && !sel.section) {
        const auto own = sectionsOfTeacher(conn, call.me().id);
        if (!own.empty()) sel.section = own.front();
    }
    if (sel.section) requireOwnSection(conn, call.me(), *sel.section);
    if (sel.subject) requireOwnSubject(conn, call.me(), *sel.section, *sel.subject);
    if (sel.term) requireTerm(conn, *sel.term, "term");
    return record(call, conn, sel);
}

struct Entry {
    std::int64_t student;
    std::int64_t component;
    std::optional<double> mark;
};

// The three ids are read first, with all their faults answered together. Then come the query
// cross-check, the ownership and term checks, and the entries, each fault collected under
// "marks.<i>.<field>". Any fault ends the request with a 422 before anything is written.
json saveMarks(Call &call) {
    auto conn = call.ctx.db.conn();
    requireScreen(conn, call.ctx.settings, call.me(), "teacher-marks");
    const auto &body = call.body();
    FieldErrors errors;
    const auto section = readId(body, "section_id", "section_id", errors);
    const auto subject = readId(body, "subject_id", "subject_id", errors);
    const auto term = readId(body, "term_id", "term_id", errors);
    if (!errors.empty()) throw invalid(std::move(errors));
    // The outbox keys a queued save by its address: the body must name the same selection.
    for (const auto &[query, field, value] :
         {std::tuple{"section", "section_id", *section},
          std::tuple{"subject", "subject_id", *subject}, std::tuple{"term", "term_id", *term}})
        if (const auto named = idOfQuery(call, query); named && *named != value)
            throw invalidField(field, kOtherSelection);
    requireOwnSection(conn, call.me(), *section);
    requireOwnSubject(conn, call.me(), *section, *subject);
    requireTerm(conn, *term, "term_id");

    const auto it = body.find("marks");
    // Both the list check and its size cap come before any entry is read.
    if (it == body.end() || !it->is_array()) throw invalidField("marks", say::notAList);
    if (it->size() > kMaxEntries) throw invalidField("marks", say::tooMany);
    std::set<std::int64_t> inClass;
    {
        auto q =
            conn.query("SELECT id FROM students WHERE section_id = ? AND active = 1", *section);
        while (q.step()) inClass.insert(q.i64(0));
    }
    // Holds only the components of this subject and term; a component id outside it is refused.
    std::map<std::int64_t, std::optional<double>> maxOf;
    for (const auto &c : componentsOf(conn, *subject, *term, call.lang)) maxOf[c.id] = c.max;

    std::vector<Entry> entries;
    // Each (student, component) pair is accepted once; a repeat is flagged on the later entry's
    // component_id.
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (size_t i = 0; i < it->size(); ++i) {
        const auto &e = (*it)[i];
        const auto at = "marks." + std::to_string(i) + ".";
        if (!e.is_object()) {
            errors["marks." + std::to_string(i)].push_back(say::notAnObject);
            continue;
        }
        const auto student = readId(e, "student_id", at + "student_id", errors);
        if (student && !inClass.contains(*student))
            errors[at + "student_id"].push_back(kNotInClass);
        const auto component = readId(e, "component_id", at + "component_id", errors);
        const auto known = component ? maxOf.find(*component) : maxOf.end();
        if (component && known == maxOf.end()) errors[at + "component_id"].push_back(kNotComponent);
        if (student && component && !seen.insert({*student, *component}).second)
            errors[at + "component_id"].push_back(say::twice);

        // A missing or null mark leaves this empty; the entry is still kept, and since the save
        // deletes before inserting, that clears the mark.
        std::optional<double> mark;
        const auto m = e.find("mark");
        if (m != e.end() && !m->is_null()) {
            if (!m->is_number()) {
                errors[at + "mark"].push_back(kNumbersOnly);
            } else {
                mark = m->get<double>();
                // A component whose full mark is not fixed yet takes nothing above 0.
                const double max = known != maxOf.end() && known->second ? *known->second : 0.0;
                if (!std::isfinite(*mark))
                    errors[at + "mark"].push_back(kNumbersOnly);
                else if (*mark < 0)
                    errors[at + "mark"].push_back(kNegative);
                else if (known != maxOf.end() && *mark > max)
                    errors[at + "mark"].push_back(
                        {"Above " + markText(max), "أعلى من " + markText(max)});
            }
        }
        // Only entries with both ids are kept; any fault has already stopped the save before these
        // are used.
        if (student && component) entries.push_back({*student, *component, mark});
    }
    if (!errors.empty())
        throw invalid(std::move(errors), {"Fix the red boxes first.", "صحّح الخانات الحمراء أولاً."});

    {
        Tx tx(conn);
        // Every mark of this subject and term held by students of the section is deleted, then the
        // given marks are inserted, stamped with who entered them and when. The body is therefore
        // the whole sheet: any mark not sent is cleared.
        conn.run(
            "DELETE FROM marks WHERE component_id IN (SELECT id FROM mark_components WHERE "
            "subject_id "
            "= ? AND term_id = ?) AND student_id IN (SELECT id FROM students WHERE section_id = ?)",
            *subject, *term, *section);
        for (const auto &e : entries)
            if (e.mark)
                conn.run(
                    "INSERT INTO marks(student_id, component_id, mark, entered_by, entered_at)"
                    " VALUES(?, ?, ?, ?, ?)",
                    e.student, e.component, *e.mark, call.me().id, call.ctx.now());
        tx.commit();
    }
    // Answers with the screen for the saved selection, in the same shape as the GET.
    return record(call, conn, {section, subject, term});
}

}  // namespace

// Both routes only ask for a signed-in user; the screen check inside each handler does the
// narrower gating.
void registerTeacherMarks(Router &router) {
    router.get(R"(/api/v1/teacher/marks)", Access::signedIn, marks);
    router.put(R"(/api/v1/teacher/marks)", Access::signedIn, saveMarks);
}

}  // namespace pelorin
