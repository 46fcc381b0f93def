/*
 * Checks the Outbox, which sends PUT writes through a Session and keeps a write in Storage only
 * when the server cannot be reached in time. Stored entries are keyed by path, so a later save for
 * the same path replaces the earlier body. flush walks the stored entries in key order, and
 * waiting() is a cached count that count() refreshes from Storage. Each fixture opens a fresh
 * SQLite file in a temporary folder, points the school at a scripted server and stores a token so
 * the loaded Session is signed in.
 */
#include "core/outbox.h"
#include "core/session.h"
#include "support/scripted_server.h"
#include "support/sync.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The third duration, 300ms, is shorter than the 900ms reply delays used below to stand
        // for an unreachable server. The 100ms and 150ms delays stay under it and succeed.
        Api::setTimeouts({2000ms, 2000ms, 300ms, 2000ms, 2000ms});
        storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
        run(storage->setSchool(server.address(), std::nullopt));
        run(secure.write("token", "tok"));
        session = std::make_unique<Session>(*storage);
        run(session->load());
    }
    void TearDown() override { Api::setTimeouts({}); }

    // Keeps only the keys of the stored entries, in the order Storage returns them.
    QStringList waitingPaths() const {
        QStringList paths;
        for (const auto &[path, body] : storage->outbox()) paths.push_back(path);
        return paths;
    }

    QTemporaryDir dir;
    ScriptedServer server;
    FakeClock clock;
    MemorySecureStore secure;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    Outbox outbox;
};

// A successful PUT also removes an older stored entry for the same path. That is why the "old"
// body queued beforehand is gone afterwards.
TEST_F(OutboxTest, ASentWriteAnswersTrueAndLeavesNothing) {
    server.on("PUT", "/api/v1/staff-attendance", Reply{200, "{}"});
    run(storage->queue("staff-attendance", QJsonObject{{"old", true}}));
    QSignalSpy sent(&outbox, &Outbox::sent);
    EXPECT_TRUE(run(outbox.put(session.get(), "staff-attendance", QJsonObject{{"n", 1}})));
    EXPECT_TRUE(storage->outbox().empty());
    EXPECT_EQ(outbox.waiting(), 0);
    EXPECT_EQ(sent.count(), 1);
}

// Both PUTs run past the timeout, so each put answers false. The second body replaces the first
// under the same key. waitingChanged fires once because the count goes from 0 to 1 and then stays
// at 1.
TEST_F(OutboxTest, TwoOfflineSavesOfOneRegisterLeaveOneEntryWithTheSecondBody) {
    server.on("PUT", "/api/v1/teacher/attendance/3", Reply{200, "{}", {}, 900ms});
    QSignalSpy waiting(&outbox, &Outbox::waitingChanged);
    EXPECT_FALSE(run(outbox.put(session.get(), "teacher/attendance/3", QJsonObject{{"n", 1}})));
    EXPECT_FALSE(run(outbox.put(session.get(), "teacher/attendance/3", QJsonObject{{"n", 2}})));
    ASSERT_EQ(storage->outbox().size(), 1u);
    EXPECT_EQ(storage->outbox()[0].second, (QJsonObject{{"n", 2}}));
    EXPECT_EQ(outbox.waiting(), 1);
    EXPECT_EQ(waiting.count(), 1);
    // Writes are never retried by the client itself.
    EXPECT_EQ(server.seen().size(), 2u);
}

// Only a timeout keeps a write. A refusal (422), a rejected token (401) or a server error (500) is
// thrown to the caller as ApiException, and nothing is stored.
TEST_F(OutboxTest, ARefusedWriteReachesTheCallerAndIsNotKept) {
    for (int status : {422, 401, 500}) {
        server.on("PUT", "/api/v1/teacher/marks", Reply{status, R"({"errors":{"marks.0.mark":["Too high"]}})"});
        EXPECT_THROW(run(outbox.put(session.get(), "teacher/marks", QJsonObject{})), ApiException)
            << status;
        EXPECT_TRUE(storage->outbox().empty()) << status;
    }
}

// second is the reply for the middle entry b/2, and left lists the keys still stored after the
// flush.
struct FlushCase {
    const char *name;
    Reply second;
    QStringList left;
    int sentBodies;  // how many PUTs the server saw
};

class FlushTest : public OutboxTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushTest, WalksTheEntriesInKeyOrder) {
    const auto &c = GetParam();
    run(storage->queue("a/1", QJsonObject{{"n", 1}}));
    run(storage->queue("b/2", QJsonObject{{"n", 2}}));
    run(storage->queue("c/3", QJsonObject{{"n", 3}}));
    server.on("PUT", "/api/v1/a/1", Reply{200, "{}"});
    server.on("PUT", "/api/v1/b/2", c.second);
    server.on("PUT", "/api/v1/c/3", Reply{200, "{}"});
    run(outbox.flush(session.get()));
    EXPECT_EQ(waitingPaths(), c.left);
    EXPECT_EQ(outbox.waiting(), c.left.size());
    EXPECT_EQ(int(server.seen().size()), c.sentBodies);
    EXPECT_FALSE(outbox.flushing());
}

// A 422 or 500 on b/2 drops that entry and the walk goes on to c/3, so 3 PUTs are seen. A timeout
// or 401 stops the walk at b/2, so c/3 is never sent: 2 PUTs, with b/2 and c/3 still stored.
INSTANTIATE_TEST_SUITE_P(
    Orders, FlushTest,
    ::testing::Values(FlushCase{"all_sent", Reply{200, "{}"}, {}, 3},
                      FlushCase{"refused_dropped_walk_goes_on", Reply{422, "{}"}, {}, 3},
                      FlushCase{"server_error_dropped", Reply{500, "{}"}, {}, 3},
                      FlushCase{"timeout_stops", Reply{200, "{}", {}, 900ms}, {"b/2", "c/3"}, 2},
                      FlushCase{"refused_token_stops", Reply{401, "{}"}, {"b/2", "c/3"}, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// count() sets the cached waiting value to 1 from Storage before sign-out.
TEST_F(OutboxTest, AFlushWhileSignedOutDoesNothing) {
    run(storage->queue("a/1", QJsonObject{{"n", 1}}));
    outbox.count(session.get());
    run(session->signOut());
    // Signing out dropped the entry with the other cached data; the count follows on the next count.
    EXPECT_EQ(outbox.waiting(), 1);
    run(storage->queue("a/2", QJsonObject{{"n", 2}}));
    // When signed out, the flush sends nothing, and the cached count stays where it was until
    // count() is called again.
    run(outbox.flush(session.get()));
    EXPECT_EQ(outbox.waiting(), 1);
    EXPECT_TRUE(server.seen("PUT", "/api/v1/a/2").empty());
    EXPECT_EQ(outbox.count(session.get()), 1);
}

// The second flush finds one already running and returns without sending. Only the first one's
// single PUT reaches the server.
TEST_F(OutboxTest, OnlyOneFlushRunsAtATime) {
    run(storage->queue("a/1", QJsonObject{{"n", 1}}));
    server.on("PUT", "/api/v1/a/1", Reply{200, "{}", {}, 100ms});
    auto first = outbox.flush(session.get());
    EXPECT_TRUE(outbox.flushing());
    run(outbox.flush(session.get()));  // returns at once
    run(std::move(first));
    EXPECT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(outbox.waiting(), 0);
}

// The entry is replaced with n=2 while the n=1 body is in flight. When that PUT succeeds, the
// newer body is left stored rather than deleted with the sent one.
TEST_F(OutboxTest, ASaveMadeDuringTheFlushIsNotLost) {
    run(storage->queue("teacher/attendance/3", QJsonObject{{"n", 1}}));
    server.on("PUT", "/api/v1/teacher/attendance/3", Reply{200, "{}", {}, 150ms});
    auto flushing = outbox.flush(session.get());
    // The teacher saves again, offline, while the older register is on its way.
    run(storage->queue("teacher/attendance/3", QJsonObject{{"n", 2}}));
    run(std::move(flushing));
    ASSERT_EQ(storage->outbox().size(), 1u);
    EXPECT_EQ(storage->outbox()[0].second, (QJsonObject{{"n", 2}}));
    EXPECT_EQ(outbox.waiting(), 1);
}

// A new Outbox starts at zero waiting even though the SQLite file still holds the entry. Only
// count() reads it. The later flush sends the body saved before the restart.
TEST_F(OutboxTest, EntriesOutliveARestart) {
    server.on("PUT", "/api/v1/staff-attendance", Reply{200, "{}", {}, 900ms});
    EXPECT_FALSE(run(outbox.put(session.get(), "staff-attendance", QJsonObject{{"n", 1}})));
    session.reset();
    storage.reset();
    storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
    session = std::make_unique<Session>(*storage);
    run(session->load());
    Outbox fresh;
    EXPECT_EQ(fresh.waiting(), 0);
    EXPECT_EQ(fresh.count(session.get()), 1);
    server.on("PUT", "/api/v1/staff-attendance", Reply{200, "{}"});
    run(fresh.flush(session.get()));
    EXPECT_EQ(fresh.waiting(), 0);
    EXPECT_EQ(server.seen("PUT", "/api/v1/staff-attendance").back().body, R"({"n":1})");
}

}  // namespace
