/*
 * Tests the home screen the shell shows after sign-in for parents, students, staff and users
 * granted nothing, along with its greeting, news tab name, sign-out prompt, alert routing and
 * day-off banner. HomeTest builds on ShellTest: SetUp stores a school, a token and the English
 * locale. Each test then sets the /me record with withMe and the fake server replies, and home()
 * starts the app and finds its HomeScreen. Some checks read widgets right after home(), while
 * network answers are awaited with waitFor.
 */
#include "core/outbox.h"
#include "desktop/desktop.h"
#include "features/child/child_hero.h"
#include "features/child/child_screens.h"
#include "features/home/day_off.h"
#include "features/home/family_view.h"
#include "features/home/home_pieces.h"
#include "features/home/home_screen.h"
#include "features/home/me_tab.h"
#include "features/home/staff_entries.h"
#include "features/student/student_home.h"
#include "l10n/app_localizations.h"
#include "shell_fixture.h"
#include "widgets/notes.h"

#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QTimer>

using namespace pelorin;
using namespace pelorin::test;

namespace {

class HomeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        setActiveLanguage("en");
        withSchool();
        withToken();
        // The stored locale is set as well as the active language, so storage agrees with it when
        // the app starts.
        run(storage->setLocale("en"));
    }
    void TearDown() override {
        setActiveLanguage("ar");
        ShellTest::TearDown();
    }
    // Returns null when no HomeScreen is under the app, so callers assert on it before use.
    HomeScreen *home() {
        start();
        app->show();
        return app->findChild<HomeScreen *>();
    }
    static QStringList labels(TileGrid *grid) {
        QStringList out;
        // A null grid yields an empty list, so a missing tile grid compares as {} instead of
        // crashing.
        if (grid)
            for (auto *tile : grid->findChildren<EntryTile *>()) out << tile->label();
        return out;
    }
};

// Used by tests that need a parent of two children. The second child has no section, and the
// granted screens decide the tabs and tiles.
const char *kTwoChildren = R"({"user":{"name":"Huda Saleh Omar","is_parent":true},
  "school":{"name":"Al Noor School"},"features":{"core.english":true},
  "screens":["attendance","marks","homework","bus","messages","announcements"],
  "children":[{"id":1,"first_name":"Sara","name":"Sara Omar","grade":"Grade 5","section":"A"},
              {"id":2,"first_name":"Omar","name":"Omar Omar","grade":"Grade 2"}]})";

// The hero starts with the first child and shows a placeholder until that child's attendance
// answers. Tiles list only Attendance, Homework and Marks even though bus is granted, and the grid
// uses three columns. Tapping the second chip makes index 1 current and reloads the hero for id 2.
// A later refresh with one child drops the chips, keeps the remaining child, and cuts the tabs to
// home and me because messages and announcements are no longer granted.
TEST_F(HomeTest, AParentOfTwoSwitchesChildAndTheHeroAndTilesFollow) {
    withMe(kTwoChildren);
    server.on("GET", "/api/v1/children/1/attendance", Reply{200, R"({"today":"present"})"});
    server.on("GET", "/api/v1/children/2/attendance", Reply{200, R"({"today":"absent"})"});
    auto *screen = home();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tabKeys(), (QStringList{"home", "messages", "news", "me"}));
    // The header shows only the first word of the user's name.
    EXPECT_EQ(screen->headTexts(), (QStringList{"Al Noor School", "Good morning", "Huda"}));
    FamilyView *family = screen->family();
    ASSERT_NE(family, nullptr);
    ASSERT_EQ(family->chips().size(), 2);
    EXPECT_EQ(family->chips()[1]->text(), "Omar");
    ChildHero *hero = family->hero();
    EXPECT_EQ(hero->findChild<QLabel *>("heroName")->text(), "Sara Omar");
    // Grade and section are joined with a middle dot; for the second child, who has no section,
    // only the grade appears.
    EXPECT_EQ(hero->findChild<QLabel *>("heroClass")->text(), "Grade 5 · Section A");
    EXPECT_TRUE(hero->showsPlaceholder());
    ASSERT_TRUE(waitFor([&] { return family->hero()->known(); }));
    EXPECT_EQ(family->hero()->statusText(), "Present today");
    EXPECT_EQ(labels(family->tiles()), (QStringList{"Attendance", "Homework", "Marks"}));
    EXPECT_EQ(family->tiles()->columns(), 3);  // beside the side rail

    family->chips()[1]->click();
    EXPECT_EQ(screen->child(), 1);
    EXPECT_EQ(family->hero()->childId(), 2);
    EXPECT_EQ(family->hero()->findChild<QLabel *>("heroClass")->text(), "Grade 2");
    ASSERT_TRUE(waitFor([&] { return family->hero()->known(); }));
    EXPECT_EQ(family->hero()->statusText(), "Absent today");

    family->tiles()->findChild<EntryTile *>("marks")->click();
    // Depth 2 means the marks page was pushed over the home screen.
    ASSERT_EQ(app->stack()->depth(), 2);
    auto *marks = qobject_cast<MarksScreen *>(app->stack()->top());
    ASSERT_NE(marks, nullptr);
    // The page path uses the selected child's id, 2, not its index 1.
    EXPECT_EQ(marks->view()->path(), "children/2/marks");

    // The record of a later refresh has one child only: the choice falls back to it.
    server.on("GET", "/api/v1/me", Reply{200, R"({"user":{"name":"Huda","is_parent":true},
      "screens":["attendance"],"children":[{"id":1,"first_name":"Sara","name":"Sara Omar"}]})"});
    // run waits for the refresh to finish before the checks that follow.
    run(session->refresh());
    ASSERT_NE(screen->family(), nullptr);
    EXPECT_EQ(screen->family()->chips().size(), 0);
    EXPECT_EQ(screen->family()->hero()->childId(), 1);
    EXPECT_EQ(screen->tabKeys(), (QStringList{"home", "me"}));
}

// A cached attendance copy is shown at once only if it was written today. The first child's copy
// is from the current day and shows before any reply, while the second child's copy is from the
// day before and is replaced by a placeholder. When the server then fails, a shown copy stays, and
// a hero with nothing drops its placeholder and shows an empty status.
TEST_F(HomeTest, ATodaysCopyShowsAtOnceAnEarlierOneWaitsAndAFailureDropsTheLine) {
    withMe(kTwoChildren);
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    // The clock moves between the two writes, so the cache entries carry different days.
    run(storage->writeCache("children/2/attendance", QJsonDocument::fromJson(R"({"today":"late"})").object()));
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(7, 30)));
    run(storage->writeCache("children/1/attendance", QJsonDocument::fromJson(R"({"today":"late"})").object()));
    server.on("GET", "/api/v1/children/1/attendance", Reply{500, "{}"});
    server.on("GET", "/api/v1/children/2/attendance", Reply{500, "{}"});
    auto *family = home()->family();
    // This check runs before any event is processed, so the text can only come from the cache.
    EXPECT_EQ(family->hero()->statusText(), "Late today");  // before any answer
    ASSERT_TRUE(waitFor([&] { return family->hero()->failed(); }));
    EXPECT_EQ(family->hero()->statusText(), "Late today");
    // Switches to the second child, whose cached copy is from the previous day.
    family->select(1);
    EXPECT_TRUE(family->hero()->showsPlaceholder());  // yesterday's copy is not shown
    ASSERT_TRUE(waitFor([&] { return family->hero()->failed(); }));
    EXPECT_FALSE(family->hero()->showsPlaceholder());
    EXPECT_EQ(family->hero()->statusText(), "");
}

// A student record gives StudentHome in place of FamilyView. A holiday today shows the not-yet
// text, as todayStatus maps it. Homework becomes the single quick button and drops out of the
// tiles, which use two columns. The button opens the homework page for the student's own id.
TEST_F(HomeTest, AStudentSeesTheirOwnHome) {
    withMe(R"({"user":{"name":"Sara Omar","is_student":true},"features":{"core.english":true},"screens":["attendance","homework","marks"],
      "children":[{"id":5,"first_name":"Sara","name":"Sara Omar","grade":"Grade 5"}]})");
    server.on("GET", "/api/v1/children/5/attendance", Reply{200, R"({"today":"holiday"})"});
    auto *screen = home();
    StudentHome *student = screen->student();
    ASSERT_NE(student, nullptr);
    EXPECT_EQ(screen->family(), nullptr);
    EXPECT_EQ(student->hero()->findChild<QLabel *>("heroClass")->text(), "Grade 5");
    ASSERT_TRUE(waitFor([&] { return student->hero()->known(); }));
    EXPECT_EQ(student->hero()->statusText(), "Today's attendance is not in yet");
    ASSERT_EQ(student->quickButtons().size(), 1);
    EXPECT_EQ(student->quickButtons()[0]->accessibleName(), "Homework");
    EXPECT_EQ(labels(student->tiles()), (QStringList{"Attendance", "Marks"}));
    EXPECT_EQ(student->tiles()->columns(), 2);
    static_cast<Clickable *>(student->quickButtons()[0])->click();
    auto *page = qobject_cast<HomeworkScreen *>(app->stack()->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view()->path(), "children/5/homework");
}

// A user with neither the parent nor the student flag gets StaffEntries. With staff screens
// granted, no welcome card shows, a teacher-today card appears and the web button is outlined.
// Only the home and me tabs remain, since neither messages nor news is granted.
TEST_F(HomeTest, ATeacherSeesEntriesTheTodayCardAndNoWelcome) {
    withMe(R"({"features":{"core.english":true},"user":{"name":"Lina Haddad"},"screens":["teacher-attendance","teacher-marks","staff-attendance"]})");
    auto *screen = home();
    StaffEntries *staff = screen->staff();
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->welcomeCard(), nullptr);
    EXPECT_NE(staff->teacherToday(), nullptr);
    ASSERT_NE(staff->webButton(), nullptr);
    EXPECT_EQ(staff->webButton()->property("kind").toString(), "outlined");
    QStringList entries;
    for (auto *entry : staff->entries()) entries << entry->label();
    EXPECT_TRUE(entries.contains("Staff attendance"));
    EXPECT_EQ(screen->tabKeys(), (QStringList{"home", "me"}));
}

// With nothing granted, the welcome card appears, the web button becomes filled, and there are no
// entries and no teacher card.
TEST_F(HomeTest, SomebodyGrantedNothingIsWelcomedAndSentToTheWeb) {
    withMe(R"({"features":{"core.english":true},"user":{"name":"Sami"},"screens":[]})");
    auto *screen = home();
    ASSERT_NE(screen->staff(), nullptr);
    ASSERT_NE(screen->staff()->welcomeCard(), nullptr);
    // The lambda runs at once and gathers every label in the card in tree order.
    const QStringList texts = [&] {
        QStringList out;
        for (auto *label : screen->staff()->welcomeCard()->findChildren<QLabel *>()) out << label->text();
        return out;
    }();
    EXPECT_EQ(texts, (QStringList{"Welcome to Pelorin",
                                  "Screens for teachers and drivers are coming. Until then, use the system on the web."}));
    EXPECT_EQ(screen->staff()->webButton()->property("kind").toString(), "filled");
    EXPECT_EQ(screen->staff()->teacherToday(), nullptr);
    EXPECT_TRUE(screen->staff()->entries().isEmpty());
}

// A parent flag with no children gives no FamilyView, and the last header line tells the user to
// contact the office.
TEST_F(HomeTest, AParentWithoutChildrenIsToldWhoToAsk) {
    withMe(R"({"features":{"core.english":true},"user":{"name":"Huda","is_parent":true},"screens":["attendance"]})");
    auto *screen = home();
    EXPECT_EQ(screen->family(), nullptr);
    EXPECT_EQ(screen->headTexts().last(),
              "No children are linked to your account yet. Contact the school office.");
}

// The switch happens at noon: 11:59 is still morning and 12:00 is already evening, in both
// languages.
TEST_F(HomeTest, TheGreetingTurnsAtNoon) {
    struct Case {
        QTime time;
        QString english;
        QString arabic;
    } cases[] = {
        {QTime(0, 0), "Good morning", "صباح الخير"},
        {QTime(11, 59), "Good morning", "صباح الخير"},
        {QTime(12, 0), "Good evening", "مساء الخير"},
        {QTime(23, 59), "Good evening", "مساء الخير"},
    };
    for (const auto &c : cases) {
        setActiveLanguage("en");
        EXPECT_EQ(greeting(c.time), c.english) << c.time.toString().toStdString();
        setActiveLanguage("ar");
        EXPECT_EQ(greeting(c.time), c.arabic);
    }
}

// The Arabic tab name depends on the granted screens: announcements alone gives the announcements
// word, while feed, both together, or stories give the news word. English always says News.
TEST_F(HomeTest, TheNewsTabIsNamedByWhatIsGranted) {
    struct Case {
        const char *screens;
        QString arabic;
    } cases[] = {
        {R"(["feed"])", "الأخبار"},
        {R"(["announcements"])", "الإعلانات"},
        {R"(["announcements","feed"])", "الأخبار"},
        {R"(["stories"])", "الأخبار"},
    };
    for (const auto &c : cases) {
        // Each case writes its own /me record and loads a separate Session, leaving the fixture's
        // session untouched.
        withMe(("{\"user\":{},\"screens\":" + std::string(c.screens) + "}").c_str());
        Session s(*storage);
        run(s.load());
        setActiveLanguage("ar");
        EXPECT_EQ(newsTabLabel(s), c.arabic) << c.screens;
        setActiveLanguage("en");
        EXPECT_EQ(newsTabLabel(s), "News");
    }
}

// Two queued writes make sign-out ask first. Cancelling keeps the token and both outbox entries.
// Choosing signOutAnyway goes to /login and empties the outbox.
TEST_F(HomeTest, SigningOutWithWaitingWritesAsksFirst) {
    withMe(R"({"features":{"core.english":true},"user":{"name":"Lina","phone":"+962 7 9000","email":"lina@example.com"},"screens":[]})");
    run(storage->queue("teacher/sections/3/attendance", QJsonObject{{"a", 1}}));
    run(storage->queue("staff-attendance", QJsonObject{{"b", 2}}));
    server.on("POST", "/api/v1/auth/logout", Reply{200, "{}"});
    auto *screen = home();
    MeTab *me = screen->me();
    // The contact line is wrapped in the Unicode left-to-right isolate marks U+2066 and U+2069 and
    // laid out left to right, so the phone and email read in order inside Arabic text.
    EXPECT_EQ(me->contactLine()->text(), QChar(0x2066) + QString("+962 7 9000 · lina@example.com") + QChar(0x2069));
    EXPECT_EQ(me->contactLine()->layoutDirection(), Qt::LeftToRight);

    // The dialog is modal, so the click blocks. A zero-delay timer queues the answer to run inside
    // the dialog's event loop, and it keeps the last label's text as the question asked.
    auto answer = [](const char *button, QString *asked) {
        QTimer::singleShot(0, [button, asked] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            for (auto *label : dialog->findChildren<QLabel *>()) *asked = label->text();
            dialog->findChild<QPushButton *>(button)->click();
        });
    };
    QString asked;
    answer("cancel", &asked);
    me->signOutButton()->click();
    // The number in the question is the count of queued writes.
    EXPECT_EQ(asked, "2 not sent to the school yet. Signing out deletes them from this phone.");
    EXPECT_TRUE(session->token().has_value());
    EXPECT_EQ(storage->outbox().size(), 2u);

    answer("signOutAnyway", &asked);
    me->signOutButton()->click();
    ASSERT_TRUE(waitFor([&] { return app->location() == "/login"; }));
    EXPECT_TRUE(storage->outbox().empty());
}

// Unlike the test above, nothing is queued and no dialog answer is scheduled.
TEST_F(HomeTest, SigningOutWithNothingWaitingAsksNothing) {
    withMe(R"({"user":{"name":"Lina"},"screens":[]})");
    server.on("POST", "/api/v1/auth/logout", Reply{200, "{}"});
    auto *screen = home();
    screen->me()->signOutButton()->click();  // a question would block here
    ASSERT_TRUE(waitFor([&] { return app->location() == "/login"; }));
}

// An alert to open marks replaces the attendance page on top instead of stacking on it, so depth
// stays 2, and the alert is consumed, leaving opened empty. An alert with the announcements url
// switches to tab 2, and an unknown type returns to tab 0.
TEST_F(HomeTest, AlertsOpenMarksOverOtherPagesAndSwitchToNews) {
    withMe(kTwoChildren);
    auto *screen = home();
    QApplication::processEvents();
    screen->family()->tiles()->findChild<EntryTile *>("attendance")->click();
    ASSERT_EQ(app->stack()->depth(), 2);

    opened.set(QJsonObject{{"type", "marks"}, {"child", 2}});
    ASSERT_TRUE(waitFor([&] { return app->stack()->depth() == 2 && qobject_cast<MarksScreen *>(app->stack()->top()); }));
    EXPECT_EQ(qobject_cast<MarksScreen *>(app->stack()->top())->view()->path(), "children/2/marks");
    EXPECT_FALSE(opened.value().has_value());

    opened.set(QJsonObject{{"url", "/announcements"}});
    EXPECT_EQ(screen->tab(), 2);
    EXPECT_EQ(screen->tabs()->selected(), 2);
    opened.set(QJsonObject{{"type", "something else"}});
    EXPECT_EQ(screen->tab(), 0);
}

// daysOff skips entries that are not objects, keeping two of the three, and returns an empty list
// when days_off is not an array. Only a day with a buses list gets an onlyBuses label, with the
// names joined by an Arabic comma. A banner given no days hides itself.
TEST_F(HomeTest, ADayOffNamesItsBusesOnlyWhenItHasAList) {
    const auto days = daysOff(QJsonDocument::fromJson(R"({"days_off":[
        {"reason":"Rain"},"not an object",{"reason":"Road works","buses":["Bus 1","Bus 2"]}]})").object());
    ASSERT_EQ(days.size(), 2);
    DayOffBanner banner(days);
    const auto only = banner.findChildren<QLabel *>("onlyBuses");
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(only[0]->text(), "Only these buses: Bus 1، Bus 2");
    EXPECT_TRUE(daysOff(QJsonObject{{"days_off", "none"}}).isEmpty());
    DayOffBanner none({});
    EXPECT_TRUE(none.isHidden());
}

}  // namespace
