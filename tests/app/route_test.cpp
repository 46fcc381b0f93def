/*
 * Tests how the shell chooses and shows its place. It covers pickRoute's decision table and,
 * through ShellTest, the real root: its start-up place, what happens when the server refuses
 * during a refresh, and the language and its mirrored layout. It also covers the rail and bottom
 * bar at the width breakpoint, and how Escape and leave guards close pushed pages. Each fixture
 * test seeds storage and the scripted server before start(), because start() loads the session and
 * builds the root from whatever is stored then.
 */
#include "desktop/desktop.h"
#include "desktop/route.h"
#include "l10n/app_localizations.h"
#include "shell_fixture.h"
#include "widgets/dialogs.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTimer>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// A user record that turns on core.english; kNoEnglish has no features at all, so English is not
// allowed by it.
const char *kParent = R"({"user":{"name":"Huda Saleh"},"school":{"name":"Al Noor"},
  "features":{"core.english":true},"screens":["messages"]})";
const char *kNoEnglish = R"({"user":{"name":"Huda Saleh"},"screens":[]})";

// The headings a place shows, to tell the placeholders apart as a user would.
QStringList texts(QWidget *root) {
    // Only labels visible relative to root are counted, so text on hidden widgets cannot make a
    // place look present.
    QStringList out;
    for (auto *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty()) out << label->text();
    return out;
}

}  // namespace

// The checks run in order. With no school, the result is the school place whatever else holds.
// With a school but no token, it is login. With a token and a forced password change, it is
// firstPassword. Otherwise it is home. nullopt means no move, which happens when the location is
// already the chosen place.
TEST(PickRoute, FollowsSchoolThenTokenThenPasswordThenHome) {
    struct Case {
        RouteFacts facts;
        QString location;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {{false, false, false}, "/", places::school},
        {{false, true, true}, "/home", places::school},  // no school wins over everything
        {{false, false, false}, places::school, std::nullopt},
        {{true, false, false}, places::school, places::login},
        {{true, false, true}, "/home", places::login},
        {{true, false, false}, places::login, std::nullopt},
        {{true, true, true}, places::login, places::firstPassword},
        {{true, true, true}, places::firstPassword, std::nullopt},
        {{true, true, false}, places::firstPassword, places::home},
        {{true, true, false}, places::login, places::home},
        {{true, true, false}, places::home, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pickRoute(c.facts, c.location), c.expected)
            << c.facts.hasSchool << c.facts.hasToken << c.facts.mustChangePassword << " at "
            << c.location.toStdString();
    }
}

TEST_F(ShellTest, AFreshInstallationStartsAtTheSchoolPlaceInArabic) {
    start();
    EXPECT_EQ(app->location(), places::school);
    EXPECT_TRUE(texts(app.get()).contains(QStringLiteral("أهلاً بك في بيلورين")));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    // No school address is stored yet, so nothing may reach the scripted server.
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(ShellTest, AStoredSchoolWithoutATokenIsTheLoginPlace) {
    withSchool();
    start();
    EXPECT_EQ(app->location(), places::login);
    EXPECT_TRUE(texts(app.get()).contains(QStringLiteral("تسجيل الدخول")));
    // The school's name on the login place comes from storage, set by withSchool.
    EXPECT_TRUE(texts(app.get()).contains(QStringLiteral("Al Noor")));
}

TEST_F(ShellTest, ARefusedPasswordOnRefreshMovesToTheFirstPasswordPlaceThenHome) {
    withSchool();
    withToken();
    withMe(kParent);
    start();
    EXPECT_EQ(app->location(), places::home);  // the first frame comes from the stored record
    // The profile request now answers 423, and the awaited refresh moves the root from home to the
    // first-password place.
    server.on("GET", "/api/v1/me", Reply{423, R"({"message":"change it"})"});
    run(session->refresh());
    EXPECT_EQ(app->location(), places::firstPassword);

    // Both replies are scripted before choosePassword runs, and it is awaited, so the route has
    // settled on home when checked.
    server.on("POST", "/api/v1/auth/first-password", Reply{200, R"({"token":"tok-2"})"});
    server.on("GET", "/api/v1/me", Reply{200, kParent});
    run(session->choosePassword("n3w-Secret", "n3w-Secret"));
    EXPECT_EQ(app->location(), places::home);
}

TEST_F(ShellTest, ATokenRefusedOnTheFirstRefreshLandsOnLoginWithoutAnyAction) {
    withSchool();
    withToken();
    withMe(kParent);
    start();
    ASSERT_EQ(app->location(), places::home);
    // A page pushed over home lets the test show that losing the place also drops what was pushed
    // on it.
    app->push(new QLabel("a page over home"));
    ASSERT_EQ(app->stack()->depth(), 2);
    server.on("GET", "/api/v1/me", Reply{401, "{}"});
    session->refresh();  // not awaited, as at start-up
    // Because refresh was not awaited, the event loop is spun until the 401 has moved the root to
    // login.
    ASSERT_TRUE(waitFor([&] { return app->location() == places::login; }));
    EXPECT_EQ(app->stack()->depth(), 1);  // the pushed page went with the old place
    // The refused token is also gone from the session, not just the route.
    EXPECT_FALSE(session->token());
}

TEST_F(ShellTest, EnglishOnlyWhenSavedAndAllowedByTheRecord) {
    struct Case {
        const char *saved;
        const char *record;  // null: no user record yet
        const char *expected;
    };
    // Without a record, the saved choice alone decides. With a record, English also needs the
    // record to allow it. With nothing saved, Arabic is used.
    const std::vector<Case> cases{
        {nullptr, nullptr, "ar"}, {"en", nullptr, "en"},   {"ar", nullptr, "ar"},
        {"en", kParent, "en"},    {"en", kNoEnglish, "ar"}, {"ar", kParent, "ar"},
    };
    for (const auto &c : cases) {
        // Storage is shared by every case, so both keys are cleared first to stop one case's
        // locale or record leaking into the next.
        run(storage->remove("locale"));
        run(storage->remove("me"));
        if (c.saved) run(storage->setLocale(c.saved));
        if (c.record) withMe(c.record);
        // A separate Session reads this case's storage; the fixture's session is never started
        // here.
        Session probe(*storage);
        run(probe.load());
        EXPECT_EQ(activeLanguageFor(probe), c.expected)
            << (c.saved ? c.saved : "-") << " / " << (c.record ? "record" : "none");
    }
}

TEST_F(ShellTest, TheLanguageButtonSwitchesEverythingAndMirrorsTheLayout) {
    withSchool();
    start();
    app->show();
    auto *button = app->findChild<QPushButton *>(QStringLiteral("languageButton"));
    ASSERT_NE(button, nullptr);
    // The button offers the other language, so in Arabic it reads English and after switching it
    // reads Arabic.
    EXPECT_EQ(button->text(), QStringLiteral("English"));
    EXPECT_EQ(app->window()->windowTitle(), QStringLiteral("بيلورين"));
    EXPECT_EQ(app->layoutDirection(), Qt::RightToLeft);

    // One click saves the locale, switches the active language, mirrors the layout and
    // retranslates the window title and visible texts.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(storage->localeCode(), "en");
    EXPECT_TRUE(isEnglish());
    EXPECT_EQ(app->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(app->window()->windowTitle(), QStringLiteral("Pelorin"));
    EXPECT_TRUE(texts(app.get()).contains(QStringLiteral("Sign in")));
    EXPECT_EQ(button->text(), QStringLiteral("العربية"));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(storage->localeCode(), "ar");
    EXPECT_EQ(app->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(texts(app.get()).contains(QStringLiteral("تسجيل الدخول")));
}

TEST_F(ShellTest, TheLanguageButtonIsAbsentWhenTheRecordLacksEnglish) {
    withSchool();
    withMe(kNoEnglish);
    start();
    // The button exists even when English is not allowed; it is only hidden.
    auto *button = app->findChild<QPushButton *>(QStringLiteral("languageButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisibleTo(app.get()));
}

TEST_F(ShellTest, TheRailStandsOnTheReadingStartSide) {
    withSchool();
    withToken();
    withMe(kParent);
    start();
    app->show();
    auto *tabs = app->findChild<TabsFrame *>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(tabs->showsRail());
    EXPECT_GT(tabs->rail()->x(), tabs->width() / 2);  // Arabic: the right edge

    // Both store and session take the new locale. The one-pixel resize makes the tabs frame lay
    // out again, after which the rail sits at x 0.
    run(storage->setLocale("en"));
    run(session->setLocale("en"));
    tabs->resize(tabs->width() + 1, tabs->height());
    EXPECT_EQ(tabs->rail()->x(), 0);
    // Sets the session back to Arabic before the test ends.
    run(session->setLocale("ar"));
}

TEST_F(ShellTest, TheSideRailAppearsFrom840AndKeepsTheSelectedTab) {
    withSchool();
    withToken();
    withMe(kParent);
    start();
    app->show();
    auto *tabs = app->findChild<TabsFrame *>();
    ASSERT_NE(tabs, nullptr);
    // 839 is one pixel below the breakpoint; at 840 the rail replaces the bottom bar.
    app->resize(839, 600);
    EXPECT_FALSE(tabs->showsRail());
    EXPECT_TRUE(tabs->bottomBar()->isVisible());
    EXPECT_FALSE(tabs->rail()->isVisible());
    // Tab 1 is chosen through the bottom bar so the rail can be checked to carry the same
    // selection after the resize.
    QTest::mouseClick(tabs->bottomBar()->destination(1), Qt::LeftButton);
    EXPECT_EQ(tabs->selected(), 1);

    app->resize(840, 600);
    EXPECT_TRUE(tabs->showsRail());
    EXPECT_TRUE(tabs->rail()->isVisible());
    EXPECT_FALSE(tabs->bottomBar()->isVisible());
    EXPECT_EQ(tabs->rail()->selected(), 1);
    EXPECT_EQ(tabs->bottomBar()->height(), 72);
}

TEST_F(ShellTest, EscapeClosesAPushedPageButNeverThePlace) {
    withSchool();
    withToken();
    withMe(kParent);
    start();
    // Key clicks need the root to be the active window with focus.
    showActive();
    auto *page = new QLineEdit;
    app->push(page);
    ASSERT_EQ(app->stack()->depth(), 2);
    EXPECT_TRUE(page->hasFocus() || QApplication::focusWidget() == page);
    // A pushed page is held to kPushedWidth even though the root is 1000 wide.
    EXPECT_LE(page->width(), Desktop::kPushedWidth);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(app->stack()->depth(), 1);
    // Escape on the last page does nothing, so the place stays and the route is still home.
    QTest::keyClick(app->stack()->top(), Qt::Key_Escape);
    EXPECT_EQ(app->stack()->depth(), 1);
    EXPECT_EQ(app->location(), places::home);
}

TEST_F(ShellTest, ALeaveGuardAsksBeforeUnsavedChangesAreLost) {
    withSchool();
    withToken();
    withMe(kParent);
    start();
    showActive();

    // A dialog takes the activation away; give it back as a user's click would.
    auto escape = [this](QWidget *target) {
        QApplication::setActiveWindow(app.get());
        QTest::keyClick(target, Qt::Key_Escape);
    };

    // Free to leave: closes at once, no question.
    auto *free = new QLineEdit;
    // The guard is made with new and never stored. With its predicate false, Escape closes the
    // page at once without a dialog.
    new LeaveGuard(free, [] { return false; });
    app->push(free);
    escape(free);
    EXPECT_EQ(app->stack()->depth(), 1);

    auto *form = new QLineEdit;
    bool unsaved = true;
    // The predicate reads unsaved by reference, so the form counts as unsaved at each Escape.
    new LeaveGuard(form, [&unsaved] { return unsaved; });
    app->push(form);
    // The question is modal and blocks escape() until closed. So the click is queued with a zero
    // timer, runs inside the dialog's loop, finds the active modal widget and clicks the button
    // with the given text.
    auto answer = [](const QString &button) {
        QTimer::singleShot(0, [button] {
            auto *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            for (auto *b : dialog->findChildren<QPushButton *>())
                if (b->text() == button) b->click();
        });
    };
    answer(QStringLiteral("إلغاء"));
    escape(form);
    EXPECT_EQ(app->stack()->depth(), 2);  // "Cancel" keeps the form

    // The other answer gives up the changes, and the form is popped.
    answer(QStringLiteral("خروج بدون حفظ"));
    escape(form);
    EXPECT_EQ(app->stack()->depth(), 1);

    // A leave action runs instead of closing, after the question.
    auto *other = new QLineEdit;
    int actions = 0;
    // With a leave action given, Escape runs it once and the page stays, so the stack remains at
    // two.
    new LeaveGuard(other, [] { return false; }, [&actions] { ++actions; });
    app->push(other);
    escape(other);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(app->stack()->depth(), 2);
}
