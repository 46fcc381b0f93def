// The staff register: who of the school's staff came in on a day, taken by the office.

#include <map>
#include <set>

#include "auth/access.hpp"
#include "resources/resources.hpp"
#include "resources/school_day.hpp"

namespace pelorin {

namespace {

// Passed to readRegisterLines as the register's maxRecords, the most lines one save may carry.
constexpr size_t kMaxRecords = 1000;
// The statuses a saved line may hold; "leave" is also what registerOf shows for someone on
// approved leave while the day's register is not yet taken.
const std::set<std::string> kStaffStatuses = {"present", "absent", "late", "leave"};
const Text kStaffStatus{"Choose present, absent, late or on leave.",
                        "اختر حاضر أو غائب أو متأخر أو في إجازة."};
const Text kNotStaff{"This person is not on the school's staff.", "هذا الشخص ليس من كادر المدرسة."};

// The roles that make someone staff, with the job shown under their name, in the order shown.
const std::vector<std::pair<const char *, Text>> &jobs() {
    // Built once, on the first call; its order sets both the role list placed in staffOf's SQL and
    // the order of the job texts joined into each Member.job.
    static const std::vector<std::pair<const char *, Text>> list = {
        {"admin", {"School management", "إدارة المدرسة"}},
        {"office", {"Office", "الشؤون الإدارية"}},
        {"teacher", {"Teaching", "التدريس"}},
        {"counsellor", {"Counselling", "الإرشاد"}},
        {"nurse", {"Clinic", "العيادة"}},
        {"canteen", {"Canteen", "المقصف"}},
        {"driver", {"School buses", "النقل المدرسي"}},
    };
    return list;
}

// One row of staffOf: an enabled user holding at least one role from jobs(), with their name in
// the request's language and their jobs joined into one text.
struct Member {
    std::int64_t id;
    std::string name;
    std::string job;
};

std::vector<Member> staffOf(Conn &conn, Lang lang) {
    std::string roles;
    for (const auto &[role, _] : jobs())
        roles += std::string(roles.empty() ? "" : ", ") + "'" + role + "'";
    std::vector<Member> list;
    auto q =
        conn.query("SELECT u.id, " + localName("u") +
                       ", GROUP_CONCAT(r.role) FROM users u JOIN user_roles r ON r.user_id = u.id"
                       " WHERE u.disabled = 0 AND r.role IN (" +
                       roles + ") GROUP BY u.id ORDER BY 2, u.id",
                   lang == Lang::en);
    while (q.step()) {
        // Wrapping the GROUP_CONCAT text in commas makes the search match whole roles only:
        // "teacher,admin" becomes ",teacher,admin,", so ",admin," and ",teacher," match. Jobs are
        // then listed in jobs() order, as "School management, Teaching", joined with the Arabic
        // comma outside English.
        std::string held = ",";
        held.append(q.text(2)).append(",");
        std::string job;
        for (const auto &[role, text] : jobs())
            if (held.find(std::string(",") + role + ",") != std::string::npos)
                job += (job.empty() ? "" : (lang == Lang::en ? ", " : "، ")) + text.in(lang);
        list.push_back({q.i64(0), q.text(1), job});
    }
    return list;
}

// A day counts as taken once a staff_registers row exists for it. Each member costs two queries:
// their stored line, then the first approved leave (by id) that covers the day. Until the register
// is taken, a leave replaces the status with "leave" and the note with its reason; after that the
// stored line is shown, and on_leave still flags the leave.
json registerOf(Call &call, Conn &conn, DayNumber day) {
    const auto dayText = formatDay(day);
    bool taken = false;
    {
        auto q = conn.query("SELECT 1 FROM staff_registers WHERE date = ?", dayText);
        taken = q.step();
    }
    json staff = json::array();
    // Nobody works on the weekend, so its register has nobody in it.
    if (isSchoolDay(day)) {
        for (const auto &m : staffOf(conn, call.lang)) {
            json status = nullptr, note = nullptr;
            {
                auto q = conn.query(
                    "SELECT status, note FROM staff_attendance WHERE user_id = ? AND date = ?",
                    m.id, dayText);
                if (q.step()) {
                    status = q.text(0);
                    if (!q.isNull(1)) note = q.text(1);
                }
            }
            bool onLeave = false;
            {
                // The plain ? is ?1 and takes m.id; ?2 is used twice, so the day text is bound
                // only once.
                auto q = conn.query(
                    "SELECT reason FROM staff_leaves WHERE user_id = ? AND status = 'approved'"
                    " AND starts_on <= ?2 AND ends_on >= ?2 ORDER BY id LIMIT 1",
                    m.id, dayText);
                if (q.step()) {
                    onLeave = true;
                    if (!taken) {
                        status = "leave";
                        note = q.isNull(0) ? json(nullptr) : json(q.text(0));
                    }
                }
            }
            staff.push_back({{"id", m.id},
                             {"name", m.name},
                             {"job", m.job.empty() ? json(nullptr) : json(m.job)},
                             {"status", status},
                             {"on_leave", onLeave},
                             {"note", note}});
        }
    }
    return {{"date", dayText}, {"taken", taken}, {"staff", std::move(staff)}};
}

// The screen check runs before anything is read; dayOfQuery falls back to today and answers 422 on
// a bad date.
json staffRegister(Call &call) {
    auto conn = call.ctx.db.conn();
    requireScreen(conn, call.ctx.settings, call.me(), "staff-attendance");
    return registerOf(call, conn, dayOfQuery(call));
}

// registerDate checks the date (required, real, not after today, a school day) before any line is
// read. Lines are then checked against the staff as they are now, and every fault comes back
// together as one 422, so nothing is written unless the whole body passes.
json saveStaffRegister(Call &call) {
    auto conn = call.ctx.db.conn();
    requireScreen(conn, call.ctx.settings, call.me(), "staff-attendance");
    const auto &body = call.body();
    const auto day = registerDate(body, call.ctx.today());

    std::set<std::int64_t> staff;
    for (const auto &m : staffOf(conn, call.lang)) staff.insert(m.id);
    const auto records = readRegisterLines(
        body, {"staff_id", staff, kStaffStatuses, kNotStaff, kStaffStatus, kMaxRecords});

    const auto dayText = formatDay(day);
    {
        Tx tx(conn);
        // The day's lines are all replaced inside one transaction: staff left out of the body lose
        // any line saved earlier for that day.
        conn.run("DELETE FROM staff_attendance WHERE date = ?", dayText);
        for (const auto &r : records)
            conn.run("INSERT INTO staff_attendance(user_id, date, status, note) VALUES(?, ?, ?, ?)",
                     r.person, dayText, r.status, r.note);
        // The upsert keeps one register row per date, holding whoever saved last and when.
        conn.run(
            "INSERT INTO staff_registers(date, taken_by, taken_at) VALUES(?, ?, ?)"
            " ON CONFLICT(date) DO UPDATE SET taken_by = excluded.taken_by,"
            " taken_at = excluded.taken_at",
            dayText, call.me().id, call.ctx.now());
        tx.commit();
    }
    // Answers with the register read back, in the same shape as the GET.
    return registerOf(call, conn, day);
}

}  // namespace

void registerStaffAttendance(Router &router) {
    // Both routes only ask for a signed-in user; the screen check inside each handler does the
    // narrower gating.
    router.get(R"(/api/v1/staff-attendance)", Access::signedIn, staffRegister);
    router.put(R"(/api/v1/staff-attendance)", Access::signedIn, saveStaffRegister);
}

}  // namespace pelorin
