// The rules of the teacher's screens, apart from any widget: reading and writing marks, the
// problems of a box, the grid of boxes, totals, and the register's statuses and saved body.

#include "features/teacher/marks_entry_screen.h"
#include "features/teacher/register_screen.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace pelorin;

namespace {

// Malformed text or a top level that is not an object gives an empty object, since fromJson then
// yields a null document.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

// Expected messages are in English; TearDown switches back to Arabic so other tests keep the
// default language.
class EnglishTest : public ::testing::Test {
protected:
    void SetUp() override { setActiveLanguage(QStringLiteral("en")); }
    void TearDown() override { setActiveLanguage(QStringLiteral("ar")); }
};

TEST(ParseMark, ReadsWhatATeacherTypes) {
    struct Case {
        QString typed;
        bool accepted;
        std::optional<double> value;
    };
    // Blank input is accepted with no value. Arabic-Indic and Persian digits are read as digits,
    // and the Arabic decimal sign or a comma counts as the point, so "1,000" is 1.0. Any minus,
    // exponent, inner space, second point or lone point is refused.
    const std::vector<Case> cases{
        {QString(), true, std::nullopt},
        {QStringLiteral("   "), true, std::nullopt},
        {QStringLiteral("12.5"), true, 12.5},
        {QStringLiteral("١٢٫٥"), true, 12.5},
        {QStringLiteral("12,5"), true, 12.5},
        {QStringLiteral("۷"), true, 7.0},
        {QStringLiteral("۱۸٫۲۵"), true, 18.25},
        {QStringLiteral("  8 "), true, 8.0},
        {QStringLiteral("1,000"), true, 1.0},
        {QStringLiteral("0"), true, 0.0},
        {QStringLiteral(".5"), true, 0.5},
        {QStringLiteral("-3"), false, std::nullopt},
        {QStringLiteral("-0"), false, std::nullopt},
        {QStringLiteral("1e2"), false, std::nullopt},
        {QStringLiteral("2E1"), false, std::nullopt},
        {QStringLiteral("abc"), false, std::nullopt},
        {QStringLiteral("1 2"), false, std::nullopt},
        {QStringLiteral("1.2.3"), false, std::nullopt},
        {QStringLiteral("."), false, std::nullopt},
        {QStringLiteral("١٢abc"), false, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto parsed = parseMark(c.typed);
        EXPECT_EQ(parsed.accepted, c.accepted) << c.typed.toStdString();
        // ASSERT stops the case before *parsed.value could be read when no value came back.
        ASSERT_EQ(parsed.value.has_value(), c.value.has_value()) << c.typed.toStdString();
        if (c.value) {
            EXPECT_DOUBLE_EQ(*parsed.value, *c.value) << c.typed.toStdString();
        }
    }
}

TEST(FormatMark, TwoDecimalsAtMostWithoutTrailingZeros) {
    // Numbers round to two decimals and drop trailing zeros: 3.14159 gives 3.14 and 0.001 gives 0.
    // Numeric strings are trimmed and formatted the same way. Other strings, null and booleans
    // give an empty string.
    const std::vector<std::pair<QJsonValue, QString>> cases{
        {12.5, "12.5"},
        {12.0, "12"},
        {12.50, "12.5"},
        {0.0, "0"},
        {7.25, "7.25"},
        {3.14159, "3.14"},
        {100.0, "100"},
        {10.5, "10.5"},
        {0.001, "0"},
        {QJsonValue("7"), "7"},
        {QJsonValue(" 12.50 "), "12.5"},
        {QJsonValue("twelve"), ""},
        {QJsonValue(), ""},
        {QJsonValue(true), ""},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(formatMark(value), text)
            << QJsonDocument(QJsonArray{value}).toJson().toStdString();
}

TEST_F(EnglishTest, ABoxProblemIsNumbersOnlyThenAboveTheMaxThenTheServers) {
    struct Case {
        QString typed;
        QJsonValue max;
        std::optional<QString> server;
        std::optional<QString> problem;
    };
    // Precedence: text that is not an accepted mark gives "Numbers only" even over a server
    // message. Next comes a mark above the max, which is inclusive, so 20 and 12.5 pass. Only then
    // does the server's message show. A missing max acts as 0.
    const std::vector<Case> cases{
        {"20", 20.0, std::nullopt, std::nullopt},
        {"20.5", 20.0, std::nullopt, QStringLiteral("Above 20")},
        {"12.5", 12.5, std::nullopt, std::nullopt},
        {"12.51", 12.5, std::nullopt, QStringLiteral("Above 12.5")},
        {"abc", 20.0, std::nullopt, QStringLiteral("Numbers only")},
        {"-3", 20.0, QStringLiteral("Cannot be below 0"), QStringLiteral("Numbers only")},
        {"", 20.0, std::nullopt, std::nullopt},
        // A component without a full mark yet takes nothing above 0.
        {"0", QJsonValue(), std::nullopt, std::nullopt},
        {"1", QJsonValue(), std::nullopt, QStringLiteral("Above 0")},
        {"30", 20.0, QStringLiteral("from the server"), QStringLiteral("Above 20")},
        {"15", 20.0, QStringLiteral("from the server"), QStringLiteral("from the server")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(markProblem(c.typed, c.max, c.server), c.problem) << c.typed.toStdString();

    // Switching to Arabic mid-test shows both messages translated, with the max still written by
    // formatMark.
    setActiveLanguage(QStringLiteral("ar"));
    EXPECT_EQ(markProblem("x", 20.0, std::nullopt), QStringLiteral("أرقام فقط"));
    EXPECT_EQ(markProblem("21", 20.0, std::nullopt), QStringLiteral("أعلى من 20"));
}

TEST(BoxGrid, BoxesPerRowFitTheCardBetweenOneAndTheComponents) {
    struct Case {
        double width, box;
        int components, perRow;
    };
    // Per row is floor((width + 8) / (box + 8)), clamped to between 1 and the components. For
    // example, 311 gives 319/80, which is 3, and a box of 115.2 gives 308/123.2, which is 2. With
    // 0 components the floor of 1 wins.
    const std::vector<Case> cases{
        {300, 72, 5, 3},                            // 308 / 80
        {312, 72, 5, 4},                            // 320 / 80
        {311, 72, 5, 3},    {300, 72, 2, 2},        // never more than the components
        {60, 72, 5, 1},                             // never fewer than one
        {300, 72, 0, 1},    {300, 72 * 1.6, 5, 2},  // larger text: fewer boxes
        {1000, 72, 12, 12},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boxesPerRow(c.width, c.box, c.components), c.perRow)
            << c.width << " " << c.box << " " << c.components;
}

TEST(MarksTotal, CountsAcceptedMarksOnly) {
    // No total means nothing counted, which differs from a total of 0. In the mixed list only
    // "12,5" and the Arabic-Indic 7 count: 12.5 + 7 = 19.5.
    EXPECT_EQ(marksTotal({}), std::nullopt);
    EXPECT_EQ(marksTotal({"", " "}), std::nullopt);
    EXPECT_EQ(marksTotal({"abc", "-2"}), std::nullopt);
    EXPECT_EQ(marksTotal({"0"}), 0.0);
    EXPECT_DOUBLE_EQ(*marksTotal({"12,5", "", "abc", "٧", "-3"}), 19.5);
    // 0.1 + 0.2 is not exactly 0.3 as a double; formatMark's two-decimal rounding shows "0.3".
    EXPECT_EQ(formatMark(*marksTotal({"0.1", "0.2"})), "0.3");
}

TEST(MarksPath, NamesOnlyTheIdsGivenInOrder) {
    // Keys appear in section, subject, term order and only for ids given; with none there is no
    // query at all.
    EXPECT_EQ(marksPath(std::nullopt, std::nullopt, std::nullopt), "teacher/marks");
    EXPECT_EQ(marksPath(4, std::nullopt, 2), "teacher/marks?section=4&term=2");
    EXPECT_EQ(marksPath(4, 7, 2), "teacher/marks?section=4&subject=7&term=2");
    EXPECT_EQ(marksPath(std::nullopt, 7, std::nullopt), "teacher/marks?subject=7");
}

TEST(MarkEntryOfField, TheNumberAfterTheFirstPoint) {
    // The second dot-separated part must be a whole number from 0 to count − 1, so 5 with a count
    // of 5 fails, as do letters and negatives. A name without a dot gives nothing.
    EXPECT_EQ(markEntryOfField("marks.3.mark", 10), 3);
    EXPECT_EQ(markEntryOfField("marks.4.mark", 5), 4);
    EXPECT_EQ(markEntryOfField("marks.5.mark", 5), std::nullopt);
    EXPECT_EQ(markEntryOfField("marks.0", 5), 0);
    EXPECT_EQ(markEntryOfField("marks", 5), std::nullopt);
    EXPECT_EQ(markEntryOfField("section_id", 5), std::nullopt);
    EXPECT_EQ(markEntryOfField("marks.x.mark", 5), std::nullopt);
    EXPECT_EQ(markEntryOfField("marks.-1.mark", 5), std::nullopt);
}

// Four students: one with each of three statuses plus one null; two on leave; notes that are null,
// empty and set.
const char *kClass = R"({"taken": false, "students": [
    {"id": 1, "name": "Adam", "status": null, "on_leave": false, "note": null},
    {"id": 2, "name": "Huda", "status": "absent", "on_leave": true, "note": ""},
    {"id": 3, "name": "Omar", "status": "late", "on_leave": false, "note": "bus"},
    {"id": 4, "name": "Rana", "status": "excused", "on_leave": true, "note": "ill"}]})";

TEST(RegisterRules, ANullStatusIsPresentAndAllPresentSparesPeopleOnLeave) {
    RegisterState state(RegisterKind::students);
    EXPECT_FALSE(state.applied());
    state.apply(json(kClass));
    ASSERT_TRUE(state.applied());
    EXPECT_EQ(state.status(1), "present");
    // RegisterCounts reads present, absent, late: Adam's null counts as present, Huda is absent,
    // Omar is late, and Rana's excused falls in none.
    EXPECT_EQ(state.counts(), (RegisterCounts{1, 1, 1}));

    // Only people not on leave become present, so Omar changes while Huda and Rana keep their
    // statuses.
    state.allPresent();
    EXPECT_EQ(state.status(1), "present");
    EXPECT_EQ(state.status(2), "absent");  // on leave: kept
    EXPECT_EQ(state.status(3), "present");
    EXPECT_EQ(state.status(4), "excused");  // on leave: kept
    // The fourth status is not counted.
    EXPECT_EQ(state.counts(), (RegisterCounts{2, 1, 0}));
}

TEST(RegisterRules, TheNoteIsEchoedByEachRegisterByItsOwnRule) {
    struct Case {
        RegisterKind kind;
        const char *record;
        QJsonArray records;
    };
    const char *staff = R"({"staff": [
        {"id": 7, "name": "Khaled", "job": "Office", "status": "absent", "on_leave": false, "note": ""},
        {"id": 8, "name": "Mona", "job": "", "status": "late", "on_leave": false, "note": "traffic"},
        {"id": 9, "name": "Sami", "job": null, "status": null, "on_leave": false, "note": "x"}]})";
    // Students: Adam's null note is left out while Huda's empty one is sent. Staff: Khaled's empty
    // note is left out, as is Sami's "x", whose null status goes out as present.
    const std::vector<Case> cases{
        {RegisterKind::students, kClass,
         QJsonDocument::fromJson(R"([
            {"student_id": 1, "status": "present"},
            {"student_id": 2, "status": "absent", "note": ""},
            {"student_id": 3, "status": "late", "note": "bus"},
            {"student_id": 4, "status": "excused", "note": "ill"}])")
             .array()},
        {RegisterKind::staff, staff,
         QJsonDocument::fromJson(R"([
            {"staff_id": 7, "status": "absent"},
            {"staff_id": 8, "status": "late", "note": "traffic"},
            {"staff_id": 9, "status": "present"}])")
             .array()},
    };
    for (const auto &c : cases) {
        RegisterState state(c.kind);
        state.apply(json(c.record));
        // The date is passed in and copied into the body beside the records.
        const auto body = state.saved("2026-12-15");
        EXPECT_EQ(body.value("date").toString(), "2026-12-15");
        EXPECT_EQ(body.value("records").toArray(), c.records)
            << QJsonDocument(body).toJson().toStdString();
    }
}

TEST(RegisterRules, AWaitingRegisterOfTheSameDayWinsAndOneOfAnotherDayIsIgnored) {
    const auto waiting = json(R"({"date": "2026-12-15", "records": [
        {"student_id": 1, "status": "absent"}, {"student_id": 3, "status": "present"}]})");
    // A body matches only when present and its date equals the day; one with no date never
    // matches.
    EXPECT_TRUE(RegisterState::isOfDay(waiting, "2026-12-15"));
    EXPECT_FALSE(RegisterState::isOfDay(waiting, "2026-12-16"));
    EXPECT_FALSE(RegisterState::isOfDay(std::nullopt, "2026-12-15"));
    EXPECT_FALSE(RegisterState::isOfDay(json(R"({"records": []})"), "2026-12-15"));

    RegisterState state(RegisterKind::students);
    state.apply(json(kClass));
    // The waiting copy changes only the students it lists: 1 becomes absent and 3 present, while 2
    // keeps the server's absent.
    state.applyWaiting(waiting);
    EXPECT_EQ(state.status(1), "absent");
    EXPECT_EQ(state.status(2), "absent");
    EXPECT_EQ(state.status(3), "present");
    // A fresh load of the server's copy is followed by the waiting one again, so it still wins.
    state.apply(json(kClass));
    state.applyWaiting(waiting);
    EXPECT_EQ(state.status(1), "absent");
    // The saved body follows the override too: the first record, student 1, goes out absent.
    EXPECT_EQ(state.saved("2026-12-15").value("records").toArray().at(0).toObject().value("status"),
              "absent");
}

}  // namespace
