/*
 * Exercises sign-in through the login endpoint: the forms in which a login may be typed, token
 * lifetime and revocation, disabled accounts, second-factor and recovery codes, lock-outs, the
 * forced first password change and the school's on/off switches. The SignIn fixture shares one
 * TestServer across its tests and moves that server's clock an hour forward before each test.
 * Tests that change shared state, such as a disabled user or a settings switch, put it back before
 * they end. The address lock-out test builds its own server with a tighter limiter policy.
 */
#include <gtest/gtest.h>
#include <liboath/oath.h>

#include "auth/access.hpp"
#include "auth/totp.hpp"
#include "demo/demo_school.hpp"
#include "support.hpp"

namespace pelorin::test {
namespace {

class SignIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { school = new TestServer(); }
    static void TearDownTestSuite() {
        delete school;
        school = nullptr;
    }
    // Each test starts past every lock-out window the previous one may have opened.
    void SetUp() override { school->advance(3600); }

    // Decodes the demo admin's base32 second-factor secret into the raw bytes that totp::code
    // takes. It uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in
    // a function that returns a value.
    static std::vector<unsigned char> adminSecret() {
        const auto b32 = demo::secondFactorSecret(school->ctx());
        char *raw = nullptr;
        size_t len = 0;
        EXPECT_EQ(oath_base32_decode(b32.c_str(), b32.size(), &raw, &len), OATH_OK);
        std::vector<unsigned char> secret(raw, raw + len);
        // The buffer is allocated by liboath, so it is released with free once copied.
        free(raw);
        return secret;
    }

    static TestServer *school;
};
TestServer *SignIn::school = nullptr;

TEST_F(SignIn, AcceptsEveryKindOfLoginAndRefusesWrongOnesAlike) {
    struct Case {
        std::string login;
        std::string password;
        int status;
        std::string field;
    };
    // On refusal, the expected field is login for a wrong password, a password with a trailing
    // space and an unknown login; an empty password is reported under password.
    const std::vector<Case> cases = {
        {"0790000201", kPassword, 200, ""},
        {" 079-000-0201 ", kPassword, 200, ""},             // typed with spaces and dashes
        {"٠٧٩٠٠٠٠٢٠١", kPassword, 200, ""},                 // Arabic-Indic digits
        {"Sarah@Nakheel.Example", kPassword, 200, ""},      // e-mail in any case
        {"20230107", kPassword, 200, ""},                   // student number
        {"0790000201", "nakheel-demo-2024", 422, "login"},  // wrong password
        {"0790000201", std::string(kPassword) + " ", 422, "login"},
        {"0799999999", kPassword, 422, "login"},  // nobody
        {"0790000201", "", 422, "password"},
        {"", kPassword, 422, "login"},
    };
    // The unknown-login case comes after the wrong-password case in the table, so
    // wrongPasswordBody is already set when it is compared.
    std::string wrongPasswordBody;
    for (const auto &c : cases) {
        const auto reply = school->login(c.login, c.password);
        EXPECT_EQ(reply.status, c.status) << c.login << " / " << c.password << ": " << reply.raw;
        if (c.status == 200) {
            EXPECT_FALSE(reply.body.value("token", "").empty());
            EXPECT_GE(reply.body.value("token", "").size(), 22u);  // 128 bits or more
        } else {
            EXPECT_TRUE(reply.hasFieldError(c.field)) << c.login << ": " << reply.raw;
            EXPECT_FALSE(reply.message().empty());
        }
        // An unknown login answers exactly what a wrong password does.
        if (c.login == "0790000201" && c.password == "nakheel-demo-2024")
            wrongPasswordBody = reply.raw;
        if (c.login == "0799999999") {
            EXPECT_EQ(reply.raw, wrongPasswordBody);
        }
    }
}

TEST_F(SignIn, ATokenIsRevokedByLogoutOnly) {
    const auto first = school->signIn("0790000202");
    const auto second = school->signIn("0790000202");
    // Each sign-in issues its own token, so two sign-ins to one account give two independent
    // sessions.
    EXPECT_NE(first, second);
    EXPECT_EQ(school->get("/api/v1/me", first).status, 200);
    EXPECT_EQ(school->post("/api/v1/auth/logout", json::object(), first).status, 200);
    EXPECT_EQ(school->get("/api/v1/me", first).status, 401);
    // A second logout with the revoked token is refused as unauthenticated.
    EXPECT_EQ(school->post("/api/v1/auth/logout", json::object(), first).status, 401);
    EXPECT_EQ(school->get("/api/v1/me", second).status, 200);
    // Appending a character gives a token the server never issued.
    EXPECT_EQ(school->get("/api/v1/me", second + "x").status, 401);
    EXPECT_EQ(school->get("/api/v1/me").status, 401);
}

TEST_F(SignIn, DisablingAnAccountEndsEverySessionAndRefusesSignIn) {
    const auto token = school->signIn("0790000006");
    const auto id = school->userId("0790000006");
    {
        // The connection is held only inside this block and is released before the HTTP calls
        // below.
        auto conn = school->ctx().db.conn();
        disableUser(conn, id);
    }
    EXPECT_EQ(school->get("/api/v1/me", token).status, 401);
    EXPECT_EQ(school->login("0790000006").status, 422);
    // Re-enabling returns the account to the shared server for later tests; sessions ended by
    // disabling stay ended.
    auto conn = school->ctx().db.conn();
    conn.run("UPDATE users SET disabled = 0 WHERE id = ?", id);
}

TEST_F(SignIn, SecondFactorCodeIsNeededRightAndGoodOnce) {
    const std::string admin = demo::kSecondFactorLogin;
    const auto secret = adminSecret();

    auto reply = school->login(admin);
    // 409 with no token means the password alone is not enough for this account.
    EXPECT_EQ(reply.status, 409);
    EXPECT_FALSE(reply.body.contains("token"));

    const auto now = school->now();
    const auto good = totp::code(secret, now);
    // wrong always differs from good, so its refusal cannot be a chance match.
    const auto wrong = good == "000000" ? std::string("000001") : std::string("000000");
    EXPECT_EQ(school->login(admin, kPassword, {{"code", wrong}}).status, 409);
    // A right code with a wrong password is 422, the same as any wrong password.
    EXPECT_EQ(school->login(admin, "not-the-password", {{"code", good}}).status, 422);

    reply = school->login(admin, kPassword, {{"code", good}});
    ASSERT_EQ(reply.status, 200) << reply.raw;
    // The same code again, even within its 30 seconds, is refused.
    EXPECT_EQ(school->login(admin, kPassword, {{"code", good}}).status, 409);

    // One step of drift either way is accepted; two are not.
    school->advance(30);
    // After advance(30), now+30 is the step ahead of the current one; it has not been used before,
    // so it is accepted as drift rather than refused as a reuse.
    EXPECT_EQ(
        school->login(admin, kPassword, {{"code", totp::code(secret, school->now() + 30)}}).status,
        200);
    // Moving 300 seconds on puts the clock past every step used so far, so the next two checks
    // test drift alone: now-60 is two steps back and refused, now-30 is one step back and
    // accepted.
    school->advance(300);
    EXPECT_EQ(
        school->login(admin, kPassword, {{"code", totp::code(secret, school->now() - 60)}}).status,
        409);
    EXPECT_EQ(
        school->login(admin, kPassword, {{"code", totp::code(secret, school->now() - 30)}}).status,
        200);
}

TEST_F(SignIn, RecoveryCodeWorksOnceInAnyTypedForm) {
    const std::string admin = demo::kSecondFactorLogin;
    const auto &codes = school->server().seededRecoveryCodes();
    ASSERT_GE(codes.size(), 2u);
    // A well-formed but unknown code is refused like a wrong second factor.
    EXPECT_EQ(school->login(admin, kPassword, {{"recovery_code", "aaaaa-bbbbb"}}).status, 409);
    EXPECT_EQ(school->login(admin, kPassword, {{"recovery_code", codes[0]}}).status, 200);
    // Reusing code 0 is refused, so each recovery code is spent when used.
    EXPECT_EQ(school->login(admin, kPassword, {{"recovery_code", codes[0]}}).status, 409);

    // Code 1 is retyped with its dash dropped and its letters upper-cased; toupper gets an
    // unsigned char so bytes above 127 are not passed as negative values.
    std::string typed;  // upper case, no dash
    for (char c : codes[1])
        if (c != '-')
            typed.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    EXPECT_EQ(school->login(admin, kPassword, {{"recovery_code", typed}}).status, 200);
}

TEST_F(SignIn, TooManyFailuresLockOneAccountUntilTheWaitIsOver) {
    const std::string victim = "0790000102";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(school->login(victim, "wrong-password").status, 422);
    auto reply = school->login(victim);  // even the right password waits now
    ASSERT_EQ(reply.status, 429);
    // Retry-After is whole seconds; the lock is expected to last between 1 and 300 of them.
    const int wait = std::stoi(reply.header("Retry-After"));
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 300);
    EXPECT_FALSE(reply.message().empty());

    EXPECT_EQ(school->login("0790000103").status, 200) << "another account is unaffected";

    // The lock ends exactly at the given wait: one second before it the answer is still 429, and
    // at the wait the right password succeeds.
    school->advance(wait - 1);
    EXPECT_EQ(school->login(victim).status, 429);
    school->advance(1);
    EXPECT_EQ(school->login(victim).status, 200);
}

TEST_F(SignIn, WrongSecondFactorCodesCountAsFailures) {
    const std::string admin = demo::kSecondFactorLogin;
    // Wrong codes sent with the right password count toward the same lock-out as wrong passwords:
    // after five of them, even a right code gets 429.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(school->login(admin, kPassword, {{"code", "123456"}}).status, 409);
    EXPECT_EQ(school->login(admin, kPassword, {{"code", totp::code(adminSecret(), school->now())}})
                  .status,
              429);
}

TEST(SignInByAddress, ManyFailuresFromOneAddressLockThatAddress) {
    TestServer school(LimiterPolicy{.accountFailures = 5,
                                    .accountLockSeconds = 300,
                                    .addressFailures = 4,
                                    .addressLockSeconds = 600,
                                    .windowSeconds = 900});
    for (const char *login : {"0790000201", "0790000202", "0790000203", "0790000101"})
        EXPECT_EQ(school.login(login, "wrong-password").status, 422);
    const auto reply = school.login("0790000102");
    EXPECT_EQ(reply.status, 429);
    // Retry-After equals addressLockSeconds because the clock has not moved since the lock opened.
    EXPECT_EQ(reply.header("Retry-After"), "600");
    school.advance(600);
    EXPECT_EQ(school.login("0790000102").status, 200);
}

TEST_F(SignIn, TemporaryPasswordMustBeReplacedBeforeAnythingElse) {
    const std::string login = demo::kTemporaryPasswordLogin;
    const auto token = school->signIn(login);
    // A second session on the same account shows that the password change ends every session, not
    // only the one that made the change.
    const auto other = school->signIn(login);
    for (const auto *path : {"/api/v1/me", "/api/v1/children/1"})
        EXPECT_EQ(school->get(path, token).status, 423) << path;

    struct Case {
        std::string password, confirmation, field;
    };
    // The refusals cover a too-short password, a confirmation that differs (reported under
    // password_confirmation), "password123", a single repeated character, the login itself and the
    // password currently in use.
    const std::vector<Case> refusals = {
        {"short1", "short1", "password"},
        {"a-good-long-one", "a-good-long-two", "password_confirmation"},
        {"password123", "password123", "password"},
        {"aaaaaaaaaaaa", "aaaaaaaaaaaa", "password"},
        {login, login, "password"},          // their own phone number
        {kPassword, kPassword, "password"},  // the office's temporary one
    };
    for (const auto &c : refusals) {
        const auto reply = school->post(
            "/api/v1/auth/first-password",
            {{"password", c.password}, {"password_confirmation", c.confirmation}}, token, "en");
        EXPECT_EQ(reply.status, 422) << c.password;
        EXPECT_TRUE(reply.hasFieldError(c.field)) << c.password << ": " << reply.raw;
    }
    // The message language follows the lang argument, which the post helper sends as
    // Accept-Language.
    const auto english = school->post(
        "/api/v1/auth/first-password",
        {{"password", "a-good-long-one"}, {"password_confirmation", "x"}}, token, "en");
    EXPECT_EQ(english.body["errors"]["password_confirmation"][0], "The two do not match");
    const auto arabic = school->post(
        "/api/v1/auth/first-password",
        {{"password", "a-good-long-one"}, {"password_confirmation", "x"}}, token, "ar");
    EXPECT_EQ(arabic.body["errors"]["password_confirmation"][0], "الكلمتان غير متطابقتين");

    const std::string chosen = "olive-tree-by-the-gate";
    const auto reply =
        school->post("/api/v1/auth/first-password",
                     {{"password", chosen}, {"password_confirmation", chosen}}, token);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const auto fresh = reply.body.value("token", "");
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(school->get("/api/v1/me", token).status, 401)
        << "a password change ends the old sessions";
    EXPECT_EQ(school->get("/api/v1/me", other).status, 401);
    const auto me = school->get("/api/v1/me", fresh);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["user"]["must_change_password"], false);
    // After the change, the temporary password is refused like any wrong password.
    EXPECT_EQ(school->login(login).status, 422);
    EXPECT_EQ(school->login(login, chosen).status, 200);
    // Once chosen, a token alone cannot change the password again.
    EXPECT_EQ(
        school
            ->post("/api/v1/auth/first-password",
                   {{"password", "x-new-one-here"}, {"password_confirmation", "x-new-one-here"}},
                   fresh)
            .status,
        403);
}

TEST_F(SignIn, SchoolSwitchesTurnTheAppOffForEveryoneOrForStudents) {
    // settings belongs to the shared server's context, so a change is seen by the server at once
    // and must be undone before the test ends.
    auto &settings = school->ctx().settings;
    const auto parent = school->signIn("0790000201");
    const auto student = school->signIn("20230107");

    settings.set(setting::appEnabled, "0");
    // With the app switched off, sign-in, reading and even logout all answer 404.
    for (const auto &reply : {school->login("0790000201"), school->get("/api/v1/me", parent),
                              school->post("/api/v1/auth/logout", json::object(), parent)})
        EXPECT_EQ(reply.status, 404) << reply.raw;
    EXPECT_EQ(school->get("/app/schools/demo.json").status, 200) << "the directory still answers";
    settings.set(setting::appEnabled, "1");

    settings.set(setting::studentAppEnabled, "0");
    const auto refused = school->login("20230107", kPassword);
    EXPECT_EQ(refused.status, 422);
    // The refusal names student_app only when the password is right, so the switch is not revealed
    // to someone who does not know it.
    EXPECT_TRUE(refused.hasFieldError("student_app")) << refused.raw;
    EXPECT_FALSE(school->login("20230107", "wrong-password").hasFieldError("student_app"))
        << "the switch is told only to the student who knows their password";
    // The student's session is refused while the switch is off but is not ended: the same token
    // works again once the switch is back on.
    EXPECT_EQ(school->get("/api/v1/me", student).status, 401);
    EXPECT_EQ(school->get("/api/v1/me", parent).status, 200);
    // Parents can still sign in while only the student switch is off.
    EXPECT_EQ(school->login("0790000202").status, 200);
    settings.set(setting::studentAppEnabled, "1");
    EXPECT_EQ(school->get("/api/v1/me", student).status, 200);
}

}  // namespace
}  // namespace pelorin::test
