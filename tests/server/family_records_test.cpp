/*
 * Checks the per-child family records (attendance, marks, homework, timetable) and bus days off
 * against one TestServer per suite, started with kToday as the school's today so every count
 * matches that day's demo data. Requests go through read(), which adds the API prefix, the cached
 * token for the login and a language. child() turns a student number into the children/<id>/<what>
 * path. The homework test moves the server's today and puts it back. The last test builds its own
 * SchoolServer twice on one data folder to see the demo records follow the new today.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "http/dates.hpp"
#include "support.hpp"

namespace pelorin::test {
namespace {

constexpr const char *kToday = "2026-11-17";  // a Tuesday in the first term
constexpr const char *kParentOfTwo = "0790000201";
constexpr const char *kParentOfOne = "0790000202";
constexpr const char *kStudent = "20230107";
constexpr const char *kMathTeacher = "0790000101";
constexpr const char *kOffice = "0790000002";

class FamilyRecords : public ::testing::Test {
protected:
    // The empty first argument keeps the default setup; the second fixes the school's today for
    // the whole suite.
    static void SetUpTestSuite() { school = new TestServer({}, kToday); }
    static void TearDownTestSuite() {
        delete school;
        school = nullptr;
    }
    // One sign-in per login, cached in a static map; an empty entry means not yet signed in.
    static const std::string &token(const std::string &login) {
        static std::map<std::string, std::string> tokens;
        auto &t = tokens[login];
        if (t.empty()) t = school->signIn(login);
        return t;
    }
    // English by default, so names in the replies can be compared with English text.
    static Reply read(const std::string &who, const std::string &path,
                      const std::string &lang = "en") {
        return school->get("/api/v1/" + path, token(who), lang);
    }
    // studentId() maps a student number to the database id that the path needs.
    static std::string child(const char *number, const char *what) {
        return "children/" + std::to_string(school->studentId(number)) + "/" + what;
    }
    static TestServer *school;
};
TestServer *FamilyRecords::school = nullptr;

// Student numbers, not logins. kLayan is the same string as kStudent because the student signs in
// with their number.
constexpr const char *kYousef = "20240101";  // parent of two; 5 A
constexpr const char *kLayan = "20230107";   // parent of one, and the student account; 6 A

// The counts cover the whole year. recent lists only days that were not plain present, newest
// first, all before today.
TEST_F(FamilyRecords, AttendanceCountsTheYearAndListsTheDaysThatWereNotPlain) {
    const auto reply = read(kParentOfTwo, child(kYousef, "attendance"));
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const auto &a = reply.body;
    EXPECT_EQ(a["counts"]["absent"], 3);
    EXPECT_EQ(a["counts"]["late"], 3);
    EXPECT_EQ(a["counts"]["excused"], 1);
    EXPECT_EQ(a["today"], "present");
    ASSERT_EQ(a["recent"].size(), 7u);
    // Newest first: the late arrival two school days back (Sunday, over the weekend).
    EXPECT_EQ(a["recent"][0]["date"], "2026-11-15");
    EXPECT_EQ(a["recent"][0]["status"], "late");
    // Each entry must be older than the one before it, so the list is strictly newest first.
    for (size_t i = 0; i < a["recent"].size(); ++i) {
        const auto &day = a["recent"][i];
        EXPECT_NE(day["status"], "present");
        EXPECT_TRUE(day["note"].is_null() || day["note"].is_string());
        EXPECT_LT(day["date"].get<std::string>(), kToday);
        if (i > 0) {
            EXPECT_LT(day["date"].get<std::string>(),
                      a["recent"][i - 1]["date"].get<std::string>());
        }
    }
    // Maryam's class has not taken today's register.
    EXPECT_TRUE(read(kParentOfTwo, child("20220315", "attendance")).body["today"].is_null());
}

// Two terms and six subjects, each out of 100 with a pass mark of 50. Only the first term has
// marks, so each subject's year, the overall result and the percent stay null.
TEST_F(FamilyRecords, MarksHaveTermMarksAFailingAndAnIncompleteSubject) {
    const auto reply = read(kParentOfTwo, child(kYousef, "marks"));
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const auto &m = reply.body;
    ASSERT_EQ(m["terms"].size(), 2u);
    const auto firstTerm = m["terms"][0]["id"];
    std::map<std::string, json> subjects;
    // Keyed by name, so two subjects with one name would collapse and fail the size check below.
    for (const auto &s : m["subjects"]) subjects[s["name"]] = s;
    ASSERT_EQ(subjects.size(), 6u) << m.dump();
    for (const auto &[name, s] : subjects) {
        EXPECT_EQ(s["max"], 100) << name;
        EXPECT_EQ(s["pass"], 50) << name;
        EXPECT_TRUE(s["year"].is_null()) << name << ": the second term has not begun";
        ASSERT_EQ(s["terms"].size(), 2u) << name;
        EXPECT_EQ(s["terms"][0]["term_id"], firstTerm);
        EXPECT_TRUE(s["terms"][1]["mark"].is_null()) << name;
    }
    // One subject fails, one has no mark yet, and one passes, so all three kinds of term mark are
    // covered.
    EXPECT_LT(subjects["Mathematics"]["terms"][0]["mark"].get<double>(), 50) << "failing";
    EXPECT_TRUE(subjects["Social Studies"]["terms"][0]["mark"].is_null())
        << "its final exam is not in";
    EXPECT_GE(subjects["Arabic"]["terms"][0]["mark"].get<double>(), 50);
    EXPECT_TRUE(m["result"].is_null());
    EXPECT_TRUE(m["percent"].is_null());
}

// days_left is counted from the server's today, not the machine's clock. Moving today one day
// later lowers every value by one: 0 becomes -1 and 1 becomes 0.
TEST_F(FamilyRecords, HomeworkCountsDaysLeftFromTheSchoolsToday) {
    const auto days = [&] {
        const auto reply = read(kParentOfTwo, child(kYousef, "homework"));
        EXPECT_EQ(reply.status, 200) << reply.raw;
        std::vector<std::int64_t> left;
        for (const auto &h : reply.body["homework"]) {
            EXPECT_EQ(h["section"], "Grade 5 A");
            EXPECT_FALSE(h["title"].get<std::string>().empty());
            EXPECT_FALSE(h["subject"].get<std::string>().empty());
            left.push_back(h["days_left"].get<std::int64_t>());
        }
        return left;
    };
    EXPECT_EQ(days(), (std::vector<std::int64_t>{-6, -2, 0, 1, 3, 7}));
    // The next day everything is one day nearer; what was due today is past.
    school->ctx().setToday("2026-11-18");
    EXPECT_EQ(days(), (std::vector<std::int64_t>{-7, -3, -1, 0, 2, 6}));
    school->ctx().setToday(kToday);
}

// Five school days times six periods gives the 30 lessons. Each (day, period) slot may hold only
// one lesson.
TEST_F(FamilyRecords, TimetableCoversTheSchoolWeek) {
    const auto reply = read(kStudent, child(kLayan, "timetable"));
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const auto &t = reply.body;
    EXPECT_EQ(t["days"], json({0, 1, 2, 3, 4}));
    ASSERT_EQ(t["periods"].size(), 6u);
    EXPECT_EQ(t["periods"][0]["number"], 1);
    EXPECT_EQ(t["periods"][0]["starts_at"], "07:45");
    ASSERT_EQ(t["lessons"].size(), 30u);
    std::set<std::pair<int, int>> slots;
    for (const auto &l : t["lessons"]) {
        // insert().second is false when the slot is already taken.
        EXPECT_TRUE(slots.insert({l["day"].get<int>(), l["period"].get<int>()}).second)
            << "two lessons in one slot: " << l.dump();
        EXPECT_FALSE(l["subject"].get<std::string>().empty());
        EXPECT_EQ(l["room"], "201");
    }
}

// Groups the timetable by teacher, weekday and period; any group with more than one row is a
// double booking. No row means the check passes.
TEST_F(FamilyRecords, NoTeacherIsInTwoRoomsAtOnce) {
    auto conn = school->ctx().db.conn();
    auto q = conn.query(
        "SELECT teacher_id, weekday, period_id, COUNT(*) FROM timetable WHERE teacher_id IS NOT "
        "NULL GROUP BY 1, 2, 3 HAVING COUNT(*) > 1");
    // On failure the message reads the first clashing row's teacher and day.
    EXPECT_FALSE(q.step()) << "teacher " << q.i64(0) << " twice on day " << q.i64(1);
}

// Every row is tried on all four records. A refusal carries a message but no record data, checked
// here by the absence of the counts field.
TEST_F(FamilyRecords, OnlyTheChildsOwnFamilyOrTheStudentThemselfMayRead) {
    struct Case {
        const char *who;
        const char *child;
        int status;
    };
    const std::vector<Case> table = {
        {kParentOfTwo, kYousef, 200}, {kParentOfTwo, kLayan, 403}, {kParentOfOne, kLayan, 200},
        {kParentOfOne, kYousef, 403}, {kStudent, kLayan, 200},     {kStudent, kYousef, 403},
        {kMathTeacher, kYousef, 403}, {kOffice, kLayan, 403},
    };
    for (const auto &c : table)
        for (const auto *what : {"attendance", "marks", "homework", "timetable"}) {
            const auto reply = read(c.who, child(c.child, what));
            EXPECT_EQ(reply.status, c.status) << c.who << " -> " << c.child << "/" << what;
            if (c.status == 403) {
                EXPECT_FALSE(reply.message().empty());
                EXPECT_EQ(reply.raw.find("\"counts\""), std::string::npos);
            }
        }
    // A child id that does not exist is refused like a stranger's child, not reported missing.
    EXPECT_EQ(read(kParentOfTwo, "children/999999/marks").status, 403);
    EXPECT_EQ(school->get("/api/v1/" + child(kYousef, "marks")).status, 401);
}

// The parent's child rides one route that is off today, so the reason and the one bus named both
// start with that route's name.
TEST_F(FamilyRecords, BusDayOffNamesTheOneRouteConcerned) {
    const auto reply = read(kParentOfOne, "bus/day-off");
    ASSERT_EQ(reply.status, 200) << reply.raw;
    ASSERT_EQ(reply.body["days_off"].size(), 1u);
    const auto &day = reply.body["days_off"][0];
    EXPECT_NE(day["reason"].get<std::string>().find("Route 2"), std::string::npos);
    ASSERT_EQ(day["buses"].size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(day["buses"][0].get<std::string>().rfind("Route 2", 0), 0u);
    // Arabic is the default language.
    EXPECT_EQ(read(kParentOfOne, "bus/day-off", "ar")
                  .body["days_off"][0]["buses"][0]
                  .get<std::string>()
                  .rfind("الخط 2", 0),
              0u);
    // Another day has none; a later one stops every bus (no list).
    EXPECT_TRUE(read(kStudent, "bus/day-off?date=2026-11-18").body["days_off"].empty());
    // A day that stops every bus has one entry with no buses key at all.
    const auto all = read(kStudent, "bus/day-off?date=2026-11-26");
    ASSERT_EQ(all.body["days_off"].size(), 1u);
    EXPECT_FALSE(all.body["days_off"][0].contains("buses"));
    // A date not in year-month-day order is refused with 422.
    EXPECT_EQ(read(kStudent, "bus/day-off?date=26-11-2026").status, 422);
    // The bus-day-off screen is not granted to teachers, so the endpoint answers 403.
    EXPECT_EQ(read(kMathTeacher, "bus/day-off").status, 403) << "not granted to teachers";
}

// A demo folder started again on a later day keeps its records where they were relative to
// today: today's register, homework due today, today's bus day off.
TEST(DemoOnALaterDay, MovesItsDatedRecordsToTheNewToday) {
    TempDir dir;
    // Each start opens the same folder in demo mode on an OS-chosen port with the given today.
    const auto start = [&](const char *today) {
        ServerConfig cfg;
        cfg.port = 0;
        cfg.dataDir = dir.path();
        cfg.demo = true;
        cfg.today = today;
        std::ostringstream log;
        cfg.log = &log;
        return std::make_unique<SchoolServer>(cfg, kPassword);
    };
    // Counts today's registers, homework due today and today's bus days off, plus every attendance
    // row. ?1 binds the one date to all three subqueries.
    const auto snapshot = [](SchoolServer &server) {
        auto conn = server.context().db.conn();
        const auto today = server.context().todayText();
        auto q = conn.query(
            "SELECT (SELECT COUNT(*) FROM attendance_registers WHERE date = ?1),"
            " (SELECT COUNT(*) FROM homework WHERE due_on = ?1),"
            " (SELECT COUNT(*) FROM bus_days_off WHERE date = ?1),"
            " (SELECT COUNT(*) FROM attendance)",
            today);
        EXPECT_TRUE(q.step());
        return std::vector<std::int64_t>{q.i64(0), q.i64(1), q.i64(2), q.i64(3)};
    };
    std::vector<std::int64_t> first;
    {
        // The first server lives in its own block, so it is gone before the second opens the same
        // folder.
        auto server = start(kToday);
        first = snapshot(*server);
    }
    EXPECT_EQ(first[0], 2) << "5 A and 6 A took today's register";
    EXPECT_GT(first[1], 0);
    EXPECT_EQ(first[2], 1);
    auto later = start("2026-11-29");
    // The same counts on the new today, with the attendance total unchanged, show the records were
    // moved rather than seeded again.
    EXPECT_EQ(snapshot(*later), first);
    // The demo.day setting records the day the records were moved to.
    EXPECT_EQ(later->context().settings.get("demo.day"), "2026-11-29");
}

}  // namespace
}  // namespace pelorin::test
