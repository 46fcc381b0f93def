/*
 * Exercises Session against a scripted HTTP server, with settings kept in a Storage file inside a
 * temporary directory and the token in an in-memory secure store. Every test starts from a fixture
 * that sets short client timeouts, records the server's address as the chosen school and loads the
 * session before any other call. signInAs then scripts a token reply and a /me record and logs in.
 * Assertions read the session's accessors, the stored copies and the requests the server saw, so
 * each test checks both the state a call leaves and what it sent.
 */
#include "core/session.h"
#include "support/scripted_server.h"
#include "support/sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

// A /me record with one text item among the children and one child that has only an id, so the
// tests can check that only object entries count as children. It also grants a "drive" screen,
// which the session must still refuse.
const char *kMe = R"({"user":{"name":"Huda Saleh","is_parent":true},"school":{"name":"Al Noor"},
  "children":[{"id":7,"first_name":"Sami"},"junk",{"id":8}],"features":{"core.english":true},
  "screens":["attendance","marks","drive"]})";

// Invalid or non-object text yields an empty object, so a bad body makes the comparison fail
// rather than the test crash.
QJsonObject json(const std::string &text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the third slot, 300 ms, is below the 900 ms delayed replies used further down, so
        // those replies can time out; the other slots leave room for normal replies.
        Api::setTimeouts({2000ms, 2000ms, 300ms, 2000ms, 2000ms});
        // The file sits in the per-test temporary directory, so each test starts with an empty
        // store.
        storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
        // The school must be stored before the Session is built, because load reads it from
        // Storage.
        run(storage->setSchool(server.address(), "Al Noor School"));
        session = std::make_unique<Session>(*storage);
        // load has to finish before login or refresh; it restores the token and cached record, if
        // any.
        run(session->load());
    }
    // The timeouts are shared, so they go back to the defaults before the next suite runs.
    void TearDown() override { Api::setTimeouts({}); }

    void signInAs(const char *record = kMe) {
        server.on("POST", "/api/v1/auth/login", Reply{200, R"({"token":"tok-1"})"});
        server.on("GET", "/api/v1/me", Reply{200, record});
        // An ASSERT inside a helper returns only from the helper; the calling test records the
        // failure and carries on.
        ASSERT_EQ(run(session->login("0501234567", "pw", std::nullopt)), LoginResult::ok);
    }

    // Members are destroyed in reverse order: session goes before the storage it refers to,
    // storage before the secure store it uses, and the directory last, so the file is closed
    // before it is removed.
    QTemporaryDir dir;
    ScriptedServer server;
    // Tests compare stored times with this clock's now(); it moves only when a test calls set.
    FakeClock clock;
    MemorySecureStore secure;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
};

TEST_F(SessionTest, LoginStoresTheTokenAndTheRecordAndGrantsFollowIt) {
    QSignalSpy changed(session.get(), &Session::changed);
    signInAs();
    EXPECT_EQ(session->token(), "tok-1");
    EXPECT_EQ(run(secure.read("token")), "tok-1");
    EXPECT_EQ(session->user().value("name"), "Huda Saleh");
    EXPECT_EQ(session->children().size(), 2);  // the text item is not a child
    EXPECT_EQ(session->schoolName(), "Al Noor");
    EXPECT_TRUE(session->screen("marks"));
    EXPECT_FALSE(session->screen("fees"));
    EXPECT_FALSE(session->screen("drive"));  // refused whatever the server grants
    EXPECT_TRUE(session->feature("core.english"));
    // The fake clock has not moved, so the time of the record equals now() exactly.
    EXPECT_EQ(session->meAt(), clock.now());
    EXPECT_EQ(storage->cachedMe(), session->me());
    // Login can notify more than once, so only a lower bound is checked.
    EXPECT_GE(changed.count(), 1);

    // The login body is exact: any extra or renamed member fails the comparison, and the device
    // name is fixed.
    const auto body = json(server.seen("POST", "/api/v1/auth/login")[0].body);
    EXPECT_EQ(body, (QJsonObject{{"login", "0501234567"}, {"password", "pw"}, {"device", "Pelorin app"}}));
    EXPECT_EQ(server.seen("GET", "/api/v1/me")[0].header("authorization"), "Bearer tok-1");
}

// A second Session on the same Storage must come back from the stored token and record alone;
// clearSeen makes any request it sends show up.
TEST_F(SessionTest, ASecondStartRestoresEverythingWithoutTheNetwork) {
    signInAs();
    server.clearSeen();
    Session again(*storage);
    run(again.load());
    EXPECT_EQ(again.token(), "tok-1");
    EXPECT_EQ(again.me(), session->me());
    EXPECT_EQ(again.meAt(), clock.now());
    EXPECT_TRUE(server.seen().empty());
}

// The code's length picks the member: "123456" (6 characters) and "12345" (5) go as code, while
// "1234567" (7) and the 12-character form with dashes go as recovery_code. An empty or absent code
// sends neither member.
TEST_F(SessionTest, TheCodeGoesInTheFieldItsLengthCallsFor) {
    struct Case {
        std::optional<QString> code;
        const char *field;
    };
    for (const Case &c : {Case{"123456", "code"}, Case{"12345", "code"},
                          Case{"ABCD-EFGH-12", "recovery_code"}, Case{"1234567", "recovery_code"},
                          Case{"", nullptr}, Case{std::nullopt, nullptr}}) {
        server.clearSeen();
        // A 409 ends each login after its first request; only the body that was sent matters here.
        server.on("POST", "/api/v1/auth/login", Reply{409, "{}"});
        run(session->login("a", "b", c.code));
        const auto body = json(server.seen("POST", "/api/v1/auth/login").at(0).body);
        EXPECT_EQ(body.contains("code"), c.field && std::string(c.field) == "code");
        EXPECT_EQ(body.contains("recovery_code"), c.field && std::string(c.field) == "recovery_code");
        if (c.field) {
            // Every case that names a field also has a code, so dereferencing it is fine.
            EXPECT_EQ(body.value(c.field).toString(), *c.code);
        }
    }
}

// The same 409 is needsCode when no code was sent and wrongCode when one was. An empty string
// counts as given, even though the previous test shows it adds no member to the body.
TEST_F(SessionTest, ASecondFactorAnswerTellsWhetherACodeWasGiven) {
    server.on("POST", "/api/v1/auth/login", Reply{409, R"({"message":"code"})"});
    EXPECT_EQ(run(session->login("a", "b", std::nullopt)), LoginResult::needsCode);
    EXPECT_EQ(run(session->login("a", "b", QString("123456"))), LoginResult::wrongCode);
    EXPECT_EQ(run(session->login("a", "b", QString(""))), LoginResult::wrongCode);
    EXPECT_FALSE(session->token());
}

// Each status maps to its own Failure inside the ApiException; if login returns normally, the
// status is reported as the failure.
TEST_F(SessionTest, OtherLoginFailuresReachTheCaller) {
    for (const auto &[status, failure] : std::vector<std::pair<int, Failure>>{
             {422, Failure::wrongLogin}, {429, Failure::tooMany}, {404, Failure::appOff}}) {
        server.on("POST", "/api/v1/auth/login", Reply{status, "{}"});
        try {
            run(session->login("a", "b", std::nullopt));
            ADD_FAILURE() << status;
        } catch (const ApiException &error) {
            EXPECT_EQ(error.failure, failure);
        }
    }
}

// The cache entry and the outbox item are seeded so the test can show that a 401 on /me wipes them
// along with the token and the record. No logout request goes out, yet the school is kept.
TEST_F(SessionTest, ARefusedTokenSignsOutLocallyWithoutCallingTheServer) {
    signInAs();
    run(storage->writeCache("feed", QJsonObject{}));
    run(storage->queue("staff-attendance", QJsonObject{{"x", 1}}));
    server.clearSeen();
    server.on("GET", "/api/v1/me", Reply{401, "{}"});
    QSignalSpy changed(session.get(), &Session::changed);
    QSignalSpy forgot(session.get(), &Session::forgotLocally);
    run(session->refresh());
    EXPECT_FALSE(session->token());
    EXPECT_FALSE(session->me());
    EXPECT_FALSE(storage->readCache("feed"));
    EXPECT_TRUE(storage->outbox().empty());
    EXPECT_FALSE(run(secure.read("token")));
    EXPECT_TRUE(server.seen("POST", "/api/v1/auth/logout").empty());
    // Exactly one changed and one forgotLocally, even though several stores are cleared.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(forgot.count(), 1);
    EXPECT_EQ(session->schoolUrl(), server.address());
}

// A 423 only raises the flag; the record, the grants and the token stay.
TEST_F(SessionTest, A423ForcesTheFirstPasswordStateAndKeepsTheRest) {
    signInAs();
    server.on("GET", "/api/v1/me", Reply{423, "{}"});
    run(session->refresh());
    EXPECT_TRUE(session->mustChangePassword());
    EXPECT_EQ(session->user().value("name"), "Huda Saleh");
    EXPECT_TRUE(session->screen("marks"));
    EXPECT_EQ(session->token(), "tok-1");
}

// With no earlier record, the flag is stored inside an otherwise empty user object.
TEST_F(SessionTest, A423WithNoRecordYetLeavesOnlyTheFlag) {
    server.on("POST", "/api/v1/auth/login", Reply{200, R"({"token":"t"})"});
    server.on("GET", "/api/v1/me", Reply{423, "{}"});
    run(session->login("a", "b", std::nullopt));
    EXPECT_EQ(session->me(),
              (QJsonObject{{"user", QJsonObject{{"must_change_password", true}}}}));
    EXPECT_TRUE(session->mustChangePassword());
}

// A 500 and a reply slower than the timeout both put the session offline. Each keeps the old
// record and its time, yet still emits changed exactly once per refresh.
TEST_F(SessionTest, OfflineOrAServerErrorKeepsTheRecordAndStillNotifies) {
    signInAs();
    const auto record = session->me();
    const auto at = session->meAt();
    // Moving the clock an hour ahead makes any rewritten time differ from `at`; after the good
    // reply at the end, meAt must equal the new now().
    clock.set(clock.now().addSecs(3600));
    for (const auto &reply : {Reply{500, "{}"}, Reply{200, "{}", {}, 900ms}}) {
        server.on("GET", "/api/v1/me", reply);
        QSignalSpy changed(session.get(), &Session::changed);
        run(session->refresh());
        EXPECT_TRUE(session->isOffline());
        EXPECT_EQ(session->me(), record);
        EXPECT_EQ(session->meAt(), at);
        EXPECT_EQ(changed.count(), 1);
    }
    server.on("GET", "/api/v1/me", Reply{200, kMe});
    run(session->refresh());
    EXPECT_FALSE(session->isOffline());
    EXPECT_EQ(session->meAt(), clock.now());
}

// The fixture loaded a store with no token, so refresh must neither call the server nor notify.
TEST_F(SessionTest, RefreshWithoutATokenDoesNothing) {
    QSignalSpy changed(session.get(), &Session::changed);
    run(session->refresh());
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(changed.count(), 0);
}

// The temporary token comes with a 423, which forces the first-password state; choosePassword must
// swap in the token it returns and clear that state.
TEST_F(SessionTest, ChoosingAPasswordReplacesTheToken) {
    server.on("POST", "/api/v1/auth/login", Reply{200, R"({"token":"temp"})"});
    server.on("GET", "/api/v1/me", Reply{423, "{}"});
    run(session->login("a", "b", std::nullopt));
    server.on("POST", "/api/v1/auth/first-password", Reply{200, R"({"token":"fresh"})"});
    server.on("GET", "/api/v1/me", Reply{200, kMe});
    run(session->choosePassword("n3w-Passw0rd", "n3w-Passw0rd"));
    EXPECT_EQ(session->token(), "fresh");
    EXPECT_EQ(run(secure.read("token")), "fresh");
    EXPECT_FALSE(session->mustChangePassword());
    EXPECT_EQ(json(server.seen("POST", "/api/v1/auth/first-password")[0].body),
              (QJsonObject{{"password", "n3w-Passw0rd"}, {"password_confirmation", "n3w-Passw0rd"}}));

    // A 422 surfaces its per-field messages through errorsFor and leaves the current token as it
    // was.
    server.on("POST", "/api/v1/auth/first-password",
              Reply{422, R"({"errors":{"password":["Too short"]}})"});
    try {
        run(session->choosePassword("a", "a"));
        ADD_FAILURE();
    } catch (const ApiException &error) {
        EXPECT_EQ(error.errorsFor("password"), QStringList{"Too short"});
    }
    EXPECT_EQ(session->token(), "fresh");
}

// The logout reply is slower than the timeout, yet sign-out still finishes locally. The request
// carries the stored push token and the old bearer, so it is sent before the token is dropped.
TEST_F(SessionTest, SignOutWorksOfflineAndKeepsTheSchoolAndLanguage) {
    signInAs();
    run(session->setLocale("en"));
    run(storage->setString("push.token", "push-1"));
    server.on("POST", "/api/v1/auth/logout", Reply{200, "{}", {}, 900ms});
    run(session->signOut());
    EXPECT_FALSE(session->token());
    EXPECT_EQ(session->schoolUrl(), server.address());
    EXPECT_EQ(session->locale(), "en");
    const auto logout = server.seen("POST", "/api/v1/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(json(logout[0].body), (QJsonObject{{"push_token", "push-1"}}));
    EXPECT_EQ(logout[0].header("authorization"), "Bearer tok-1");
}

// Unlike a refused token, changing school does post logout. It then drops both the school address
// and its name, so api() throws until a school is chosen again.
TEST_F(SessionTest, ChangingSchoolSignsOutAndForgetsTheSchool) {
    signInAs();
    run(session->changeSchool());
    EXPECT_FALSE(session->token());
    EXPECT_FALSE(session->schoolUrl());
    EXPECT_FALSE(storage->schoolName());
    EXPECT_EQ(server.seen("POST", "/api/v1/auth/logout").size(), 1u);
    EXPECT_THROW((void)session->api(), NoSchoolChosen);
}

// chooseSchool with no name clears the stored name, and every later request goes to the new
// address only.
TEST_F(SessionTest, ChoosingASchoolMakesANewApiForIt) {
    ScriptedServer other;
    other.on("POST", "/api/v1/auth/login", Reply{200, R"({"token":"t2"})"});
    other.on("GET", "/api/v1/me", Reply{200, kMe});
    run(session->chooseSchool(other.address(), std::nullopt));
    EXPECT_EQ(session->api().baseAddress(), other.address());
    EXPECT_FALSE(storage->schoolName());
    run(session->login("a", "b", std::nullopt));
    EXPECT_EQ(other.seen("POST", "/api/v1/auth/login").size(), 1u);
    EXPECT_TRUE(server.seen().empty());
}

// A record with no screens, features or children grants nothing. A non-boolean "yes" does not set
// the password flag, and the school name falls back to the one stored in SetUp.
TEST_F(SessionTest, MissingMembersGrantNothing) {
    signInAs(R"({"user":{"name":"x","must_change_password":"yes"}})");
    EXPECT_FALSE(session->screen("marks"));
    EXPECT_FALSE(session->feature("core.english"));
    EXPECT_FALSE(session->mustChangePassword());
    EXPECT_TRUE(session->children().isEmpty());
    EXPECT_EQ(session->schoolName(), "Al Noor School");  // the directory's name
}

// setLocale both stores the code and sends it as accept-language on the next request.
TEST_F(SessionTest, LanguageGoesOutOnTheNextCall) {
    signInAs();
    run(session->setLocale("en"));
    run(session->refresh());
    EXPECT_EQ(server.seen("GET", "/api/v1/me").back().header("accept-language"), "en");
    EXPECT_EQ(storage->localeCode(), "en");
}

}  // namespace
