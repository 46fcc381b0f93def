/*
 * Checks PhotoCache, which returns a photo's bytes by address and keeps each one as a file in a
 * folder under the profile, along with an index file. It holds at most kMaxEntries photos and
 * drops the least recently used one to make room. It runs at most kMaxDownloads downloads at once
 * and shares one download among callers asking for the same address. A stored copy counts as fresh
 * for seven days by the injected clock. A stale copy is still returned when a refetch fails.
 * photoHeaders decides whether a request carries the session's bearer token by comparing the
 * address with the school's own address.
 */
#include "core/photo_cache.h"

#include "core/session.h"
#include "support/scripted_server.h"
#include "support/sync.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

// Every photo's bytes name the photo and how many times it was served.
ScriptedServer::Script photos() {
    // call counts every request to the registered route, not to each address. All /p?i=… requests
    // therefore share one counter, starting at #0.
    return [](const Seen &request, int call) {
        return Reply{200, "photo " + request.path + " #" + std::to_string(call)};
    };
}

class PhotoCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.on("GET", "/media/a.jpg", photos());
        server.on("GET", "/media/b.jpg", photos());
    }

    QString photo(const QString &name) const { return server.address() + "/media/" + name; }
    // Runs the fetch to completion with no extra headers.
    std::optional<QByteArray> get(PhotoCache &cache, const QString &address) {
        return run(cache.get(address));
    }

    QTemporaryDir profile;
    ScriptedServer server;
    FakeClock clock;
};

TEST_F(PhotoCacheTest, TheTokenGoesOnlyToTheSchoolsOwnAddress) {
    ScriptedServer other;
    other.on("GET", "/media/a.jpg", photos());
    MemorySecureStore secure;
    auto storage = Storage::open(profile.filePath("prefs.sqlite"), secure);
    // The school address is saved with a trailing slash, and photoHeaders still matches it without
    // one.
    run(storage->setSchool(server.address() + "/", "Al Noor"));
    Session session(*storage);
    run(session.load());
    server.on("POST", "/api/v1/auth/login", Reply{200, R"({"token":"tok-1"})"});
    server.on("GET", "/api/v1/me", Reply{200, "{}"});
    ASSERT_EQ(run(session.login("a", "b", std::nullopt)), LoginResult::ok);

    const PhotoHeaders bearer{{"Authorization", "Bearer tok-1"}};
    struct Case {
        QString address;
        PhotoHeaders headers;
    };
    // The token is sent for the school's own host and port, whatever the path or query. It is
    // withheld for another server, a different port that shares the same leading text, or another
    // host.
    for (const Case &c : {Case{photo("a.jpg"), bearer}, Case{server.address(), bearer},
                          Case{server.address() + "?size=small", bearer},
                          Case{other.address() + "/media/a.jpg", {}},
                          // Same beginning, another port: not the school.
                          Case{server.address() + "1/media/a.jpg", {}},
                          Case{"https://elsewhere.example/media/a.jpg", {}}}) {
        EXPECT_EQ(photoHeaders(session, c.address), c.headers) << c.address.toStdString();
    }

    PhotoCache cache(profile.path());
    const auto own = photo("a.jpg");
    const auto foreign = other.address() + "/media/a.jpg";
    auto ownHeaders = photoHeaders(session, own);
    auto foreignHeaders = photoHeaders(session, foreign);
    // The headers passed to get reach the request: the school's server sees the token, and the
    // other server sees no authorization header.
    EXPECT_TRUE(run(cache.get(own, ownHeaders)));
    EXPECT_TRUE(run(cache.get(foreign, foreignHeaders)));
    ASSERT_EQ(server.seen("GET", "/media/a.jpg").size(), 1u);
    EXPECT_EQ(server.seen("GET", "/media/a.jpg")[0].header("authorization"), "Bearer tok-1");
    ASSERT_EQ(other.seen("GET", "/media/a.jpg").size(), 1u);
    EXPECT_FALSE(other.seen("GET", "/media/a.jpg")[0].has("authorization"));

    server.on("POST", "/api/v1/auth/logout", Reply{200, "{}"});
    // After sign-out there is no token, so even the school's own address gets no headers.
    run(session.signOut());
    EXPECT_TRUE(photoHeaders(session, own).empty());
}

TEST_F(PhotoCacheTest, AtMostTenDownloadsAtATimeAndTheRestWaitTheirTurn) {
    // Three servers, so that the network's own per-host limit (six) never hides ours.
    std::atomic<int> current{0};
    std::atomic<int> most{0};
    auto slow = [&](const Seen &request, int) {
        const int now = ++current;
        int seen = most.load();
        // compare_exchange_weak reloads seen when it fails, so the loop retries only while this
        // request's count still beats the recorded peak.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(150ms);
        --current;
        return Reply{200, "photo " + request.path};
    };
    // Ten of the 30 photos go to each host, which keeps each host's share of the ten allowed
    // downloads within the network's per-host limit.
    ScriptedServer hosts[3];
    std::vector<QString> addresses;
    for (int i = 0; i < 30; ++i) {
        auto &host = hosts[i % 3];
        const std::string path = "/p/" + std::to_string(i) + ".jpg";
        host.on("GET", path, slow);
        addresses.push_back(host.address() + QString::fromStdString(path));
    }
    PhotoCache cache(profile.path());
    std::vector<QCoro::Task<std::optional<QByteArray>>> tasks;
    for (const auto &address : addresses) tasks.push_back(cache.get(address));
    // The same photo asked for again while it downloads is not fetched twice.
    tasks.push_back(cache.get(addresses[0]));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto bytes = run(std::move(tasks[i]));
        ASSERT_TRUE(bytes) << i;
        EXPECT_EQ(*bytes, QStringLiteral("photo /p/%1.jpg").arg(i % 30).toUtf8());
    }
    // Each slow reply takes 150ms, so with 30 requests queued the peak reaches the cap exactly
    // instead of staying below it.
    EXPECT_EQ(most.load(), PhotoCache::kMaxDownloads);
    std::size_t requests = 0;
    for (const auto &host : hosts) requests += host.seen().size();
    // 30 requests for 31 asks: the repeated ask shared the first download.
    EXPECT_EQ(requests, 30u);
    EXPECT_EQ(cache.size(), 30);
}

// Photos 0 to 399 fill the cache. Photo 0 is then reused from disk, and photo 400 pushes out photo
// 1, the oldest entry left untouched. That gives 401 server requests in all, and 400 photo files
// plus the index on disk.
TEST_F(PhotoCacheTest, FourHundredPhotosAreKeptAndTheLeastRecentlyUsedMakesRoom) {
    server.on("GET", "/p", photos());
    auto address = [&](int i) { return server.address() + "/p?i=" + QString::number(i); };
    {
        PhotoCache cache(profile.path());
        ASSERT_TRUE(get(cache, address(0)));
        ASSERT_TRUE(get(cache, address(1)));
        std::vector<QCoro::Task<std::optional<QByteArray>>> tasks;
        for (int i = 2; i < PhotoCache::kMaxEntries; ++i) tasks.push_back(cache.get(address(i)));
        for (auto &task : tasks) ASSERT_TRUE(run(std::move(task)));
        ASSERT_TRUE(get(cache, address(0)));  // used again: now the most recent
        EXPECT_EQ(cache.size(), 400);
        ASSERT_TRUE(get(cache, address(400)));
        EXPECT_EQ(cache.size(), 400);
        // Photo 1 was the oldest: it went, and its file with it.
        EXPECT_EQ(QDir(cache.folder()).entryList(QDir::Files).size(), 401);  // and the index
        EXPECT_EQ(server.seen().size(), 401u);
    }
    // A later run finds the same 400.
    PhotoCache again(profile.path());
    EXPECT_EQ(again.size(), 400);
    // clearSeen empties the request log but not the route's call counter. That is why photo 1,
    // fetched again, comes back as #401.
    server.clearSeen();
    EXPECT_EQ(get(again, address(0)), QByteArray("photo /p?i=0 #0"));
    EXPECT_EQ(get(again, address(400)), QByteArray("photo /p?i=400 #400"));
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(get(again, address(1)), QByteArray("photo /p?i=1 #401"));
    EXPECT_EQ(server.seen().size(), 1u);
}

// 604800 seconds is seven days. At 604799 the stored #0 is served. At exactly 604800 it is
// refetched as #1, and freshness is counted again from that fetch, so #1 holds until 2 × 604800.
TEST_F(PhotoCacheTest, AFetchedPhotoIsFreshForSevenDays) {
    PhotoCache cache(profile.path());
    const QDateTime fetched = clock.now();
    EXPECT_EQ(get(cache, photo("a.jpg")), QByteArray("photo /media/a.jpg #0"));
    struct Step {
        qint64 secondsLater;
        QByteArray bytes;
        std::size_t requests;
    };
    for (const Step &step :
         {Step{604799, "photo /media/a.jpg #0", 1}, Step{604800, "photo /media/a.jpg #1", 2},
          // Refreshed at 7 days: fresh again for 7 days from then.
          Step{604800 + 604799, "photo /media/a.jpg #1", 2},
          Step{604800 * 2, "photo /media/a.jpg #2", 3}}) {
        clock.set(fetched.addSecs(step.secondsLater));
        EXPECT_EQ(get(cache, photo("a.jpg")), step.bytes) << step.secondsLater;
        EXPECT_EQ(server.seen("GET", "/media/a.jpg").size(), step.requests) << step.secondsLater;
    }
    // Stale and the server fails: the old copy is better than nothing; never had: nothing.
    server.on("GET", "/media/a.jpg", Reply{500, "{}"});
    server.on("GET", "/media/b.jpg", Reply{404, "{}"});
    // Thirty days on, a is stale and the server answers 500, so the old #2 copy is returned. b was
    // never stored and gets a 404, so it yields nothing. An unreachable address also yields
    // nothing rather than throwing.
    clock.set(fetched.addDays(30));
    EXPECT_EQ(get(cache, photo("a.jpg")), QByteArray("photo /media/a.jpg #2"));
    EXPECT_EQ(get(cache, photo("b.jpg")), std::nullopt);
    EXPECT_EQ(get(cache, closedAddress() + "/x.jpg"), std::nullopt);
}

TEST_F(PhotoCacheTest, ClearEmptiesTheCacheAndKeepsNothingThatWasStillDownloading) {
    PhotoCache cache(profile.path());
    ASSERT_TRUE(get(cache, photo("a.jpg")));
    ASSERT_TRUE(QDir(cache.folder()).exists());

    // clear removes the entries and the folder itself, so the next get must download again and
    // sees call #1.
    cache.clear();
    EXPECT_EQ(cache.size(), 0);
    EXPECT_FALSE(QDir(cache.folder()).exists());
    EXPECT_EQ(get(cache, photo("a.jpg")), QByteArray("photo /media/a.jpg #1"));

    server.on("GET", "/media/b.jpg", Reply{200, "late", {}, 100ms});
    auto late = cache.get(photo("b.jpg"));
    // The download started before this clear still hands its bytes to its caller, but they are not
    // kept in the cache or on disk.
    cache.clear();
    EXPECT_EQ(run(std::move(late)), QByteArray("late"));  // the screen still gets its photo
    EXPECT_EQ(cache.size(), 0);
    EXPECT_TRUE(!QDir(cache.folder()).exists() ||
                QDir(cache.folder()).entryList(QDir::Files).isEmpty());

    // Clearing what is already gone, or a cache never used, does not fail.
    cache.clear();
    PhotoCache unused(profile.filePath("elsewhere"));
    unused.clear();
    EXPECT_EQ(unused.size(), 0);
}

}  // namespace
