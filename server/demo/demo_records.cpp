// The demo school's records around one day: a term of attendance, registers, marks,
// homework, leave, buses and a bus day off, laid out relative to "today".

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "demo/demo_school.hpp"
#include "resources/school_day.hpp"

namespace pelorin::demo {

namespace {

// Calendar days, not school days. Attendance history starts at most this far before the anchor, or
// at the first term's start if that is later.
constexpr int kHistoryDays = 63;  // about a term's worth of school days behind today

// The last school day up to the day: on the weekend, Thursday.
DayNumber schoolDayAtOrBefore(DayNumber day) {
    while (!isSchoolDay(day)) --day;
    return day;
}

// A fixed, spread-out number for a pair of ids, so the demo is the same on every run.
unsigned mix(std::int64_t a, std::int64_t b) {
    // The signed products are reinterpreted as unsigned 64 bits, then two xor-shift rounds around
    // a multiply spread the input bits before the low 32 bits are kept. Callers take the result
    // modulo a small number, so mix(...) % 45 == 0 singles out roughly one pair in 45.
    auto x = static_cast<std::uint64_t>(a * 2654435761LL + b * 40503LL + 12345);
    x ^= x >> 13;
    x *= 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    return static_cast<unsigned>(x & 0xFFFFFFFF);
}

// Resolves the fixed demo keys (phone, student number, English subject name, section key) to row
// ids. It throws when a key is missing, so seeding stops rather than writing rows that point
// nowhere.
class Lookup final {
public:
    explicit Lookup(Conn &conn) : _conn(conn) {}
    // Binds key as the only parameter and answers column 0 of the first row; any further rows are
    // ignored.
    std::int64_t one(const std::string &sql, const std::string &key) {
        auto q = _conn.query(sql, key);
        if (!q.step()) throw std::runtime_error("demo: nothing for " + key);
        return q.i64(0);
    }
    std::int64_t user(const std::string &phone) {
        return one("SELECT id FROM users WHERE phone = ?", phone);
    }
    std::int64_t student(const std::string &number) {
        return one("SELECT id FROM students WHERE student_number = ?", number);
    }
    std::int64_t subject(const std::string &nameEn) {
        return one("SELECT id FROM subjects WHERE name_en = ?", nameEn);
    }
    // The first character is the grade level and the rest is matched against the lowercased
    // English section name, so "5a" means level 5, section "A" in any case. Only single-digit
    // levels fit this form.
    std::int64_t section(const std::string &key) {  // "5a"
        auto q = _conn.query(
            "SELECT s.id FROM sections s JOIN grades g ON g.id = s.grade_id WHERE g.level = ? AND "
            "lower(s.name_en) = ?",
            std::stoi(key.substr(0, 1)), key.substr(1));
        if (!q.step()) throw std::runtime_error("demo: no section " + key);
        return q.i64(0);
    }

private:
    Conn &_conn;
};

// One mark component to seed. An empty max is stored as NULL, meaning the full mark is not fixed.
struct Part {
    const char *ar;
    const char *en;
    std::optional<double> max;
};

// Maths and science also have a project whose full mark the school has not fixed yet.
std::vector<Part> partsOf(const std::string &subject) {
    // The five common parts add to 100: 10 + 10 + 10 + 30 + 40.
    std::vector<Part> parts = {{"الاختبار القصير", "Quiz", 10.0},
                               {"الواجبات", "Homework", 10.0},
                               {"المشاركة", "Participation", 10.0},
                               {"اختبار منتصف الفصل", "Midterm exam", 30.0},
                               {"الاختبار النهائي", "Final exam", 40.0}};
    if (subject == "Mathematics" || subject == "Science")
        parts.push_back({"المشروع", "Project", std::nullopt});
    return parts;
}

// Some days that are not plain "present", counted in school days back from today.
struct Mark {
    // back 1 is the last school day before the anchor, that is past[0].
    int back;
    const char *status;
    const char *note;
};
const std::map<std::string, std::vector<Mark>> &notableDays() {
    // Keyed by student number and resolved to ids while seeding; the static map is built on the
    // first call.
    static const std::map<std::string, std::vector<Mark>> days = {
        {"20240101",  // Yousef
         {{2, "late", "وصل بعد بدء الحصة الأولى"},
          {5, "absent", "حرارة، بإشعار من وليّ الأمر"},
          {6, "absent", nullptr},
          {11, "late", nullptr},
          {17, "excused", "موعد طبيب أسنان"},
          {24, "late", "تأخر الباص"},
          {33, "absent", nullptr}}},
        {"20220315",  // Maryam
         {{4, "late", nullptr}, {19, "absent", "زكام"}}},
        {"20230107",  // Layan
         {{3, "late", nullptr}, {9, "excused", "مشاركة في مسابقة القراءة"}, {28, "late", nullptr}}},
        {"20240122",  // Karim
         {{7, "absent", nullptr}}},
    };
    return days;
}

// Fills the school days before the anchor with one register per section, taken by its homeroom
// teacher, and a row per student in that section. It then writes leave requests around the anchor
// and partial registers for two sections on the anchor itself.
void seedAttendance(Conn &conn, Lookup &find, DayNumber anchor, std::int64_t now) {
    std::string firstTerm;
    {
        auto q = conn.query("SELECT MIN(starts_on) FROM terms");
        // MIN over no rows still yields one row holding NULL, hence the isNull check.
        if (q.step() && !q.isNull(0)) firstTerm = q.text(0);
    }
    // For example, a first term starting 20 days before the anchor gives 20 days of history, and
    // with no terms the full 63 are used.
    const auto yearStart = firstTerm.empty() ? anchor - kHistoryDays : *parseDay(firstTerm);
    std::vector<DayNumber> past;  // school days before the anchor, newest first
    // Starts at anchor - 1 because the anchor's own registers are written separately below.
    for (DayNumber d = anchor - 1; d >= std::max(yearStart, anchor - kHistoryDays); --d)
        if (isSchoolDay(d)) past.push_back(d);

    std::map<std::int64_t, std::map<DayNumber, std::pair<std::string, const char *>>> notable;
    // Entries reaching past the history are dropped: with only 30 school days in past, a back of
    // 33 gets no row.
    for (const auto &[number, marks] : notableDays())
        for (const auto &m : marks)
            if (m.back >= 1 && static_cast<size_t>(m.back) <= past.size())
                notable[find.student(number)][past[static_cast<size_t>(m.back) - 1]] = {m.status,
                                                                                        m.note};
    struct Section {
        std::int64_t id;
        std::int64_t homeroom;
    };
    std::vector<Section> sections;
    {
        auto q = conn.query("SELECT id, homeroom_teacher_id FROM sections ORDER BY id");
        while (q.step()) sections.push_back({q.i64(0), q.i64(1)});
    }
    for (const auto day : past) {
        const auto dayText = formatDay(day);
        for (const auto &sec : sections) {
            conn.run(
                "INSERT INTO attendance_registers(section_id, date, taken_by, taken_at) VALUES(?, "
                "?, "
                "?, ?)",
                sec.id, dayText, sec.homeroom, now);
            auto q = conn.query("SELECT id FROM students WHERE section_id = ?", sec.id);
            while (q.step()) {
                const auto student = q.i64(0);
                std::string status = "present";
                std::optional<std::string> note;
                // A student listed in notableDays differs from plain present only on the listed
                // days and never gets a random absence. Everyone else draws mix(student, day) %
                // 45, where 0 means absent and 1 means late, so about 2 days in 45 are not plain
                // present.
                if (const auto it = notable.find(student); it != notable.end()) {
                    if (const auto d = it->second.find(day); d != it->second.end()) {
                        status = d->second.first;
                        if (d->second.second) note = d->second.second;
                    }
                } else if (const auto r = mix(student, day) % 45; r == 0) {
                    status = "absent";
                } else if (r == 1) {
                    status = "late";
                }
                conn.run(
                    "INSERT INTO attendance(student_id, date, section_id, status, note) VALUES(?, "
                    "?, "
                    "?, ?, ?)",
                    student, dayText, sec.id, status, note);
            }
        }
    }

    // Today: Tala and Joud are on agreed leave; 5 A and 6 A have taken their registers.
    const auto anchorText = formatDay(anchor);
    // Two approved leaves start on the anchor, one lasting two days and one lasting one day, and a
    // third, still pending, lies a week ahead.
    conn.run(
        "INSERT INTO student_leaves(student_id, starts_on, ends_on, reason, status) VALUES(?, ?, "
        "?, "
        "?, 'approved')",
        find.student("20240104"), anchorText, formatDay(anchor + 1), "سفر عائلي");
    conn.run(
        "INSERT INTO student_leaves(student_id, starts_on, ends_on, reason, status) VALUES(?, ?, "
        "?, "
        "?, 'approved')",
        find.student("20240140"), anchorText, anchorText, "مراجعة المستشفى");
    conn.run(
        "INSERT INTO student_leaves(student_id, starts_on, ends_on, reason, status) VALUES(?, ?, "
        "?, "
        "?, 'pending')",
        find.student("20240125"), formatDay(anchor + 7), formatDay(anchor + 8),
        "حفل زفاف في العائلة");
    // Per section: its key, the phone of the teacher who took the register, and the students
    // recorded. The rest of the section has no row for the anchor.
    const std::vector<std::tuple<const char *, const char *,
                                 std::vector<std::tuple<const char *, const char *, const char *>>>>
        taken = {{"5a",
                  "0790000101",
                  {{"20240101", "present", nullptr},
                   {"20240103", "absent", nullptr},
                   {"20240104", "excused", "سفر عائلي"}}},
                 {"6a",
                  "0790000102",
                  {{"20230107", "present", nullptr},
                   {"20230110", "present", nullptr},
                   {"20230111", "late", "وصل الساعة 8:05"}}}};
    for (const auto &[key, teacher, records] : taken) {
        const auto section = find.section(key);
        conn.run(
            "INSERT INTO attendance_registers(section_id, date, taken_by, taken_at) VALUES(?, ?, "
            "?, "
            "?)",
            section, anchorText, find.user(teacher), now);
        // A null note reaches the bind as an empty optional and is stored as SQL NULL.
        for (const auto &[number, status, note] : records)
            conn.run(
                "INSERT INTO attendance(student_id, date, section_id, status, note) VALUES(?, ?, "
                "?, "
                "?, ?)",
                find.student(number), anchorText, section, status,
                note ? std::optional<std::string>(note) : std::nullopt);
    }
}

// Writes ten school days of staff registers, each taken by one office user with a row per staff
// member, then two staff leaves around the anchor.
void seedStaff(Conn &conn, Lookup &find, DayNumber anchor, std::int64_t now) {
    std::vector<std::int64_t> staff;
    {
        // Staff means any user with a role other than parent or student. DISTINCT keeps one row
        // for a user who holds several such roles.
        auto q = conn.query(
            "SELECT DISTINCT user_id FROM user_roles WHERE role NOT IN ('parent', 'student')");
        while (q.step()) staff.push_back(q.i64(0));
    }
    const auto office = find.user("0790000002");
    int counted = 0;
    // Steps back one calendar day at a time, counting only school days, until ten of them have a
    // register.
    for (DayNumber d = anchor - 1; counted < 10; --d) {
        if (!isSchoolDay(d)) continue;
        ++counted;
        conn.run("INSERT INTO staff_registers(date, taken_by, taken_at) VALUES(?, ?, ?)",
                 formatDay(d), office, now);
        // About one staff day in 17 is late, chosen by mix(id, d) % 17 == 0.
        for (const auto id : staff)
            conn.run("INSERT INTO staff_attendance(user_id, date, status) VALUES(?, ?, ?)", id,
                     formatDay(d), mix(id, d) % 17 == 0 ? "late" : "present");
    }
    // An approved three-day leave runs from the anchor through anchor + 2, and a pending one-day
    // leave falls ten days ahead.
    conn.run(
        "INSERT INTO staff_leaves(user_id, starts_on, ends_on, reason, status) VALUES(?, ?, ?, ?, "
        "'approved')",
        find.user("0790000003"), formatDay(anchor), formatDay(anchor + 2), "إجازة سنوية");
    conn.run(
        "INSERT INTO staff_leaves(user_id, starts_on, ends_on, reason, status) VALUES(?, ?, ?, ?, "
        "'pending')",
        find.user("0790000005"), formatDay(anchor + 10), formatDay(anchor + 10), "موعد طبي");
}

// Creates mark components for each graded subject in every term, and writes marks only for terms
// up to and including the one holding the anchor.
void seedMarks(Conn &conn, Lookup &find, DayNumber anchor, std::int64_t now) {
    const auto current = termOfDay(conn, anchor);
    std::vector<std::pair<std::int64_t, std::string>> terms;  // id, starts_on
    {
        auto q = conn.query("SELECT id, starts_on FROM terms ORDER BY starts_on");
        while (q.step()) terms.emplace_back(q.i64(0), q.text(1));
    }
    // Stays empty when the anchor falls in no term. Then no term counts as before or current, and
    // no marks are written.
    std::string currentStart;
    for (const auto &[id, starts] : terms)
        if (current && id == *current) currentStart = starts;

    const std::vector<std::string> graded = {
        "Mathematics", "Arabic", "English", "Science", "Islamic Education", "Social Studies"};
    const auto yousef = find.student("20240101");
    const auto math = find.subject("Mathematics");
    const auto social = find.subject("Social Studies");
    for (const auto &name : graded) {
        const auto subject = find.subject(name);
        for (const auto &[termId, starts] : terms) {
            // Compares dates as text, so it relies on their stored form sorting in date order.
            const bool before = starts < currentStart;
            const bool isCurrent = current && termId == *current;
            int position = 0;
            for (const auto &part : partsOf(name)) {
                conn.run(
                    "INSERT INTO mark_components(subject_id, term_id, name, name_en, max, position)"
                    " VALUES(?, ?, ?, ?, ?, ?)",
                    subject, termId, part.ar, part.en, part.max, ++position);
                // Read straight after the insert, before any other insert on this connection
                // changes it.
                const auto component = conn.lastId();
                // No marks are written for parts without a full mark or for terms after the
                // current one.
                if (!part.max || !(before || isCurrent)) continue;
                // Social studies is still waiting for this term's final exam.
                if (isCurrent && subject == social && std::string(part.en) == "Final exam")
                    continue;
                auto q = conn.query(
                    "SELECT s.id FROM students s JOIN teaching t ON t.section_id = s.section_id"
                    " WHERE t.subject_id = ?",
                    subject);
                while (q.step()) {
                    const auto student = q.i64(0);
                    // Yousef is struggling in maths; everybody else does between fair and very
                    // well.
                    double level = 0.62 + (mix(student, subject) % 30) / 100.0;
                    if (student == yousef && subject == math) level = 0.4;
                    // level = 0.62 + (0..29)/100 lies in 0.62..0.91 per student and subject, and
                    // wobble lies in -0.10..+0.10 per student and component.
                    const double wobble =
                        (static_cast<int>(mix(student, component) % 21) - 10) / 100.0;
                    // Clamped to 0.2..1.0 so no mark exceeds the component's max.
                    const double ratio = std::clamp(level + wobble, 0.2, 1.0);
                    // Rounded to the nearest half mark. For example, max 30 with ratio 0.72 gives
                    // 30 × 0.72 × 2 = 43.2, which rounds to 43, giving 21.5.
                    const double mark = std::round(*part.max * ratio * 2) / 2;
                    // entered_by is the teacher of this subject for the student's section, looked
                    // up in SQL.
                    conn.run(
                        "INSERT INTO marks(student_id, component_id, mark, entered_by, entered_at)"
                        " VALUES(?, ?, ?, (SELECT teacher_id FROM teaching WHERE subject_id = ?"
                        " AND section_id = (SELECT section_id FROM students WHERE id = ?)), ?)",
                        student, component, mark, subject, student, now);
                }
            }
        }
    }
}

// For each section and each due offset from today, writes at most one homework: the first item
// whose subject the section is taught. Negative offsets are already past due.
void seedHomework(Conn &conn, DayNumber today, std::int64_t now) {
    struct Item {
        const char *subject;  // name_en
        const char *title;
        const char *details;
    };
    // Per due day, the first item whose subject the class is taught.
    const std::vector<std::pair<int, std::vector<Item>>> plan = {
        {0,
         {{"Mathematics", "حلّ تمارين الصفحة 54", "الأسئلة من 1 إلى 8، مع كتابة خطوات الحل."},
          {"Science", "أسئلة درس الكثافة", "الأسئلة 1 إلى 5 في الدفتر."}}},
        {1, {{"Arabic", "قراءة القصة وتلخيصها", "ملخص في خمسة أسطر على الأقل."}}},
        {3,
         {{"English", "Learn the new words of unit 4", nullptr},
          {"Islamic Education", "حفظ الآيات 1 إلى 10 من سورة الملك", nullptr}}},
        {7,
         {{"Science", "مشروع: دورة حياة النبات", "لوحة مصوّرة تُسلَّم في حصة العلوم."},
          {"Social Studies", "مشروع: خريطة محافظات الأردن", "خريطة ملوّنة على ورق مقوّى."}}},
        {-2,
         {{"Mathematics", "ورقة عمل الكسور", nullptr},
          {"English", "Workbook pages 30 and 31", nullptr}}},
        {-6, {{"Arabic", "كتابة فقرة عن المدرسة", "استخدم أدوات الربط."}}},
    };
    std::vector<std::int64_t> sections;
    {
        auto q = conn.query("SELECT id FROM sections ORDER BY id");
        while (q.step()) sections.push_back(q.i64(0));
    }
    for (const auto section : sections)
        for (const auto &[due, items] : plan)
            for (const auto &item : items) {
                auto q = conn.query(
                    "SELECT t.subject_id, t.teacher_id FROM teaching t JOIN subjects s ON s.id = "
                    "t.subject_id WHERE t.section_id = ? AND s.name_en = ?",
                    section, item.subject);
                // Skips items for subjects the section is not taught.
                if (!q.step()) continue;
                conn.run(
                    "INSERT INTO homework(section_id, subject_id, teacher_id, title, details, "
                    "due_on, created_at) VALUES(?, ?, ?, ?, ?, ?, ?)",
                    section, q.i64(0), q.i64(1), item.title,
                    item.details ? std::optional<std::string>(item.details) : std::nullopt,
                    formatDay(today + due), now);
                // Leaves only the items loop, so the next due offset is still tried.
                break;
            }
}

// Seeds three buses, with a driver only on the first. It then adds a day off today for the second
// route alone and a day off in nine days for all buses.
void seedBuses(Conn &conn, Lookup &find, DayNumber today) {
    std::vector<std::int64_t> buses;
    for (const auto &[ar, en, plate] :
         std::vector<std::tuple<const char *, const char *, const char *>>{
             {"الخط 1 — الرابية", "Route 1 — Al-Rabia", "12-34567"},
             {"الخط 2 — تلاع العلي", "Route 2 — Tla' Al-Ali", "12-34568"},
             {"الخط 3 — الجبيهة", "Route 3 — Al-Jubeiha", "12-34569"}}) {
        // buses is still empty on the first iteration, so only that bus gets the driver.
        conn.run(
            "INSERT INTO buses(name, name_en, plate, driver_id) VALUES(?, ?, ?, ?)", ar, en, plate,
            buses.empty() ? std::optional<std::int64_t>(find.user("0790000006")) : std::nullopt);
        buses.push_back(conn.lastId());
    }
    conn.run("INSERT INTO bus_days_off(date, reason, reason_en) VALUES(?, ?, ?)", formatDay(today),
             "باص الخط 2 في الفحص السنوي. يرجى إيصال الأبناء بأنفسكم اليوم.",
             "The Route 2 bus is at its yearly inspection. Please bring the children yourselves "
             "today.");
    // lastId here is today's day-off row, and linking it to buses[1] alone limits it to the second
    // route.
    conn.run("INSERT INTO bus_day_off_buses(day_off_id, bus_id) VALUES(?, ?)", conn.lastId(),
             buses[1]);
    // No bus_day_off_buses rows follow, so this day off covers every bus.
    conn.run("INSERT INTO bus_days_off(date, reason, reason_en) VALUES(?, ?, ?)",
             formatDay(today + 9), "يوم تدريب للسائقين: لا باصات.",
             "Drivers' training day: no buses.");
}

}  // namespace

// Attendance, staff and marks use the last school day up to today, so a weekend run still has a
// register day. Homework and buses count from today itself.
void seedRecords(Conn &conn, DayNumber today, std::int64_t now) {
    Lookup find(conn);
    const auto anchor = schoolDayAtOrBefore(today);
    seedAttendance(conn, find, anchor, now);
    seedStaff(conn, find, anchor, now);
    seedMarks(conn, find, anchor, now);
    seedHomework(conn, today, now);
    seedBuses(conn, find, today);
}

// Shifts every seeded date by the number of days since the stored demo day, all within one
// transaction, so the records keep their place relative to today.
void moveToToday(Context &ctx) {
    auto conn = ctx.db.conn();
    Tx tx(conn);
    // Read here, not from the settings cache: this runs before the server loads it.
    std::optional<DayNumber> was;
    {
        auto q = conn.query("SELECT value FROM settings WHERE key = ?", kDemoDaySetting);
        if (q.step()) was = parseDay(q.text(0));
    }
    const auto today = ctx.today();
    // Returning here leaves the Tx uncommitted, and its destructor rolls back a transaction that
    // wrote nothing.
    if (!was || *was == today) return;
    // For example, a demo day three days ago gives "3 days", and a demo day in the future gives a
    // negative count such as "-3 days", which date() also accepts.
    const auto shift = std::to_string(today - *was) + " days";
    // Keyed by date: moved out of the way first, so that no row lands on one not yet moved.
    for (const auto *table :
         {"attendance", "attendance_registers", "staff_attendance", "staff_registers"}) {
        // Without the detour, a +1 day shift would move a row for one day onto the next day's row
        // before that row had moved, breaking the primary key.
        conn.run(std::string("UPDATE ") + table + " SET date = date(date, '+5000 years')");
        conn.run(std::string("UPDATE ") + table + " SET date = date(date, '-5000 years', ?)",
                 shift);
    }
    // ?1 names one parameter used twice, so one bound value shifts both ends.
    conn.run(
        "UPDATE student_leaves SET starts_on = date(starts_on, ?1), ends_on = date(ends_on, ?1)",
        shift);
    conn.run("UPDATE staff_leaves SET starts_on = date(starts_on, ?1), ends_on = date(ends_on, ?1)",
             shift);
    conn.run("UPDATE homework SET due_on = date(due_on, ?)", shift);
    conn.run("UPDATE bus_days_off SET date = date(date, ?)", shift);
    // Stores the new day, so the next start shifts only by the days since now.
    conn.run("UPDATE settings SET value = ? WHERE key = ?", formatDay(today), kDemoDaySetting);
    tx.commit();
    // Reloaded after the commit so the cached settings see the new demo day.
    ctx.settings.reload();
}

}  // namespace pelorin::demo
