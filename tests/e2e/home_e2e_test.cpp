// A parent of two signs in to the demo school and reads each of the child's four pages.

#include "core/display.h"
#include "core/outbox.h"
#include "core/push.h"
#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "desktop/route.h"
#include "features/child/child_hero.h"
#include "features/child/child_screens.h"
#include "features/home/family_view.h"
#include "features/home/home_screen.h"
#include "features/placeholder_screens.h"
#include "l10n/app_localizations.h"
#include "support/real_server.h"
#include "support/sync.h"
#include "widgets/notes.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// A parent account with two children signs in through a Session on a fresh temporary profile, and
// only then is the app built and shown, so its first place should be home without any sign-in
// screen. For each child the test clicks that child's chip, waits for the hero card to settle,
// then opens the attendance, marks, homework and timetable tiles in turn. It checks each page's
// request path, that the page is not offline, and a page-specific sign that the data was laid out.
// Each page is popped before the next tile is found, and the app is destroyed before the session
// and storage it was built on.
TEST(HomeE2E, AParentOfTwoReadsTheFourPagesOfEachChild) {
    RealServer server;
    QTemporaryDir profile;
    MemorySecureStore secure;
    auto storage = Storage::open(profile.filePath("prefs.sqlite"), secure);
    Session session(*storage);
    run(session.load());
    run(session.chooseSchool(server.address(), QStringLiteral("Demo")));
    ASSERT_EQ(run(session.login(server.login("parent of two"), RealServer::password(), std::nullopt)),
              LoginResult::ok);
    pelorin::Display display(*storage);
    PushOpened opened;
    Outbox outbox;
    auto app = std::make_unique<PelorinApp>(session, display, opened, placesWith(outbox, nullptr));
    app->resize(1000, 720);
    app->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->location() == places::home; }, 15000));
    auto *home = app->findChild<HomeScreen *>();
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->family(), nullptr);
    ASSERT_EQ(home->family()->chips().size(), 2);

    for (int child = 0; child < 2; ++child) {
        home->family()->chips()[child]->click();
        FamilyView *family = home->family();
        const qint64 id = session.children()[child].toObject().value("id").toInteger();
        EXPECT_EQ(family->hero()->childId(), id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return family->hero()->known() || family->hero()->failed(); }, 15000));
        EXPECT_TRUE(family->hero()->known());
        EXPECT_FALSE(family->hero()->statusText().isEmpty());

        for (const char *what : {"attendance", "marks", "homework", "timetable"}) {
            auto *tile = family->tiles()->findChild<EntryTile *>(what);
            ASSERT_NE(tile, nullptr) << what;
            tile->click();
            auto *page = qobject_cast<ChildPage *>(app->stack()->top());
            ASSERT_NE(page, nullptr) << what;
            EXPECT_EQ(page->view()->path(), QString("children/%1/%2").arg(id).arg(what));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !page->view()->loading(); }, 15000)) << what;
            EXPECT_FALSE(page->view()->offline()) << what;
            ASSERT_TRUE(page->view()->data().has_value()) << what;
            const QJsonObject data = *page->view()->data();
            if (QString(what) == "attendance") {
                EXPECT_TRUE(data.value("counts").isObject());
                EXPECT_EQ(page->findChildren<BigNumber *>().size(), 3);
            } else if (QString(what) == "marks") {
                const int subjects = int(data.value("subjects").toArray().size());
                EXPECT_GT(subjects, 0);
                int headlines = 0;
                for (auto *label : page->findChildren<InkLabel *>())
                    if (label->objectName() == "headline") ++headlines;
                EXPECT_EQ(headlines, subjects);
            } else if (QString(what) == "homework") {
                EXPECT_TRUE(data.value("homework").isArray());
            } else {
                EXPECT_FALSE(data.value("lessons").toArray().isEmpty());
                EXPECT_NE(static_cast<TimetableScreen *>(page)->dayChips(), nullptr);
                EXPECT_FALSE(page->findChildren<Lesson *>().isEmpty() &&
                             page->findChildren<EmptyNote *>().isEmpty());
            }
            app->stack()->pop();
        }
    }
    app.reset();
    QTest::qWait(50);
}

}  // namespace
