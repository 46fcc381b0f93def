/*
 * Tests CachedView, which builds its content from a JSON answer through a builder function. A
 * stored copy of a path shows in the first frame, and the server's answer then replaces it and is
 * stored. On failure the copy stays under an offline banner dated by the copy; with no copy, a
 * skeleton and then a failure note with a retry button appear instead. Also checked: a refused
 * token signs out without the banner, reloads and path changes refetch, and F5 runs the refresh
 * action before fetching.
 */
#include "shell_fixture.h"
#include "widgets/cached_view.h"
#include "widgets/notes.h"
#include "widgets/skeleton.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

// Each item of "items" becomes a label with its "title".
QList<QWidget *> titles(const QJsonObject &data) {
    // The builder every test hands to CachedView: one label per item of "items".
    QList<QWidget *> out;
    for (const auto &item : data.value("items").toArray())
        out << new QLabel(item.toObject().value("title").toString());
    return out;
}

// The texts of non-empty labels, leaving out the banner's own label, so assertions see only the
// built content.
QStringList shown(CachedView &view) {
    QStringList out;
    for (auto *label : view.findChildren<QLabel *>())
        if (!label->text().isEmpty() && !qobject_cast<OfflineBanner *>(label->parentWidget()))
            out << label->text();
    return out;
}

template <typename T>
int count(CachedView &view) {
    return int(view.findChildren<T *>().size());
}

class CachedViewTest : public ShellTest {
protected:
    // The school and token are stored before the Session is made and loaded, so its requests have
    // somewhere to go and are signed.
    void SetUp() override {
        ShellTest::SetUp();
        withSchool();
        withToken();
        session = std::make_unique<Session>(*storage);
        run(session->load());
    }
    // The copy is stored at 09:05 on one day and the clock then moves to 07:30 the next, so the
    // banner's time and fetchedAt can be told apart.
    void storeCopy(const char *json) {
        clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 5)));
        run(storage->writeCache("feed", QJsonDocument::fromJson(json).object()));
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(7, 30)));
    }
};

const char *kOld = R"({"items":[{"title":"Old news"}]})";
const char *kNew = R"({"items":[{"title":"Fresh news"},{"title":"More news"}]})";

}  // namespace

TEST_F(CachedViewTest, TheStoredCopyIsInTheFirstFrameThenTheAnswerReplacesIt) {
    storeCopy(kOld);
    // The 200ms delay leaves time to check the first frame before the answer arrives.
    server.on("GET", "/api/v1/feed", Reply{200, kNew, {}, 200ms});
    CachedView view(*session, "feed", titles);
    EXPECT_EQ(shown(view), QStringList{"Old news"});  // before any answer
    EXPECT_EQ(count<Skeleton>(view), 0);
    EXPECT_TRUE(view.loading());
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    EXPECT_EQ(shown(view), (QStringList{"Fresh news", "More news"}));
    // The fetch ran after storeCopy moved the clock, so fetchedAt equals the current test clock
    // time.
    EXPECT_EQ(view.fetchedAt(), clock.now());
    EXPECT_EQ(storage->readCache("feed")->data.value("items").toArray().size(), 2);
}

TEST_F(CachedViewTest, OfflineWithACopyShowsItUnderTheBannerAndNoFailureNote) {
    storeCopy(kOld);
    // A fresh session is built on the changed school address; the test then expects the view to be
    // offline.
    run(storage->setSchool(closedAddress(), std::nullopt));
    Session offline(*storage);
    run(offline.load());
    CachedView view(offline, "feed", titles);
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    EXPECT_TRUE(view.offline());
    EXPECT_EQ(shown(view), QStringList{"Old news"});
    auto banners = view.findChildren<OfflineBanner *>();
    ASSERT_EQ(banners.size(), 1);
    // The banner's time is the copy's 09:05, formatted as "Hm".
    EXPECT_EQ(banners[0]->text(), QStringLiteral("غير متصل، بيانات الساعة ") +
                                      formatDate(QDateTime(QDate(2026, 12, 14), QTime(9, 5)), "Hm"));
    EXPECT_EQ(count<EmptyNote>(view), 0);
}

TEST_F(CachedViewTest, AServerErrorKeepsTheCopyUnderTheBanner) {
    storeCopy(kOld);
    server.on("GET", "/api/v1/feed", Reply{500, "{}"});
    CachedView view(*session, "feed", titles);
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    EXPECT_EQ(count<OfflineBanner>(view), 1);
    EXPECT_EQ(shown(view), QStringList{"Old news"});
}

TEST_F(CachedViewTest, WithoutACopyTheSkeletonThenTheFailureNoteWhoseRetryLoadsAgain) {
    int calls = 0;
    // The first call answers 503 and later calls answer 200 after 300ms, so the skeleton can be
    // seen again after the retry.
    server.on("GET", "/api/v1/feed", [&calls](const Seen &, int) {
        ++calls;
        return calls == 1 ? Reply{503, "{}"} : Reply{200, kNew, {}, 300ms};
    });
    CachedView view(*session, "feed", titles);
    EXPECT_EQ(count<Skeleton>(view), 1);
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    EXPECT_EQ(count<Skeleton>(view), 0);
    auto notes = view.findChildren<EmptyNote *>();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->text(), QStringLiteral("تعذّر التحميل. تحقّق من الإنترنت."));
    EXPECT_EQ(count<OfflineBanner>(view), 0);  // nothing to date the banner with
    ASSERT_NE(notes[0]->retryButton(), nullptr);
    EXPECT_EQ(notes[0]->retryButton()->text(), QStringLiteral("إعادة المحاولة"));

    notes[0]->retryButton()->click();
    EXPECT_EQ(count<Skeleton>(view), 1);
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    EXPECT_EQ(shown(view), (QStringList{"Fresh news", "More news"}));
}

TEST_F(CachedViewTest, ARefusedTokenSignsOutWithoutTheOfflineBanner) {
    storeCopy(kOld);
    // Both the feed and /me refuse the token; the test waits for the session to drop it.
    server.on("GET", "/api/v1/feed", Reply{401, "{}"});
    server.on("GET", "/api/v1/me", Reply{401, "{}"});
    CachedView view(*session, "feed", titles);
    ASSERT_TRUE(waitFor([&] { return !session->token().has_value(); }));
    EXPECT_FALSE(view.offline());
    EXPECT_EQ(count<OfflineBanner>(view), 0);
}

TEST_F(CachedViewTest, AReloadRefetchesKeepingTheOldCopyAndANewPathTakesItsOwn) {
    storeCopy(kOld);
    server.on("GET", "/api/v1/feed", Reply{200, kOld});
    CachedView view(*session, "feed", titles);
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));

    server.on("GET", "/api/v1/feed", Reply{200, kNew, {}, 300ms});
    // A new reload value refetches while the old copy stays shown, with no skeleton.
    view.setReload(1);
    EXPECT_TRUE(view.loading());
    EXPECT_EQ(count<Skeleton>(view), 0);
    EXPECT_EQ(shown(view), QStringList{"Old news"});
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    EXPECT_EQ(shown(view), (QStringList{"Fresh news", "More news"}));

    view.setReload(1);  // same path, same reload: nothing happens
    EXPECT_FALSE(view.loading());

    server.on("GET", "/api/v1/news", Reply{200, R"({"items":[{"title":"Other"}]})", {}, 300ms});
    view.setSource("news", 1);
    EXPECT_EQ(count<Skeleton>(view), 1);  // no copy for that path
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    EXPECT_EQ(shown(view), QStringList{"Other"});
}

TEST_F(CachedViewTest, F5RunsTheRefreshActionThenFetches) {
    storeCopy(kOld);
    server.on("GET", "/api/v1/feed", Reply{200, kOld});
    CachedView view(*session, "feed", titles);
    ASSERT_TRUE(waitFor([&] { return !view.loading(); }));
    server.clearSeen();
    // clearSeen means only requests made after the key press are counted; the refresh action must
    // run exactly once, followed by exactly one GET.
    int extra = 0;
    view.setOnRefresh([&extra]() -> QCoro::Task<> {
        ++extra;
        co_return;
    });
    server.on("GET", "/api/v1/feed", Reply{200, kNew});
    QTest::keyClick(&view, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return !view.loading() && !server.seen().empty(); }));
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(server.seen("GET", "/api/v1/feed").size(), 1u);
    EXPECT_EQ(shown(view), (QStringList{"Fresh news", "More news"}));
}
