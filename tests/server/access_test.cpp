/*
 * Checks the server's access rules against one TestServer shared by the whole suite: it is built
 * in SetUpTestSuite and deleted in TearDownTestSuite, so a test that changes settings must put
 * them back. Some tests go through HTTP with a bearer token and compare status codes. Others call
 * the rule functions directly through allowed(), which authenticates a hand-built request and
 * counts a 403 ApiError as a refusal. Tokens come from token(), which signs each login in once and
 * caches the result. Each test is a table of rows: who asks, for what, and the expected outcome.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "auth/access.hpp"
#include "support.hpp"

namespace pelorin::test {
namespace {

class Access : public ::testing::Test {
protected:
    // One server for every test in the suite; each test reads the same seeded school.
    static void SetUpTestSuite() { school = new TestServer(); }
    static void TearDownTestSuite() {
        delete school;
        school = nullptr;
    }
    static TestServer *school;

    // Runs one of the rules against the real database as the named user.
    static bool allowed(const std::string &login,
                        const std::function<void(Conn &, const AuthUser &)> &rule) {
        httplib::Request req;
        req.headers.emplace("Authorization", "Bearer " + token(login));
        const auto user = authenticate(school->ctx(), req);
        auto conn = school->ctx().db.conn();
        try {
            rule(conn, user);
            return true;
        } catch (const ApiError &e) {
            EXPECT_EQ(e.status(), 403);
            return false;
        }
    }
    // Caches one token per login for the life of the process. The returned reference stays valid
    // because std::map never moves its nodes.
    static const std::string &token(const std::string &login) {
        static std::map<std::string, std::string> tokens;
        // operator[] inserts an empty string on first lookup; the empty value is the cue to sign
        // in.
        auto &t = tokens[login];
        if (t.empty()) t = school->signIn(login);
        return t;
    }
};
TestServer *Access::school = nullptr;

// Logins of the demo accounts, each named for the role its rows test. kStudent is also passed to
// studentId() as the student's number.
constexpr const char *kParentOfTwo = "0790000201";
constexpr const char *kParentOfOne = "0790000202";
constexpr const char *kParentOfNone = "0790000203";
constexpr const char *kStudent = "20230107";
constexpr const char *kMathTeacher = "0790000101";
constexpr const char *kNurse = "0790000003";
constexpr const char *kOffice = "0790000002";
constexpr const char *kDriver = "0790000006";

// Each parent reaches only linked children, and the student reaches only their own record. An id
// that does not exist (999999) answers 403 rather than 404, the same as a stranger's child.
TEST_F(Access, FamilyPagesReachOnlyOnesOwnChildren) {
    const auto yousef = school->studentId("20240101");  // parent of two
    const auto layan = school->studentId("20230107");   // parent of one; the student account
    const auto joud = school->studentId("20240140");    // nobody's linked child
    struct Case {
        const char *who;
        std::int64_t child;
        int status;
    };
    const std::vector<Case> table = {
        {kParentOfTwo, yousef, 200}, {kParentOfTwo, layan, 403},  {kParentOfTwo, 999999, 403},
        {kParentOfOne, layan, 200},  {kParentOfOne, yousef, 403}, {kParentOfNone, joud, 403},
        {kStudent, layan, 200},      {kStudent, yousef, 403},     {kMathTeacher, yousef, 403},
        {kNurse, yousef, 403},       {kOffice, layan, 403},
    };
    for (const auto &c : table) {
        // Each row signs in as its own login, so the replies also cover the bearer-token path.
        const auto reply = school->get("/api/v1/children/" + std::to_string(c.child), token(c.who));
        EXPECT_EQ(reply.status, c.status) << c.who << " -> child " << c.child << ": " << reply.raw;
        if (c.status == 200) {
            // On success the body is the child asked for, not some other linked child.
            EXPECT_EQ(reply.body["id"], c.child);
        }
    }
    // With no token at all the answer is 401, which is kept apart from the 403 for a wrong child.
    EXPECT_EQ(school->get("/api/v1/children/" + std::to_string(yousef)).status, 401);
}

TEST_F(Access, RulesForTeachersAndOfficeRolesHoldObjectByObject) {
    // Looks up a section's id by grade and section name in the seeded database. The EXPECT fails
    // the test when no such section exists.
    const auto section = [](const char *grade, const char *name) {
        auto conn = school->ctx().db.conn();
        auto q = conn.query(
            "SELECT s.id FROM sections s JOIN grades g ON g.id = s.grade_id WHERE g.name_en = ? "
            "AND s.name_en = ?",
            grade, name);
        EXPECT_TRUE(q.step());
        return q.i64(0);
    };
    const auto s5a = section("Grade 5", "A");
    const auto s7a = section("Grade 7", "A");
    const auto yousef = school->studentId("20240101");  // 5 A
    const auto maryam = school->studentId("20220315");  // 7 A
    struct Case {
        const char *who;
        std::string rule;
        std::function<void(Conn &, const AuthUser &)> check;
        bool allowed;
    };
    // The lambdas capture the looked-up ids by reference; they run inside allowed() after
    // authentication.
    const std::vector<Case> table = {
        {kMathTeacher, "own section 5A",
         [&](Conn &c, const AuthUser &u) { requireOwnSection(c, u, s5a); }, true},
        {kMathTeacher, "section 7A",
         [&](Conn &c, const AuthUser &u) { requireOwnSection(c, u, s7a); }, false},
        {kMathTeacher, "unknown section",
         [&](Conn &c, const AuthUser &u) { requireOwnSection(c, u, 4242); }, false},
        {"0790000103", "homeroom 7A",
         [&](Conn &c, const AuthUser &u) { requireOwnSection(c, u, s7a); }, true},
        {kParentOfTwo, "a section",
         [&](Conn &c, const AuthUser &u) { requireOwnSection(c, u, s5a); }, false},
        {kMathTeacher, "student in 5A",
         [&](Conn &c, const AuthUser &u) { requireStudentOfTeacher(c, u, yousef); }, true},
        {kMathTeacher, "student in 7A",
         [&](Conn &c, const AuthUser &u) { requireStudentOfTeacher(c, u, maryam); }, false},
        {kNurse, "any student",
         [&](Conn &c, const AuthUser &u) {
             // A role from the list is enough for any existing student.
             requireSchoolStudent(c, u, maryam, {"nurse", "office", "admin"});
         },
         true},
        {kNurse, "unknown student",
         [&](Conn &c, const AuthUser &u) {
             // The same nurse is refused for an id with no student, so the role alone does not
             // pass the rule.
             requireSchoolStudent(c, u, 999999, {"nurse", "office", "admin"});
         },
         false},
        {kDriver, "a student record",
         [&](Conn &c, const AuthUser &u) {
             // The driver's role is not in the list, so even an existing student is refused.
             requireSchoolStudent(c, u, maryam, {"nurse", "office", "admin"});
         },
         false},
        {kParentOfTwo, "own child",
         [&](Conn &c, const AuthUser &u) { requireChildOfParent(c, u, maryam); }, true},
        {kStudent, "as a parent",
         [&](Conn &c, const AuthUser &u) { requireChildOfParent(c, u, maryam); }, false},
        {kStudent, "themself",
         [&](Conn &, const AuthUser &u) { requireStudentSelf(u, school->studentId(kStudent)); },
         true},
        {kStudent, "a classmate", [&](Conn &, const AuthUser &u) { requireStudentSelf(u, maryam); },
         false},
        {kOffice, "office role",
         [&](Conn &, const AuthUser &u) {
             // Only the role is checked here, so no connection is used.
             requireRole(u, {"office", "admin"});
         },
         true},
        {kMathTeacher, "office role",
         [&](Conn &, const AuthUser &u) {
             requireRole(u, {"office", "admin"});
         },
         false},
    };
    // A failure names the login and the rule, since every row runs in the same loop.
    for (const auto &c : table)
        EXPECT_EQ(allowed(c.who, c.check), c.allowed) << c.who << ": " << c.rule;
}

// For each role, /me reports the parent and student flags, the number of linked records and the
// screens. The test only checks the listed screens for presence or absence, not the full list.
TEST_F(Access, TheUserRecordGrantsScreensByRole) {
    struct Case {
        const char *who;
        bool parent, student;
        size_t children;
        std::vector<std::string> granted, withheld;
    };
    const std::vector<Case> table = {
        {kParentOfTwo,
         true,
         false,
         2,
         {"attendance", "fees", "leave", "bus", "messages", "desktop-alerts"},
         {"teacher-attendance", "admin-home", "nurse"}},
        {kParentOfNone, true, false, 0, {"feed", "messages"}, {"attendance", "fees", "leave"}},
        {kStudent,
         false,
         true,
         1,
         {"attendance", "marks", "homework", "timetable"},
         {"fees", "leave", "approvals"}},
        {kMathTeacher,
         false,
         false,
         0,
         {"teacher-attendance", "teacher-marks", "behaviour", "staff-leave"},
         {"fees", "approvals", "key-numbers"}},
        {kOffice,
         false,
         false,
         0,
         {"approvals", "family-changes", "exit-permits", "announcements-send"},
         {"admin-home", "teacher-marks"}},
        {kNurse, false, false, 0, {"nurse"}, {"canteen", "approvals"}},
        {"0790000004", false, false, 0, {"canteen"}, {"nurse"}},
        {"0790000005", false, false, 0, {"counselling"}, {"teacher-marks"}},
        {kDriver, false, false, 0, {"drive"}, {"attendance"}},
    };
    for (const auto &c : table) {
        const auto me = school->get("/api/v1/me", token(c.who));
        ASSERT_EQ(me.status, 200) << c.who;
        EXPECT_EQ(me.body["user"]["is_parent"], c.parent) << c.who;
        EXPECT_EQ(me.body["user"]["is_student"], c.student) << c.who;
        // None of these accounts is the temporary-password one, so the flag is false for every
        // row.
        EXPECT_EQ(me.body["user"]["must_change_password"], false);
        EXPECT_FALSE(me.body["user"]["name"].get<std::string>().empty());
        EXPECT_FALSE(me.body["school"]["name"].get<std::string>().empty());
        // The student counts one record, their own, even though is_parent is false.
        EXPECT_EQ(me.body["children"].size(), c.children) << c.who;
        const auto screens = me.body["screens"].get<std::vector<std::string>>();
        for (const auto &k : c.granted)
            EXPECT_NE(std::find(screens.begin(), screens.end(), k), screens.end())
                << c.who << " lacks " << k;
        for (const auto &k : c.withheld)
            EXPECT_EQ(std::find(screens.begin(), screens.end(), k), screens.end())
                << c.who << " has " << k;
    }
    // The third argument picks the reply language; the same record comes back with English or
    // Arabic names.
    const auto student = school->get("/api/v1/me", token(kStudent), "en");
    // The student's own record is placed first in children.
    EXPECT_EQ(student.body["children"][0]["id"], school->studentId(kStudent))
        << "a student's own record comes first";
    EXPECT_EQ(student.body["children"][0]["first_name"], "Layan");
    EXPECT_EQ(student.body["children"][0]["grade"], "Grade 6");
    EXPECT_EQ(student.body["children"][0]["section"], "A");
    EXPECT_EQ(school->get("/api/v1/me", token(kStudent), "ar").body["children"][0]["first_name"],
              "ليان");
}

// Changes settings on the shared server and restores each one before the test ends, because later
// tests read the same settings.
TEST_F(Access, SchoolSettingsShapeFeaturesAndScreens) {
    auto &settings = school->ctx().settings;
    const auto screens = [&] {
        return school->get("/api/v1/me", token(kParentOfTwo))
            .body["screens"]
            .get<std::vector<std::string>>();
    };
    const auto has = [](const std::vector<std::string> &v, const char *k) {
        return std::find(v.begin(), v.end(), k) != v.end();
    };
    EXPECT_EQ(school->get("/api/v1/me", token(kParentOfTwo)).body["features"]["core.english"],
              true);
    // The core.english feature in /me follows the setting right away, without a restart.
    settings.set(setting::english, "0");
    EXPECT_EQ(school->get("/api/v1/me", token(kParentOfTwo)).body["features"]["core.english"],
              false);
    settings.set(setting::english, "1");

    // Turning off the fees and bus modules removes their screens, bus-day-off included, while
    // screens of other modules such as attendance stay.
    settings.set("module.fees", "0");
    settings.set("module.bus", "0");
    const auto without = screens();
    EXPECT_FALSE(has(without, "fees"));
    EXPECT_FALSE(has(without, "bus"));
    EXPECT_FALSE(has(without, "bus-day-off"));
    EXPECT_TRUE(has(without, "attendance"));
    // Put back for later tests; the fees screen returns once its module is on again.
    settings.set("module.fees", "1");
    settings.set("module.bus", "1");
    EXPECT_TRUE(has(screens(), "fees"));
}

}  // namespace
}  // namespace pelorin::test
