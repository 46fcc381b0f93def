/*
 * Drives the Session directly against a real demo school, without any window: finding the school
 * through the directory, signing in with and without a second factor, replacing a temporary
 * password, refusing a wrong password, and restoring a session from the same profile. One server
 * is shared by the whole suite, while SetUp gives each test a fresh temporary profile, its own
 * in-memory secure store and a loaded Session. Every asynchronous call is waited on through run(),
 * and each test calls chooseDemoSchool before signing in.
 */
#include "core/outbox.h"
#include "core/school_code.h"
#include "core/session.h"
#include "support/real_server.h"
#include "support/sync.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// One demo school for the whole suite: seeding it hashes every password.
class SessionE2E : public ::testing::Test {
protected:
    // The server is created once for the suite and deleted after the last test.
    static void SetUpTestSuite() { server = new RealServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        storage = Storage::open(profile.filePath("prefs.sqlite"), secure);
        session = std::make_unique<Session>(*storage);
        run(session->load());
    }

    // The way the program finds the school: the code, the directory, the address.
    void chooseDemoSchool() {
        // The directory points at the test server only for this lookup and is restored at the end
        // of the method.
        setDirectoryBase(server->address());
        const auto entry = run(lookUpSchool(lookupUrl("demo")));
        ASSERT_TRUE(entry);
        // Converts the directory entry into a school address; the optional is empty when none can
        // be taken from the entry.
        const auto address = addressFromDirectory(*entry);
        ASSERT_EQ(address, server->address());
        run(session->chooseSchool(*address, entry->value("name").toString()));
        setDirectoryBase(kDefaultDirectory);
    }

    static RealServer *server;
    QTemporaryDir profile;
    MemorySecureStore secure;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
};

RealServer *SessionE2E::server = nullptr;

TEST_F(SessionE2E, AParentSignsInSeesTheirChildrenAndSignsOut) {
    chooseDemoSchool();
    ASSERT_EQ(run(session->login(server->login("parent of two"), RealServer::password(), std::nullopt)),
              LoginResult::ok);
    EXPECT_TRUE(session->user().value("is_parent").toBool());
    EXPECT_EQ(session->children().size(), 2);
    // screen() tells which screens the signed-in role may open: a parent gets attendance but not
    // the teacher's register.
    EXPECT_TRUE(session->screen("attendance"));
    EXPECT_FALSE(session->screen("teacher-attendance"));
    EXPECT_FALSE(session->schoolName().value_or("").isEmpty());
    const QString token = *session->token();

    // The same profile on the next start: everything back without the network.
    Session again(*storage);
    run(again.load());
    EXPECT_EQ(again.token(), token);
    EXPECT_EQ(again.children().size(), 2);

    // Signing out on the first session clears its token.
    run(session->signOut());
    EXPECT_FALSE(session->token());
    // The server forgot the token: the restored session is refused and signs out locally.
    run(again.refresh());
    EXPECT_FALSE(again.token());
}

TEST_F(SessionE2E, TheSecondFactorAsksForACodeAndTakesTheRightOne) {
    chooseDemoSchool();
    const auto admin = server->account("administrator");
    const QString login = admin.value("login").toString();
    // Without a code the result is needsCode, and with a wrong code it is wrongCode; neither
    // throws.
    EXPECT_EQ(run(session->login(login, RealServer::password(), std::nullopt)), LoginResult::needsCode);
    EXPECT_EQ(run(session->login(login, RealServer::password(), QString("000000"))),
              LoginResult::wrongCode);
    const QString code =
        totpCode(admin.value("totp_secret").toString(), QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(run(session->login(login, RealServer::password(), code)), LoginResult::ok);
    EXPECT_TRUE(session->screen("admin-home"));
}

TEST_F(SessionE2E, ATemporaryPasswordLeadsToChoosingOne) {
    chooseDemoSchool();
    ASSERT_EQ(run(session->login(server->login("parent, temporary password"), RealServer::password(),
                                 std::nullopt)),
              LoginResult::ok);
    EXPECT_TRUE(session->mustChangePassword());
    // A refused new password throws an ApiException that carries field errors for "password"; if
    // nothing throws, the test is marked as failed.
    try {
        run(session->choosePassword("short", "short"));
        ADD_FAILURE() << "a short password was taken";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.failure, Failure::wrongLogin);
        EXPECT_FALSE(error.errorsFor("password").isEmpty());
    }
    run(session->choosePassword("Olive-Tree-Garden-77", "Olive-Tree-Garden-77"));
    EXPECT_FALSE(session->mustChangePassword());
    // After the change, the children list is filled; this account has one child.
    EXPECT_EQ(session->children().size(), 1);
}

TEST_F(SessionE2E, AWrongPasswordIsAWrongLogin) {
    chooseDemoSchool();
    // A wrong password throws rather than returning a LoginResult, and no token is kept.
    try {
        run(session->login(server->login("office staff"), "not-the-password", std::nullopt));
        ADD_FAILURE();
    } catch (const ApiException &error) {
        EXPECT_EQ(error.failure, Failure::wrongLogin);
    }
    EXPECT_FALSE(session->token());
}

}  // namespace
