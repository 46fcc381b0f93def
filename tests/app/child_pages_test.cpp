/*
 * Tests the pure rules behind a child's pages (headline marks, due labels, timetable day choice,
 * attendance statuses), the widgets returned by the Marks, Homework and Attendance builders, and
 * the Timetable screen running against a fake server. Rule tests switch language with
 * setActiveLanguage, and the Language fixture restores Arabic in TearDown, so each test may change
 * language freely. Builder output goes to Built, which reparents it under one root widget so that
 * lookups by type or text see the whole page. Screen tests build on ShellTest and load a Session
 * with a stored school and token before any screen asks the server.
 */
#include "features/child/child_rules.h"
#include "features/child/child_screens.h"
#include "features/child/homework_card.h"
#include "l10n/app_localizations.h"
#include "shell_fixture.h"
#include "theme/tokens.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// A malformed literal or a non-object root gives an empty object, as QJsonDocument does, so a typo
// in a case turns into {} without any error.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// Owns what a builder made and answers what it shows.
struct Built {
    // Reparenting to root makes root the owner, so the builder's widgets are deleted with the
    // Built value and findChildren on root reaches all of them.
    explicit Built(QList<QWidget *> items) {
        for (QWidget *item : items) item->setParent(&root);
    }
    template <typename T>
    QList<T *> all() const {
        // findChildren searches recursively and follows the parent–child tree order, which the
        // order checks in the tests rely on.
        return root.findChildren<T *>();
    }
    QStringList texts() const {
        QStringList out;
        for (auto *label : root.findChildren<QLabel *>())
            if (!label->text().isEmpty()) out << label->text();
        return out;
    }
    // As a value member, root is built before the constructor body reparents the items into it.
    QWidget root;
};

class Language : public ::testing::Test {
protected:
    // Restores Arabic after every test, so the next test starts from Arabic whatever this one
    // switched to.
    void TearDown() override { setActiveLanguage("ar"); }
};

using ChildRules = Language;
using ChildBuilders = Language;

// Each case feeds a subject record and expects the English mark text and a fail flag. A set year
// mark wins: 17.0 prints as 17 and 17.5 keeps its fraction. Failing means strictly below pass (9
// against 10 fails, 10 against 10 does not), and a null pass never fails. With a null year, the
// last term with a set mark is used: 12 then null gives 12, and 4 then 8 gives 8, which fails. No
// set mark at all gives the not-in-yet text.
TEST_F(ChildRules, TheHeadlineIsTheYearElseTheLastTermMarkIn) {
    struct Case {
        const char *subject;
        QString english;
        bool fails;
    } cases[] = {
        {R"({"year":17.0,"pass":10,"terms":[]})", "17", false},
        {R"({"year":17.5,"pass":10,"terms":[]})", "17.5", false},
        {R"({"year":9,"pass":10,"terms":[]})", "9", true},
        {R"({"year":10,"pass":10,"terms":[]})", "10", false},
        {R"({"year":3,"pass":null,"terms":[]})", "3", false},
        {R"({"year":null,"pass":10,"terms":[{"term_id":1,"mark":12},{"term_id":2,"mark":null}]})", "12", false},
        {R"({"year":null,"pass":10,"terms":[{"term_id":1,"mark":4},{"term_id":2,"mark":8}]})", "8", true},
        {R"({"year":null,"pass":10,"terms":[{"term_id":1,"mark":null}]})", "Not in yet", false},
    };
    setActiveLanguage("en");
    for (const auto &c : cases) {
        const QJsonObject subject = json(c.subject);
        // Streaming the raw record names the failing case in the gtest output.
        EXPECT_EQ(markText(headlineMark(subject)), c.english) << c.subject;
        EXPECT_EQ(headlineFails(subject), c.fails) << c.subject;
    }
    setActiveLanguage("ar");
    // The missing-mark text is also checked in Arabic, so markText follows the active language.
    EXPECT_EQ(markText(QJsonValue::Null), "لم تُرصد");
}

// Each day count maps to a text in both languages and to a colour. Negative counts give a past
// label with no colour, 0 and 1 give brown, and larger counts give green. The Arabic column checks
// its plural forms: 2 takes the dual, 5 and 10 share one form, 12 and 100 share another, and 103
// goes back to the form of 5 because Arabic plural rules look at the last two digits.
TEST_F(ChildRules, DueLabelsFollowTheDaysLeftAndThePluralRules) {
    struct Case {
        int days;
        QString english;
        QString arabic;
        std::optional<QColor> colour;
    } cases[] = {
        {-3, "Past", "انتهى", std::nullopt},
        {0, "Today", "اليوم", palette::brown},
        {1, "Tomorrow", "غداً", palette::brown},
        {2, "In 2 days", "بعد يومين", palette::green},
        {5, "In 5 days", "بعد ٥ أيام", palette::green},
        {10, "In 10 days", "بعد ١٠ أيام", palette::green},
        {12, "In 12 days", "بعد ١٢ يوماً", palette::green},
        {100, "In 100 days", "بعد ١٠٠ يوماً", palette::green},
        {103, "In 103 days", "بعد ١٠٣ أيام", palette::green},
    };
    // The language changes inside the loop so each case is checked in both languages. The colour
    // does not depend on language, so it is checked only once.
    for (const auto &c : cases) {
        setActiveLanguage("en");
        EXPECT_EQ(dueLook(c.days).text, c.english);
        EXPECT_EQ(dueLook(c.days).colour, c.colour) << c.days;
        setActiveLanguage("ar");
        EXPECT_EQ(dueLook(c.days).text, c.arabic);
    }
    // A null days_left reads as 0, so homework with no due data shows as Today. Negative values
    // pass through unchanged.
    EXPECT_EQ(daysLeft(json(R"({"days_left":null})")), 0);
    EXPECT_EQ(daysLeft(json(R"({"days_left":-2})")), -2);
}

// School days are numbered 0 for Sunday through 4 for Thursday. Friday and Saturday fall back to
// 0; the case comments give each weekday.
TEST_F(ChildRules, TheTimetableOpensOnTodayOrOnSundayAtTheWeekend) {
    struct Case {
        QDate day;
        int school;
    } cases[] = {
        {QDate(2026, 12, 13), 0},  // Sunday
        {QDate(2026, 12, 14), 1},  // Monday
        {QDate(2026, 12, 17), 4},  // Thursday
        {QDate(2026, 12, 18), 0},  // Friday
        {QDate(2026, 12, 19), 0},  // Saturday
    };
    for (const auto &c : cases) EXPECT_EQ(timetableDay(c.day), c.school) << c.day.toString().toStdString();
    // shownDay keeps the wanted day when the list has it and otherwise takes the first listed day:
    // 0 is not in {1,2,3}, so 1 is shown, 2 is kept, and an empty list leaves 4 as asked.
    EXPECT_EQ(shownDay(0, QJsonArray{1, 2, 3}), 1);
    EXPECT_EQ(shownDay(2, QJsonArray{1, 2, 3}), 2);
    EXPECT_EQ(shownDay(4, QJsonArray{}), 4);
    setActiveLanguage("en");
    EXPECT_EQ(weekdayName(0), "Sunday");
    EXPECT_EQ(weekdayName(4), "Thursday");
}

// A holiday status shows as Excused in blue. todayStatus treats holiday and a missing value alike,
// and both give the not-yet text. termName returns an empty string for an unknown id.
TEST_F(ChildRules, StatusesAndTermNames) {
    setActiveLanguage("en");
    EXPECT_EQ(attendanceStatus("late").label, "Late");
    EXPECT_EQ(attendanceStatus("late").colour, palette::brown);
    EXPECT_EQ(attendanceStatus("holiday").label, "Excused");
    EXPECT_EQ(attendanceStatus("holiday").colour, palette::blue);
    EXPECT_EQ(todayStatus(QString("holiday")).label, "Today's attendance is not in yet");
    EXPECT_EQ(todayStatus(std::nullopt).label, "Today's attendance is not in yet");
    // The array is wrapped in an object because json() only returns objects.
    const QJsonArray terms = json(R"({"t":[{"id":1,"name":"First"},{"id":2,"name":"Second"}]})")["t"].toArray();
    EXPECT_EQ(termName(terms, 2), "Second");
    EXPECT_EQ(termName(terms, 9), "");
}

// The three subjects cover a failing year mark, a passing year mark whose only term id is not in
// the term list, and a subject with no marks. Only the first headline should use the stop ink, and
// every headline adds the subject's max after a slash.
TEST_F(ChildBuilders, TheMarksPageColoursAFailingHeadlineOnly) {
    setActiveLanguage("en");
    Built page(MarksScreen::build(json(R"({
        "terms":[{"id":1,"name":"First"}],
        "subjects":[
          {"name":"Maths","max":20,"pass":10,"year":9,"terms":[{"term_id":1,"mark":9}]},
          {"name":"Science","max":20,"pass":10,"year":10,"terms":[{"term_id":7,"mark":10}]},
          {"name":"Art","max":20,"pass":null,"year":null,"terms":[{"term_id":1,"mark":null}]}],
        "result":null,"percent":87.5})")));
    QStringList headlines;
    QList<bool> coloured;
    // Headlines are picked out by object name among the InkLabels in tree order, so both lists
    // line up with the subject order.
    for (auto *label : page.all<InkLabel>())
        if (label->objectName() == "headline") {
            headlines << label->text();
            coloured << (label->ink() == PelorinShades::current().stopText);
        }
    EXPECT_EQ(headlines, (QStringList{"9 / 20", "10 / 20", "Not in yet / 20"}));
    EXPECT_EQ(coloured, (QList<bool>{true, false, false}));
    const QStringList texts = page.texts();
    // A null result shows the not-complete note, while the percent is still printed.
    EXPECT_TRUE(texts.contains("Marks are not complete yet"));
    EXPECT_TRUE(texts.contains("87.5%"));
    QStringList pills;
    for (auto *pill : page.all<Pill>()) pills << pill->text();
    // A term id that is not in the term list gives an empty name, so that pill starts with a bare
    // colon.
    EXPECT_EQ(pills, (QStringList{"First: 9", ": 10", "First: Not in yet"}));
}

// Homework whose days_left is null or not negative goes under Coming up in the given order. Past
// items go under Earlier in reverse of their given order, so B (-1) comes before A (-5).
TEST_F(ChildBuilders, TheHomeworkPageListsEarlierItemsInReverse) {
    setActiveLanguage("en");
    Built page(HomeworkScreen::build(json(R"({"homework":[
        {"days_left":-5,"subject":"Maths","title":"A"},
        {"days_left":null,"subject":"Arabic","title":"Due now"},
        {"days_left":-1,"subject":"Maths","title":"B"},
        {"days_left":3,"subject":"Science","title":"Later"}]})")));
    QStringList order;
    // Only direct children of root are walked, because the titles and cards are the builder's
    // top-level items and nested labels would otherwise mix in.
    for (QObject *item : page.root.children()) {
        if (auto *title = qobject_cast<SectionTitle *>(item)) order << title->text();
        if (auto *card = qobject_cast<HomeworkCard *>(item)) order << card->findChild<QLabel *>("title")->text();
    }
    EXPECT_EQ(order, (QStringList{"Coming up", "Due now", "Later", "Earlier", "B", "A"}));
    QStringList due;
    for (auto *card : page.all<HomeworkCard>()) due << card->due()->text();
    // Due texts follow card order: null days give Today, 3 gives In 3 days, and both past items
    // give Past.
    EXPECT_EQ(due, (QStringList{"Today", "In 3 days", "Past", "Past"}));
    // Cards built by this page carry no remove button.
    EXPECT_EQ(page.all<HomeworkCard>().first()->removeButton(), nullptr);
}

// Counts may be numbers or numeric strings, and missing keys count as zero: absent 3, late "2"
// reads as 2, and the missing excused count gives 0. Every status gets a BigNumber even when its
// count is zero.
TEST_F(ChildBuilders, TheAttendancePageCountsAndLabelsEveryStatus) {
    setActiveLanguage("en");
    Built page(AttendanceScreen::build(json(R"({"counts":{"absent":3,"late":"2"},
        "recent":[{"date":"2026-12-10","status":"holiday","note":"Rain"},
                  {"date":"2026-12-09","status":"late","note":null}]})")));
    QStringList numbers;
    for (auto *number : page.all<BigNumber>()) numbers << number->value() + " " + number->caption();
    EXPECT_EQ(numbers, (QStringList{"3 Absent", "2 Late", "0 Excused"}));
    QStringList pills;
    for (auto *pill : page.all<Pill>()) pills << pill->text();
    // Recent entries keep their given order, and holiday maps to the blue Excused pill.
    EXPECT_EQ(pills, (QStringList{"Excused", "Late"}));
    EXPECT_EQ(page.all<Pill>().first()->colour(), palette::blue);
    EXPECT_TRUE(page.texts().contains("Rain"));
    // In English the date shows as a short weekday, month and day.
    EXPECT_TRUE(page.texts().contains("Thu, Dec 10"));

    // An empty record yields exactly one EmptyNote carrying the no-absences text.
    Built empty(AttendanceScreen::build(json(R"({"counts":{},"recent":[]})")));
    ASSERT_EQ(empty.all<EmptyNote>().size(), 1);
    EXPECT_EQ(empty.all<EmptyNote>().first()->text(), "No absences or late days this year");
}

// Each test gets an English-language session with a stored school and token, so screens built in
// the test reach the fake server. Arabic is restored afterwards.
class ChildScreens : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        setActiveLanguage("en");
        withSchool();
        withToken();
        // The session is created after the school and token are stored, and load must finish
        // before any screen uses it.
        session = std::make_unique<Session>(*storage);
        run(session->load());
    }
    void TearDown() override {
        setActiveLanguage("ar");
        ShellTest::TearDown();
    }
};

// On a Friday, timetableDay gives 0, which is not among the published days 1 to 3. selectedDay
// therefore stays at the asked 0, while chip index 0, for day 1 (Monday), is selected and its
// lesson shows. Tapping chip 1 sets the selected day to 2.
TEST_F(ChildScreens, OnAFridayTheTimetableShowsTheFirstSchoolDayAndItsChipFollowsTaps) {
    clock.set(QDateTime(QDate(2026, 12, 18), QTime(8, 0)));  // a Friday
    server.on("GET", "/api/v1/children/7/timetable", Reply{200, R"({"days":[1,2,3],
        "periods":[{"number":1,"starts_at":"08:00"},{"number":2,"starts_at":"08:50"}],
        "lessons":[{"day":1,"period":1,"subject":"Maths","teacher":"Ms Lina","room":null},
                   {"day":2,"period":2,"subject":"Science","teacher":null,"room":"Lab"}]})"});
    TimetableScreen screen(*session, json(R"({"id":7,"first_name":"Sara"})"));
    // The screen loads asynchronously, and waitFor polls until the view stops loading.
    ASSERT_TRUE(waitFor([&] { return !screen.view()->loading(); }));
    EXPECT_EQ(screen.selectedDay(), 0);
    ASSERT_NE(screen.dayChips(), nullptr);
    EXPECT_EQ(screen.dayChips()->selected(), 0);
    EXPECT_EQ(screen.dayChips()->chip(0)->text(), "Monday");
    auto subjects = [&] {
        QStringList out;
        // Hidden subject labels are skipped, so only lessons of the shown day count.
        for (auto *label : screen.findChildren<QLabel *>("subject"))
            if (!label->isHidden()) out << label->text();
        return out;
    };
    // Exactly one Lesson must remain after the switch, so the previous day's lessons are removed
    // rather than added to.
    auto lessons = [&] { return screen.findChildren<Lesson *>().size(); };
    EXPECT_EQ(subjects(), QStringList{"Maths"});
    // A lesson's start time comes from the period with the same number.
    EXPECT_EQ(screen.findChild<QLabel *>("startsAt")->text(), "08:00");
    screen.dayChips()->chip(1)->click();
    ASSERT_TRUE(waitFor([&] { return lessons() == 1 && subjects() == QStringList{"Science"}; }));
    EXPECT_EQ(screen.selectedDay(), 2);
    EXPECT_EQ(screen.findChild<QLabel *>("childName")->text(), "Sara");
    EXPECT_EQ(screen.findChild<QLabel *>("pageTitle")->text(), "Timetable");
}

// Published days with no periods and no lessons count as empty: no ChoiceChips are created, and a
// single note says the timetable is not published.
TEST_F(ChildScreens, AnEmptyTimetableHidesTheDayChips) {
    server.on("GET", "/api/v1/children/7/timetable",
              Reply{200, R"({"days":[0,1],"periods":[],"lessons":[]})"});
    TimetableScreen screen(*session, json(R"({"id":7,"first_name":"Sara"})"));
    ASSERT_TRUE(waitFor([&] { return !screen.view()->loading(); }));
    EXPECT_EQ(screen.findChildren<ChoiceChips *>().size(), 0);
    ASSERT_EQ(screen.findChildren<EmptyNote *>().size(), 1);
    EXPECT_EQ(screen.findChild<EmptyNote *>()->text(), "The timetable is not published yet");
}

}  // namespace
