/*
 * Exercises the teacher-day and staff-attendance endpoints against one TestServer that the whole
 * suite shares and that is given kToday as its date. The fixture signs each login in once and
 * caches the token, and its get and put helpers prefix /api/v1/ and ask for English replies. The
 * section and subject helpers read ids straight from the server's database, so tests name classes
 * and subjects rather than hard-coding ids. Every test runs against the same server and data, so a
 * register or mark saved by one test is still there for tests that run after it in the same
 * process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>

#include "support.hpp"

namespace pelorin::test {
namespace {

constexpr const char *kToday = "2026-11-17";          // a Tuesday in the first term
constexpr const char *kMathTeacher = "0790000101";    // maths in 5 A, 5 B, 6 A; homeroom 5 A
constexpr const char *kArabicTeacher = "0790000103";  // humanities everywhere
constexpr const char *kParent = "0790000201";
constexpr const char *kOffice = "0790000002";
constexpr const char *kNurse = "0790000003";

class TeacherDay : public ::testing::Test {
protected:
    // One server for every test in the suite, created before the first and deleted after the last,
    // so seeded data and earlier writes carry over between tests.
    static void SetUpTestSuite() { school = new TestServer({}, kToday); }
    static void TearDownTestSuite() {
        delete school;
        school = nullptr;
    }
    // Signs in on first use and caches the token per login in a function-local static; an empty
    // cached string counts as not yet signed in, so a sign-in that returned empty would be tried
    // again on the next call.
    static const std::string &token(const std::string &login) {
        static std::map<std::string, std::string> tokens;
        auto &t = tokens[login];
        if (t.empty()) t = school->signIn(login);
        return t;
    }
    static Reply get(const std::string &who, const std::string &path) {
        return school->get("/api/v1/" + path, token(who), "en");
    }
    static Reply put(const std::string &who, const std::string &path, const json &body) {
        return school->put("/api/v1/" + path, body, token(who), "en");
    }
    // The key's first character is the grade level and the rest is matched against the lower-cased
    // English section name, so "5a" looks up level 5, name "a"; only single-digit levels fit this
    // form.
    static std::int64_t section(const std::string &key) {  // "5a"
        auto conn = school->ctx().db.conn();
        auto q = conn.query(
            "SELECT s.id FROM sections s JOIN grades g ON g.id = s.grade_id WHERE g.level = ? AND "
            "lower(s.name_en) = ?",
            std::stoi(key.substr(0, 1)), key.substr(1));
        EXPECT_TRUE(q.step()) << key;
        return q.i64(0);
    }
    static std::int64_t subject(const std::string &nameEn) {
        auto conn = school->ctx().db.conn();
        auto q = conn.query("SELECT id FROM subjects WHERE name_en = ?", nameEn);
        EXPECT_TRUE(q.step()) << nameEn;
        return q.i64(0);
    }
    static std::string registerPath(const std::string &key) {
        return "teacher/attendance/" + std::to_string(section(key));
    }
    // Owned by the fixture: set in SetUpTestSuite, deleted and reset to null in TearDownTestSuite.
    static TestServer *school;
};
TestServer *TeacherDay::school = nullptr;

TEST_F(TeacherDay, TodayListsTheLessonsAndWhichRegistersAreTaken) {
    const auto reply = get(kMathTeacher, "teacher/today");
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const auto &t = reply.body;
    EXPECT_TRUE(t["day_off"].is_null());
    std::set<std::int64_t> taught;
    int lastPeriod = 0;
    for (const auto &l : t["lessons"]) {
        EXPECT_EQ(l["subject"], "Mathematics");
        // Periods must rise strictly from one lesson to the next, so two lessons in the same
        // period would fail here too.
        EXPECT_GT(l["period"].get<int>(), lastPeriod) << "in the order of the day";
        lastPeriod = l["period"].get<int>();
        EXPECT_FALSE(l["starts_at"].get<std::string>().empty());
        taught.insert(l["section_id"].get<std::int64_t>());
    }
    // Counts distinct section ids, so at least two different classes must be taught today, not
    // merely two lessons.
    EXPECT_GE(taught.size(), 2u) << t.dump();
    std::map<std::int64_t, json> sections;
    for (const auto &s : t["sections"]) sections[s["id"]] = s;
    // Keyed by id, so the size check of 3 also rules out a section listed twice.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[section("5a")]["name"], "Grade 5 A");
    // From the seeded data, 5 A and 6 A already have today's register and 5 B does not.
    EXPECT_EQ(sections[section("5a")]["taken"], true);
    EXPECT_EQ(sections[section("5a")]["absent"], 1);
    EXPECT_EQ(sections[section("6a")]["taken"], true);
    EXPECT_EQ(sections[section("6a")]["absent"], 0);
    EXPECT_EQ(sections[section("5b")]["taken"], false);
    // An untaken register reports a null absence count rather than 0.
    EXPECT_TRUE(sections[section("5b")]["absent"].is_null());

    // Friday: no lessons, the reason given, the classes still listed.
    const auto friday = get(kMathTeacher, "teacher/today?date=2026-11-20");
    ASSERT_EQ(friday.status, 200);
    EXPECT_TRUE(friday.body["lessons"].empty());
    EXPECT_FALSE(friday.body["day_off"].get<std::string>().empty());
    EXPECT_EQ(friday.body["sections"].size(), 3u);
    // A date that does not exist on the calendar is refused with 422 instead of falling back to
    // today.
    EXPECT_EQ(get(kMathTeacher, "teacher/today?date=2026-11-31").status, 422);
}

TEST_F(TeacherDay, ATeacherReachesOnlyTheirOwnClassesAndSubjects) {
    const auto s7a = std::to_string(section("7a"));
    const auto s5a = std::to_string(section("5a"));
    const auto arabic = std::to_string(subject("Arabic"));
    const json reg = {{"date", kToday}, {"records", json::array()}};
    const json marks = {{"section_id", section("5a")},
                        {"subject_id", subject("Arabic")},
                        {"term_id", 1},
                        {"marks", json::array()}};
    struct Case {
        const char *who;
        std::string method, path;
        json body;
        int status;
    };
    // Each row gives who calls, the method, the path, the body for a PUT and the expected status.
    const std::vector<Case> table = {
        {kMathTeacher, "GET", "teacher/attendance/" + s7a, {}, 403},
        {kMathTeacher, "PUT", "teacher/attendance/" + s7a, reg, 403},
        {kMathTeacher, "GET", "teacher/attendance/999999", {}, 403},
        {kMathTeacher, "GET", "teacher/marks?section=" + s7a, {}, 403},
        {kMathTeacher, "GET", "teacher/marks?section=" + s5a + "&subject=" + arabic, {}, 403},
        {kMathTeacher, "PUT", "teacher/marks", marks, 403},
        {kArabicTeacher, "GET", "teacher/marks?section=" + s5a + "&subject=" + arabic, {}, 200},
        {kParent, "GET", "teacher/today", {}, 403},
        {kParent, "GET", "teacher/attendance/" + s5a, {}, 403},
        {kParent, "GET", "teacher/marks", {}, 403},
        {kParent, "GET", "staff-attendance", {}, 403},
        {kParent, "PUT", "staff-attendance", reg, 403},
        {kMathTeacher, "GET", "staff-attendance", {}, 403},
        {kNurse, "PUT", "staff-attendance", reg, 403},
        {kOffice, "GET", "teacher/today", {}, 403},
        {kOffice, "GET", "staff-attendance", {}, 200},
    };
    for (const auto &c : table) {
        // Every row that is not GET is sent as PUT; the table holds no other methods.
        const auto reply = c.method == "GET" ? get(c.who, c.path) : put(c.who, c.path, c.body);
        EXPECT_EQ(reply.status, c.status)
            << c.who << " " << c.method << " " << c.path << ": " << reply.raw;
    }
    // A request sent without a token gets 401, kept apart from the 403 a signed-in user without
    // the right gets.
    EXPECT_EQ(school->put("/api/v1/staff-attendance", reg).status, 401);
}

TEST_F(TeacherDay, AClassRegisterIsReplacedWholeAndTheSameBodyTwiceChangesNothing) {
    const auto path = registerPath("5b");
    const auto before = get(kMathTeacher, path);
    ASSERT_EQ(before.status, 200) << before.raw;
    EXPECT_EQ(before.body["taken"], false);
    // 5 B holds three students in the seeded data; the records below name all three.
    ASSERT_EQ(before.body["students"].size(), 3u);
    std::map<std::string, json> byName;
    for (const auto &s : before.body["students"]) byName[s["name"]] = s;
    // Joud's leave was agreed: she reads as excused until the register is taken.
    EXPECT_EQ(byName["Joud Awad"]["on_leave"], true);
    // A student with agreed leave reads as excused before the register is taken, while a student
    // without leave has a null status.
    EXPECT_EQ(byName["Joud Awad"]["status"], "excused");
    EXPECT_TRUE(byName["Karim Al-Zoubi"]["status"].is_null());

    // Captures byName by reference, so it reads the map as filled above.
    const auto id = [&](const char *name) { return byName[name]["id"]; };
    const json body = {
        {"date", kToday},
        {"records",
         {{{"student_id", id("Joud Awad")}, {"status", "excused"}, {"note", ""}},
          {{"student_id", id("Karim Al-Zoubi")}, {"status", "absent"}, {"note", "Fever"}},
          {{"student_id", id("Zaid Al-Barghouthi")}, {"status", "present"}}}}};
    const auto first = put(kMathTeacher, path, body);
    ASSERT_EQ(first.status, 200) << first.raw;
    const auto once = get(kMathTeacher, path).body;
    ASSERT_EQ(put(kMathTeacher, path, body).status, 200);
    const auto twice = get(kMathTeacher, path).body;
    // Sending the same body twice must give exactly the same register as sending it once.
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once["taken"], true);
    for (const auto &s : once["students"]) {
        if (s["name"] == "Karim Al-Zoubi") {
            EXPECT_EQ(s["status"], "absent");
            EXPECT_EQ(s["note"], "Fever");
        }
        if (s["name"] == "Joud Awad") {
            // An empty note is returned as an empty string, not dropped or turned to null.
            EXPECT_EQ(s["note"], "");
        }
    }
    const auto today = get(kMathTeacher, "teacher/today").body;
    for (const auto &s : today["sections"])
        if (s["id"] == section("5b")) {
            EXPECT_EQ(s["taken"], true);
            // Only the student marked absent is counted; the excused one is not.
            EXPECT_EQ(s["absent"], 1);
        }
    // A body with one bad record changes nothing at all.
    struct Case {
        std::string name;
        json records;
        std::string field;
    };
    // Each case names the error field as records.<index>.<field>, where the index is the record at
    // fault; for a student sent twice it is the second occurrence, index 1.
    const std::vector<Case> bad = {
        {"an unknown status",
         {{{"student_id", id("Karim Al-Zoubi")}, {"status", "present"}},
          {{"student_id", id("Zaid Al-Barghouthi")}, {"status", "asleep"}}},
         "records.1.status"},
        {"a student of another class",
         {{{"student_id", school->studentId("20240101")}, {"status", "present"}}},
         "records.0.student_id"},
        {"a student twice",
         {{{"student_id", id("Karim Al-Zoubi")}, {"status", "present"}},
          {{"student_id", id("Karim Al-Zoubi")}, {"status", "late"}}},
         "records.1.student_id"},
        {"an id that is not a number",
         {{{"student_id", "12"}, {"status", "present"}}},
         "records.0.student_id"},
        {"a note far too long",
         {{{"student_id", id("Karim Al-Zoubi")},
           {"status", "late"},
           {"note", std::string(501, 'x')}}},
         "records.0.note"},
    };
    for (const auto &c : bad) {
        const auto reply = put(kMathTeacher, path, {{"date", kToday}, {"records", c.records}});
        EXPECT_EQ(reply.status, 422) << c.name << ": " << reply.raw;
        EXPECT_TRUE(reply.hasFieldError(c.field)) << c.name << ": " << reply.raw;
        // After every rejected body the register must still equal the one saved above, so
        // validation happens before anything is written.
        EXPECT_EQ(get(kMathTeacher, path).body, twice) << c.name;
    }
    // Dates refused for a class register: a future day, a weekend day, an impossible date, a
    // different format and a missing value.
    for (const auto &[date, why] :
         std::vector<std::pair<json, const char *>>{{"2026-11-18", "tomorrow"},
                                                    {"2026-11-21", "a Saturday"},
                                                    {"2026-02-30", "no such day"},
                                                    {"17/11/2026", "another form"},
                                                    {nullptr, "missing"}}) {
        const auto reply = put(kMathTeacher, path, {{"date", date}, {"records", json::array()}});
        EXPECT_EQ(reply.status, 422) << why;
        EXPECT_TRUE(reply.hasFieldError("date")) << why << ": " << reply.raw;
    }
    // Arabic messages when asked in Arabic.
    const auto ar =
        school->put("/api/v1/" + path, {{"date", "2026-11-18"}, {"records", json::array()}},
                    token(kMathTeacher), "ar");
    // The same date error, requested with the "ar" language, comes back in Arabic.
    EXPECT_EQ(ar.body["errors"]["date"][0], "لا يمكن أن يكون التاريخ بعد اليوم.");

    // An earlier day's register (sent late from the outbox) is kept apart from today's.
    ASSERT_EQ(
        put(kMathTeacher, path, {{"date", "2026-11-16"}, {"records", body["records"]}}).status,
        200);
    EXPECT_EQ(get(kMathTeacher, path).body, twice);
}

TEST_F(TeacherDay, TheStaffRegisterShowsLeaveAndIsReplacedWhole) {
    const auto before = get(kOffice, "staff-attendance");
    ASSERT_EQ(before.status, 200) << before.raw;
    EXPECT_EQ(before.body["taken"], false);
    std::vector<json> records;
    bool nurseOnLeave = false;
    // Builds a full staff register from the one shown, marking anyone on leave as "leave" and
    // everyone else as "present".
    for (const auto &p : before.body["staff"]) {
        EXPECT_FALSE(p["job"].get<std::string>().empty());
        if (p["name"] == "Mona Youssef") {
            nurseOnLeave = p["on_leave"] == true && p["status"] == "leave";
        }
        records.push_back(
            {{"staff_id", p["id"]}, {"status", p["on_leave"] == true ? "leave" : "present"}});
    }
    EXPECT_TRUE(nurseOnLeave);
    // At least nine staff are needed so that the indices 0, 1 and 2 used below all exist.
    ASSERT_GE(records.size(), 9u);
    records[1]["status"] = "late";
    records[1]["note"] = "Traffic";
    const json body = {{"date", kToday}, {"records", records}};
    ASSERT_EQ(put(kOffice, "staff-attendance", body).status, 200);
    const auto once = get(kOffice, "staff-attendance").body;
    ASSERT_EQ(put(kOffice, "staff-attendance", body).status, 200);
    EXPECT_EQ(get(kOffice, "staff-attendance").body, once);
    EXPECT_EQ(once["taken"], true);
    // Checks index 1 of the reply, so the GET must list staff in the same order the records were
    // sent.
    EXPECT_EQ(once["staff"][1]["status"], "late");
    EXPECT_EQ(once["staff"][1]["note"], "Traffic");

    auto wrong = body;
    // "excused" is a status of the class register; the staff register refuses it for that record.
    wrong["records"][2]["status"] = "excused";  // the class register's word, not the staff's
    const auto reply = put(kOffice, "staff-attendance", wrong);
    EXPECT_EQ(reply.status, 422);
    EXPECT_TRUE(reply.hasFieldError("records.2.status")) << reply.raw;
    wrong = body;
    // A parent's user id is not staff, so it is refused on that record's staff_id.
    wrong["records"][0]["staff_id"] = school->userId("0790000201");  // a parent
    EXPECT_TRUE(put(kOffice, "staff-attendance", wrong).hasFieldError("records.0.staff_id"));
    // Neither refused body changed the saved staff register.
    EXPECT_EQ(get(kOffice, "staff-attendance").body, once);

    // Nobody works on the weekend.
    EXPECT_TRUE(get(kOffice, "staff-attendance?date=2026-11-21").body["staff"].empty());
}

TEST_F(TeacherDay, MarksDefaultToTheTeachersFirstClassSubjectAndTheCurrentTerm) {
    const auto reply = get(kMathTeacher, "teacher/marks");
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const auto &m = reply.body;
    EXPECT_EQ(m["section"], section("5a"));
    EXPECT_EQ(m["subject"], subject("Mathematics"));
    // With no term asked for, the term chosen is the first one listed.
    EXPECT_EQ(m["term"], m["terms"][0]["id"]);
    EXPECT_EQ(m["sections"].size(), 3u);
    EXPECT_EQ(m["subjects"],
              json::array({{{"id", subject("Mathematics")}, {"name", "Mathematics"}}}));
    EXPECT_EQ(m["fullMark"], 100);
    EXPECT_EQ(m["passMark"], 50);
    bool withMax = false, withoutMax = false;
    // The ternary picks which flag to set, so the check below needs at least one component with a
    // max and at least one without.
    for (const auto &c : m["components"]) (c["max"].is_null() ? withoutMax : withMax) = true;
    EXPECT_TRUE(withMax && withoutMax);
    ASSERT_EQ(m["students"].size(), 3u);
    // Each of the three students holds five stored marks in the first term.
    for (const auto &s : m["students"]) EXPECT_EQ(s["marks"].size(), 5u) << "all but the project";

    // Choosing another class without a subject gives that class's first subject of the teacher.
    const auto other =
        get(kArabicTeacher, "teacher/marks?section=" + std::to_string(section("7a")));
    ASSERT_EQ(other.status, 200);
    EXPECT_EQ(other.body["section"], section("7a"));
    // Asking for a class with no subject picks the first subject this teacher has in that class.
    EXPECT_EQ(other.body["subject"], other.body["subjects"][0]["id"]);
    // The second term: components, no marks yet.
    const auto second = get(kMathTeacher, "teacher/marks?term=2");
    EXPECT_EQ(second.body["term"], 2);
    for (const auto &s : second.body["students"]) EXPECT_TRUE(s["marks"].empty());
    // An unknown term id or a section id that is not a number gives 422.
    EXPECT_EQ(get(kMathTeacher, "teacher/marks?term=77").status, 422);
    EXPECT_EQ(get(kMathTeacher, "teacher/marks?section=abc").status, 422);
}

TEST_F(TeacherDay, SavingMarksIsAllOrNothingWithFieldErrorsOnTheBoxes) {
    const auto shown = get(kMathTeacher, "teacher/marks").body;
    // The body the marks screen sends: every box, students then components in order.
    json marks = json::array();
    std::map<std::int64_t, double> maxOf;
    std::int64_t noMax = 0;
    for (const auto &s : shown["students"])
        for (const auto &c : shown["components"]) {
            const auto key = std::to_string(c["id"].get<std::int64_t>());
            marks.push_back({{"student_id", s["id"]},
                             {"component_id", c["id"]},
                             {"mark", s["marks"].contains(key) ? s["marks"][key] : json(nullptr)}});
            // noMax ends up as the last component without a max; maxOf holds each other
            // component's max.
            if (c["max"].is_null())
                noMax = c["id"];
            else
                maxOf[c["id"]] = c["max"];
        }
    const auto path =
        "teacher/marks?section=" + std::to_string(shown["section"].get<std::int64_t>()) +
        "&subject=" + std::to_string(shown["subject"].get<std::int64_t>()) +
        "&term=" + std::to_string(shown["term"].get<std::int64_t>());
    json body = {{"section_id", shown["section"]},
                 {"subject_id", shown["subject"]},
                 {"term_id", shown["term"]},
                 {"marks", marks}};
    // A full mark is accepted, a fraction too; an emptied box removes its mark.
    body["marks"][0]["mark"] = maxOf[body["marks"][0]["component_id"]];
    body["marks"][1]["mark"] = 7.25;
    // Setting a box to null removes that mark rather than storing a zero.
    body["marks"][2]["mark"] = nullptr;
    const auto saved = put(kMathTeacher, path, body);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    const auto once = get(kMathTeacher, path).body;
    ASSERT_EQ(put(kMathTeacher, path, body).status, 200);
    EXPECT_EQ(get(kMathTeacher, path).body, once) << "the same body twice";
    const auto &first = once["students"][0]["marks"];
    // A fractional mark comes back unrounded.
    EXPECT_EQ(first[std::to_string(body["marks"][1]["component_id"].get<std::int64_t>())], 7.25);
    EXPECT_FALSE(
        first.contains(std::to_string(body["marks"][2]["component_id"].get<std::int64_t>())));

    struct Case {
        std::string name;
        size_t entry;
        json mark;
        std::string message;
    };
    // Each case breaks one box, identified by its entry index, and gives the English message
    // expected on it.
    const std::vector<Case> table = {
        {"above the component's max", 3, 30.5, "Above 30"},
        {"negative", 4, -1, "Cannot be below 0"},
        {"anything above 0 on a part without a max", 5, 1, "Above 0"},
        {"text", 0, "12", "Numbers only"},
    };
    // Guards the table: entry 5 must be the component without a max and entry 3 a component whose
    // max is 30.
    ASSERT_EQ(body["marks"][5]["component_id"], noMax);
    ASSERT_EQ(maxOf[marks[3]["component_id"]], 30);
    for (const auto &c : table) {
        auto wrong = body;
        // A valid change is sent together with the broken box; the unchanged reread below shows
        // that nothing in the body is saved when one box fails.
        wrong["marks"][1]["mark"] = 3;  // a good change alongside, which must not be kept
        wrong["marks"][c.entry]["mark"] = c.mark;
        const auto field = "marks." + std::to_string(c.entry) + ".mark";
        const auto reply = put(kMathTeacher, path, wrong);
        EXPECT_EQ(reply.status, 422) << c.name;
        ASSERT_TRUE(reply.hasFieldError(field)) << c.name << ": " << reply.raw;
        EXPECT_EQ(reply.body["errors"][field][0], c.message) << c.name;
        // Only the broken box is reported, not the valid change beside it.
        EXPECT_EQ(reply.body["errors"].size(), 1u) << c.name << ": " << reply.raw;
        EXPECT_EQ(get(kMathTeacher, path).body, once) << c.name << " changed something";
    }
    auto zero = body;
    zero["marks"][5]["mark"] = 0;
    // 0 is the one mark a component without a max accepts.
    EXPECT_EQ(put(kMathTeacher, path, zero).status, 200) << "0 fits a part without a max";
    const auto arabic = school->put(
        "/api/v1/" + path,
        [&] {
            auto w = body;
            w["marks"][3]["mark"] = 31;
            return w;
        }(),
        token(kMathTeacher), "ar");
    // The same max error, requested with "ar", comes back in Arabic.
    EXPECT_EQ(arabic.body["errors"]["marks.3.mark"][0], "أعلى من 30");

    // The address and the body must name the same selection; other ids are refused per field.
    EXPECT_TRUE(put(kMathTeacher, "teacher/marks?section=" + std::to_string(section("6a")), body)
                    .hasFieldError("section_id"));
    auto stranger = body;
    // A student of 7 A and an unknown component id are each refused on their own entry's field.
    stranger["marks"][0]["student_id"] = school->studentId("20220315");  // 7 A
    stranger["marks"][1]["component_id"] = 999999;
    const auto reply = put(kMathTeacher, path, stranger);
    EXPECT_TRUE(reply.hasFieldError("marks.0.student_id")) << reply.raw;
    EXPECT_TRUE(reply.hasFieldError("marks.1.component_id")) << reply.raw;
    // A body without subject_id is refused on that field.
    EXPECT_TRUE(
        put(kMathTeacher, path, {{"section_id", shown["section"]}}).hasFieldError("subject_id"));
}

// Runs the server binary directly with an impossible date and a word as --today; each run must
// exit normally with code 2. stderr is discarded, and WIFEXITED rules out an end by signal.
TEST_F(TeacherDay, ABadTodaySettingStopsTheProgramAtOnce) {
    for (const auto *day : {"2026-02-30", "tomorrow"}) {
        const std::string command = std::string(PELORIN_SERVER_BINARY) + " --data " +
                                    (school->dir() / "unused").string() + " --today " + day +
                                    " 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << day;
        EXPECT_EQ(WEXITSTATUS(status), 2) << day;
    }
}

}  // namespace
}  // namespace pelorin::test
