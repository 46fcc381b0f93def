/*
 * Exercises Storage, a store of typed values in one SQLite file, together with the secure store
 * that holds the token. Each test opens a fresh file in a temporary directory and often closes and
 * reopens it to check what persists. The tests cover typed reads, cache copies with their times,
 * an outbox keyed by path, and what clearSignIn and forgetSchool keep. They also cover recovery
 * from a damaged file, rows of an unknown kind, and the one-time adoption of a school address over
 * a platform channel.
 */
#include "core/storage.h"
#include "support/sync.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace pelorin;
using pelorin::test::run;

namespace {

class StorageTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath("prefs.sqlite"); }
    // Every open shares the fixture's secure store, so a token written earlier is still readable
    // after a reopen.
    std::unique_ptr<Storage> open() { return Storage::open(file(), secure); }

    QTemporaryDir dir;
    MemorySecureStore secure;
    // Never advanced here, so every stored time equals now().
    test::FakeClock clock;
};

TEST_F(StorageTest, ValuesSurviveReopeningWithTheirTypes) {
    {
        auto storage = open();
        // A non-ASCII name checks that text round-trips through the file unchanged.
        run(storage->setSchool("https://school.example", "مدرسة النور"));
        run(storage->setLocale("en"));
        run(storage->cacheMe(QJsonObject{{"user", QJsonObject{{"name", "Huda"}}}}));
        run(storage->writeCache("children/7/marks", QJsonObject{{"terms", QJsonArray{1, 2}}}));
        run(storage->setBool("legacy.checked", true));
    }
    auto storage = open();
    EXPECT_EQ(storage->schoolUrl(), "https://school.example");
    EXPECT_EQ(storage->schoolName(), "مدرسة النور");
    EXPECT_EQ(storage->localeCode(), "en");
    EXPECT_EQ(storage->cachedMe()->value("user").toObject().value("name"), "Huda");
    EXPECT_EQ(storage->cachedMeAt(), clock.now());
    const auto copy = storage->readCache("children/7/marks");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->data.value("terms").toArray().size(), 2);
    EXPECT_EQ(copy->at, clock.now());
    EXPECT_EQ(storage->getBool("legacy.checked"), true);
    // A key written as one type does not read as another.
    EXPECT_FALSE(storage->getInt("legacy.checked"));
    EXPECT_FALSE(storage->getString("me.at"));
}

// The write's task is held, not run, yet the read already sees the value. Running it afterwards
// lets the disk write finish before the store closes.
TEST_F(StorageTest, AReadRightAfterAWriteSeesItBeforeTheDiskDoes) {
    auto storage = open();
    auto pending = storage->setString("locale", "en");
    EXPECT_EQ(storage->localeCode(), "en");
    run(std::move(pending));
}

TEST_F(StorageTest, SchoolWithoutANameRemovesTheOldName) {
    auto storage = open();
    // Both an empty name and no name at all must clear the name left by the previous school.
    for (const std::optional<QString> &name : {std::optional<QString>(""), std::optional<QString>()}) {
        run(storage->setSchool("https://a.example", "A"));
        ASSERT_EQ(storage->schoolName(), "A");
        run(storage->setSchool("https://b.example", name));
        EXPECT_EQ(storage->schoolUrl(), "https://b.example");
        EXPECT_FALSE(storage->schoolName());
    }
}

// Every kind of value is seeded first: the token, the school, display choices, the push token, the
// legacy flag, the cached record, a cache copy and two outbox items.
TEST_F(StorageTest, ClearSignInKeepsExactlyTheChoicesThatAreNotTheUsers) {
    auto storage = open();
    run(secure.write("token", "secret-token"));
    run(storage->setSchool("https://school.example", "School"));
    run(storage->setLocale("en"));
    run(storage->setTextSize("large"));
    run(storage->setAppearance("dark"));
    run(storage->setString("push.token", "push"));
    run(storage->setBool("legacy.checked", true));
    run(storage->cacheMe(QJsonObject{{"user", QJsonObject{}}}));
    run(storage->writeCache("messages", QJsonObject{{"conversations", QJsonArray{}}}));
    run(storage->queue("teacher/attendance/3?date=2026-12-15", QJsonObject{{"records", 1}}));
    run(storage->queue("staff-attendance", QJsonObject{{"records", 2}}));

    run(storage->clearSignIn());

    EXPECT_FALSE(run(secure.read("token")));
    // The exact sorted set that must survive: the school, language, display choices, push token
    // and legacy flag. The cached record, caches and outbox are gone.
    const QStringList expected{"display.text", "display.theme", "legacy.checked",
                               "locale",       "push.token",    "school.name",
                               "school.url"};
    EXPECT_EQ(storage->keys(), expected);
    EXPECT_TRUE(storage->outbox().empty());
    // And so it stays after the next start.
    storage.reset();
    // Reopening reads the file again, so this checks that the clearing reached the disk.
    EXPECT_EQ(open()->keys(), expected);
}

// forgetSchool drops the school as well as everything clearSignIn drops, but the language stays.
TEST_F(StorageTest, ForgetSchoolAlsoClearsTheSignIn) {
    auto storage = open();
    run(secure.write("token", "t"));
    run(storage->setSchool("https://school.example", "School"));
    run(storage->writeCache("feed", QJsonObject{}));
    run(storage->setLocale("en"));
    run(storage->forgetSchool());
    EXPECT_FALSE(storage->schoolUrl());
    EXPECT_FALSE(storage->schoolName());
    EXPECT_FALSE(storage->readCache("feed"));
    EXPECT_FALSE(run(secure.read("token")));
    EXPECT_EQ(storage->localeCode(), "en");
}

TEST_F(StorageTest, ACacheCopyNeedsBothItsTextAndItsTime) {
    auto storage = open();
    run(storage->setString("cache.a", R"({"x":1})"));
    run(storage->setInt("cache.b.at", 1000));
    run(storage->setString("cache.c", "[1,2]"));
    run(storage->setInt("cache.c.at", 1000));
    run(storage->setString("cache.d", "{not json"));
    run(storage->setInt("cache.d.at", 1000));
    run(storage->setString("me.json", "{broken"));
    EXPECT_FALSE(storage->readCache("a"));
    EXPECT_FALSE(storage->readCache("b"));
    EXPECT_FALSE(storage->readCache("c"));  // not an object
    EXPECT_FALSE(storage->readCache("d"));  // damaged
    EXPECT_FALSE(storage->cachedMe());
}

// The second body for a path replaces the first and keeps that path's place, so the outbox holds
// two entries, with the replaced one still first. unqueue removes by path.
TEST_F(StorageTest, QueueingTwiceForOnePathKeepsTheSecondBody) {
    auto storage = open();
    run(storage->queue("staff-attendance", QJsonObject{{"n", 1}}));
    run(storage->queue("staff-attendance", QJsonObject{{"n", 2}}));
    run(storage->queue("teacher/marks", QJsonObject{{"n", 3}}));
    const auto entries = storage->outbox();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "staff-attendance");
    EXPECT_EQ(entries[0].second.value("n"), 2);
    EXPECT_EQ(entries[1].first, "teacher/marks");
    run(storage->unqueue("staff-attendance"));
    EXPECT_EQ(storage->outbox().size(), 1u);
}

// 8192 bytes of 'x' are not a SQLite file. Opening must rename the file aside with its bytes
// intact and start an empty store that keeps new writes across a reopen.
TEST_F(StorageTest, ADamagedFileIsMovedAsideAndAFreshStoreStarts) {
    {
        QFile damaged(file());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
    }
    auto storage = open();
    EXPECT_TRUE(storage->keys().isEmpty());
    run(storage->setLocale("en"));
    storage.reset();
    EXPECT_EQ(open()->localeCode(), "en");
    const auto aside = QDir(dir.path()).entryList({"prefs.sqlite.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(8192, 'x'));
}

// A row is written straight into the prefs table with a kind Storage does not know. It must read
// as absent without harming the other keys.
TEST_F(StorageTest, RowsOfAnUnknownKindReadAsAbsent) {
    run(open()->setLocale("en"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "INSERT INTO prefs VALUES('school.url', 9, x'00ff')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto storage = open();
    EXPECT_FALSE(storage->schoolUrl());
    EXPECT_EQ(storage->localeCode(), "en");
}

// One adoption scenario: what is stored before, how the platform answers, and what must be stored
// after.
struct LegacyCase {
    const char *name;
    std::optional<QString> storedUrl;
    bool alreadyChecked;
    std::optional<QVariant> answer;  // nothing: no handler at all
    // When set, the handler throws instead of answering.
    bool platformError;
    std::optional<QString> expectedUrl;
    // Absent means the flag must never have been written.
    std::optional<bool> expectedChecked;
    bool expectAsked;
};

class LegacyTest : public StorageTest, public ::testing::WithParamInterface<LegacyCase> {};

// The platform is asked only when no school is stored and the flag is unset. Any attempt, even one
// with no handler or a thrown error, sets the flag. Only https addresses are adopted, with
// trailing slashes removed, and a name is never stored.
TEST_P(LegacyTest, AdoptsAnHttpsAddressOnce) {
    const auto &c = GetParam();
    auto storage = open();
    if (c.storedUrl) run(storage->setSchool(*c.storedUrl, std::nullopt));
    if (c.alreadyChecked) run(storage->setBool("legacy.checked", true));
    PlatformChannels channels;
    bool asked = false;
    if (c.answer || c.platformError) {
        // The handler captures the case and `asked` by reference; both outlive the synchronous run
        // below.
        channels.setHandler("pelorin/legacy", [&](const QString &method, const QVariant &) {
            asked = true;
            EXPECT_EQ(method, "schoolUrl");
            if (c.platformError) throw PlatformError("refused");
            return *c.answer;
        });
    }
    run(storage->adoptLegacySchool(&channels));
    EXPECT_EQ(storage->schoolUrl(), c.expectedUrl) << c.name;
    EXPECT_EQ(storage->getBool("legacy.checked"), c.expectedChecked) << c.name;
    EXPECT_EQ(asked, c.expectAsked) << c.name;
    EXPECT_FALSE(storage->schoolName()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyTest,
    ::testing::Values(
        LegacyCase{"school already chosen", "https://mine.example", false,
                   QVariant("https://old.example"), false, "https://mine.example", std::nullopt,
                   false},
        LegacyCase{"already tried", std::nullopt, true, QVariant("https://old.example"), false,
                   std::nullopt, true, false},
        LegacyCase{"no handler", std::nullopt, false, std::nullopt, false, std::nullopt, true,
                   false},
        LegacyCase{"platform error", std::nullopt, false, std::nullopt, true, std::nullopt, true,
                   true},
        LegacyCase{"trailing slashes dropped", std::nullopt, false,
                   QVariant("https://old.example//"), false, "https://old.example", true, true},
        LegacyCase{"plain http ignored", std::nullopt, false, QVariant("http://old.example"),
                   false, std::nullopt, true, true},
        LegacyCase{"no answer", std::nullopt, false, QVariant(), false, std::nullopt, true, true}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so "plain http ignored"
        // becomes "plain_http_ignored".
        std::string name = info.param.name;
        for (auto &c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
