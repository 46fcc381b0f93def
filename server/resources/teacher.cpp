// The teacher's day: today's lessons and classes, and the attendance register of a class.

#include <map>
#include <set>

#include "auth/access.hpp"
#include "resources/resources.hpp"
#include "resources/school_day.hpp"

namespace pelorin {

namespace {

// The most lines a single class register save may carry.
constexpr size_t kMaxRecords = 500;
// "excused" is also what registerOf shows for a student on approved leave before the register is
// taken.
const std::set<std::string> kStudentStatuses = {"present", "absent", "late", "excused"};
const Text kStudentStatus{"Choose present, absent, late or excused.",
                          "اختر حاضر أو غائب أو متأخر أو بعذر."};
const Text kNotInClass{"This student is not in this class.", "هذا الطالب ليس في هذا الصف."};

// Each handler here calls this first, so that the screen gate runs before any reading or writing.
void openTeacherDay(Call &call, Conn &conn) {
    requireScreen(conn, call.ctx.settings, call.me(), "teacher-attendance");
}

// For each of the teacher's sections: its name, whether the day's register is taken, and the
// number absent. Lessons are listed only when dayOffReason finds no reason: the teacher's
// timetable rows for the day's ISO weekday, ordered by period. In that query ?1 is the language
// switch, ?2 the teacher and ?3 the weekday.
json today(Call &call) {
    auto conn = call.ctx.db.conn();
    openTeacherDay(call, conn);
    const auto day = dayOfQuery(call);
    const auto dayText = formatDay(day);
    const bool en = english(call);
    const auto &me = call.me();

    std::map<std::int64_t, std::string> names;
    json sections = json::array();
    for (const auto id : sectionsOfTeacher(conn, me.id)) {
        names[id] = sectionName(conn, id, call.lang);
        bool taken = false;
        {
            auto q =
                conn.query("SELECT 1 FROM attendance_registers WHERE section_id = ? AND date = ?",
                           id, dayText);
            taken = q.step();
        }
        // Stays null while the register is not taken, so an untaken register reads differently
        // from one that counted 0 absent.
        json absent = nullptr;
        if (taken) {
            auto q = conn.query(
                "SELECT COUNT(*) FROM attendance WHERE section_id = ? AND date = ? AND status = "
                "'absent'",
                id, dayText);
            if (q.step()) absent = q.i64(0);
        }
        sections.push_back({{"id", id}, {"name", names[id]}, {"taken", taken}, {"absent", absent}});
    }
    json lessons = json::array();
    const auto off = dayOffReason(day);
    if (!off) {
        auto q = conn.query("SELECT t.section_id, p.starts_at, p.number, " + localName("s") +
                                " FROM timetable t JOIN periods p ON p.id = t.period_id"
                                " JOIN subjects s ON s.id = t.subject_id"
                                " WHERE t.teacher_id = ?2 AND t.weekday = ?3 ORDER BY p.number",
                            en, me.id, isoWeekdayOf(day));
        while (q.step()) {
            const auto section = q.i64(0);
            // A lesson may be in a section outside sectionsOfTeacher; its name is looked up once
            // and then reused from the map.
            if (!names.contains(section)) names[section] = sectionName(conn, section, call.lang);
            lessons.push_back({{"section_id", section},
                               {"starts_at", q.text(1)},
                               {"period", q.i64(2)},
                               {"subject", q.text(3)},
                               {"section", names[section]}});
        }
    }
    // day_off carries the translated reason, or null on a school day.
    return {{"date", dayText},
            {"lessons", std::move(lessons)},
            {"sections", std::move(sections)},
            {"day_off", off ? json(call.tr(*off)) : json(nullptr)}};
}

// One query lists the section's active students by name. The LEFT JOIN keeps students with no
// saved line, whose status and note come back null. Column 4 is the reason of the first approved
// leave (by id) covering the day, and column 5 says whether any such leave exists. ?3, the day, is
// bound once and used in all three places.
json registerOf(Call &call, Conn &conn, std::int64_t sectionId, DayNumber day) {
    const auto dayText = formatDay(day);
    bool taken = false;
    {
        auto q = conn.query("SELECT 1 FROM attendance_registers WHERE section_id = ? AND date = ?",
                            sectionId, dayText);
        taken = q.step();
    }
    json students = json::array();
    auto q = conn.query(
        "SELECT s.id, " + localName("s") +
            ", a.status, a.note,"
            " (SELECT reason FROM student_leaves l WHERE l.student_id = s.id AND l.status = "
            "'approved' AND l.starts_on <= ?3 AND l.ends_on >= ?3 ORDER BY l.id LIMIT 1),"
            " EXISTS (SELECT 1 FROM student_leaves l WHERE l.student_id = s.id AND l.status = "
            "'approved' AND l.starts_on <= ?3 AND l.ends_on >= ?3)"
            " FROM students s LEFT JOIN attendance a ON a.student_id = s.id AND a.date = ?3"
            " WHERE s.section_id = ?2 AND s.active = 1 ORDER BY 2, s.id",
        english(call), sectionId, dayText);
    while (q.step()) {
        const bool onLeave = q.i64(5) != 0;
        json status = q.isNull(2) ? json(nullptr) : json(q.text(2));
        json note = q.isNull(3) ? json(nullptr) : json(q.text(3));
        // Until the register is taken, agreed leave already reads as an excused absence.
        if (!taken && onLeave) {
            status = "excused";
            note = q.isNull(4) ? json(nullptr) : json(q.text(4));
        }
        students.push_back({{"id", q.i64(0)},
                            {"name", q.text(1)},
                            {"status", status},
                            {"on_leave", onLeave},
                            {"note", note}});
    }
    return {{"date", dayText},
            {"section", sectionName(conn, sectionId, call.lang)},
            {"taken", taken},
            {"students", std::move(students)}};
}

json classRegister(Call &call) {
    // The first capture of the route pattern, the section id.
    const auto sectionId = call.id(1);
    auto conn = call.ctx.db.conn();
    openTeacherDay(call, conn);
    requireOwnSection(conn, call.me(), sectionId);
    return registerOf(call, conn, sectionId, dayOfQuery(call));
}

// Follows the staff save: the screen and section checks come first, then the date, then the lines,
// checked against the class's active students as they are now. Any fault throws a 422 before the
// transaction begins.
json saveClassRegister(Call &call) {
    const auto sectionId = call.id(1);
    auto conn = call.ctx.db.conn();
    openTeacherDay(call, conn);
    requireOwnSection(conn, call.me(), sectionId);
    const auto &body = call.body();
    const auto day = registerDate(body, call.ctx.today());

    std::set<std::int64_t> inClass;
    {
        auto q =
            conn.query("SELECT id FROM students WHERE section_id = ? AND active = 1", sectionId);
        while (q.step()) inClass.insert(q.i64(0));
    }
    const auto records = readRegisterLines(
        body, {"student_id", inClass, kStudentStatuses, kNotInClass, kStudentStatus, kMaxRecords});

    const auto dayText = formatDay(day);
    {
        Tx tx(conn);
        // Only this section's lines for the day are deleted. The insert's upsert on (student_id,
        // date) then moves a line the student already had that day under another section over to
        // this one.
        conn.run("DELETE FROM attendance WHERE section_id = ? AND date = ?", sectionId, dayText);
        for (const auto &r : records)
            conn.run(
                "INSERT INTO attendance(student_id, date, section_id, status, note)"
                " VALUES(?, ?, ?, ?, ?) ON CONFLICT(student_id, date) DO UPDATE SET"
                " section_id = excluded.section_id, status = excluded.status, note = excluded.note",
                r.person, dayText, sectionId, r.status, r.note);
        // One register row per section and day, holding whoever saved last and when.
        conn.run(
            "INSERT INTO attendance_registers(section_id, date, taken_by, taken_at) VALUES(?, ?, "
            "?, "
            "?) ON CONFLICT(section_id, date) DO UPDATE SET taken_by = excluded.taken_by,"
            " taken_at = excluded.taken_at",
            sectionId, dayText, call.me().id, call.ctx.now());
        tx.commit();
    }
    return registerOf(call, conn, sectionId, day);
}

}  // namespace

// The (\d+) capture is the section id read by call.id(1).
void registerTeacher(Router &router) {
    router.get(R"(/api/v1/teacher/today)", Access::signedIn, today);
    router.get(R"(/api/v1/teacher/attendance/(\d+))", Access::signedIn, classRegister);
    router.put(R"(/api/v1/teacher/attendance/(\d+))", Access::signedIn, saveClassRegister);
}

}  // namespace pelorin
