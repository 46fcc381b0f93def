/*
 * Drives the real server over loopback HTTP with inputs it must refuse, and checks that each
 * refusal comes back as a JSON envelope with the expected status, a message and, where named, a
 * field error. Further tests check the protective response headers, the language of messages and
 * the demo directory document. The Robustness fixture starts one TestServer for the whole suite
 * and shares it through a static pointer, so no test may leave that server in a state that breaks
 * another. The Secrets test builds its own server, signs in every possible way, then scans the
 * database files and the log for any value it used.
 */
#include <gtest/gtest.h>
#include <liboath/oath.h>

#include "auth/totp.hpp"
#include "demo/demo_school.hpp"
#include "support.hpp"

namespace pelorin::test {
namespace {

class Robustness : public ::testing::Test {
protected:
    // One server for the whole suite means it starts only once; TearDownTestSuite deletes it and
    // nulls the pointer.
    static void SetUpTestSuite() { school = new TestServer(); }
    static void TearDownTestSuite() {
        delete school;
        school = nullptr;
    }
    static TestServer *school;
};
TestServer *Robustness::school = nullptr;

TEST_F(Robustness, BadInputsGetAClearStatusInTheEnvelope) {
    // A valid token goes with every case, so each refusal comes from the input itself and not from
    // a missing sign-in.
    const auto token = school->signIn("0790000201");
    struct Case {
        std::string name;
        std::string path;
        std::string body;
        int status;
        std::string field;
    };
    // An empty field means no named field error is expected. 413 is expected both for a JSON body
    // above 64 KiB (one 70000-character value) and for a 17 MiB body of spaces.
    const std::vector<Case> table = {
        {"malformed JSON", "/api/v1/auth/login", "{\"login\": ", 400, ""},
        {"a list, not an object", "/api/v1/auth/login", "[1, 2]", 400, ""},
        {"a bare string", "/api/v1/auth/login", "\"hello\"", 400, ""},
        {"login of the wrong type", "/api/v1/auth/login",
         R"({"login": 790000201, "password": "x"})", 422, "login"},
        {"password of the wrong type", "/api/v1/auth/login",
         R"({"login": "0790000201", "password": ["x"]})", 422, "password"},
        {"code of the wrong type", "/api/v1/auth/login",
         R"({"login": "admin@nakheel.example", "password": "x", "code": 123456})", 422, "code"},
        {"a JSON body over 64 KiB", "/api/v1/auth/login",
         "{\"login\": \"" + std::string(70000, 'a') + "\"}", 413, ""},
        {"a body over the server's limit", "/api/v1/auth/login", std::string(17 * 1024 * 1024, ' '),
         413, ""},
        {"an unknown path", "/api/v1/no-such-thing", "{}", 404, ""},
        {"recovery code of the wrong type", "/api/v1/auth/login",
         R"({"login": "admin@nakheel.example", "password": "x", "recovery_code": {"a": 1}})", 422,
         "recovery_code"},
    };
    for (const auto &c : table) {
        const auto reply = school->postRaw(c.path, c.body, token);
        // Only the first 200 bytes of the reply are printed, to keep failure output short.
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.substr(0, 200);
        // Every refusal, whatever its status, must still carry a non-empty message.
        EXPECT_FALSE(reply.message().empty()) << c.name;
        if (!c.field.empty()) {
            EXPECT_TRUE(reply.hasFieldError(c.field)) << c.name << ": " << reply.raw;
        }
    }
    // An id in the path that cannot be read, or is beyond any id, is refused like any other.
    for (const auto *path : {"/api/v1/children/0", "/api/v1/children/99999999999999999999999"})
        EXPECT_EQ(school->get(path, token).status, 403) << path;
    // A segment that is not digits is answered 404, unlike the numeric ids above, which get 403.
    EXPECT_EQ(school->get("/api/v1/children/abc", token).status, 404);
    // A token containing spaces and a 5000-character token are both answered as no valid session.
    EXPECT_EQ(school->get("/api/v1/me", "not a token with spaces").status, 401);
    EXPECT_EQ(school->get("/api/v1/me", std::string(5000, 'x')).status, 401);
    // And the server is still there.
    EXPECT_EQ(school->get("/api/v1/me", token).status, 200);
}

TEST_F(Robustness, AnswersCarryNoStoreHeadersAndTheRequestedLanguage) {
    const auto ok = school->get("/app/schools/demo.json");
    const auto failed = school->get("/api/v1/me");
    // A successful document and a 401 reply must both carry the same headers and a JSON content
    // type.
    for (const auto &reply : {ok, failed}) {
        EXPECT_EQ(reply.header("Cache-Control"), "no-store");
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
        EXPECT_NE(reply.header("Content-Type").find("application/json"), std::string::npos);
    }
    // The login helper sends Accept-Language "ar" by default, so the expected message is the
    // Arabic one.
    const auto en = school->login("0799999999", "whatever-it-is");
    EXPECT_EQ(en.message(), "رقم الهاتف أو كلمة المرور غير صحيحة")
        << "Arabic unless English is asked for";
    // A full header value with a region and a quality weight must still select English, not only a
    // bare "en".
    const auto english = school->post("/api/v1/auth/login",
                                      {{"login", "0799999999"}, {"password", "whatever-it-is"}}, "",
                                      "en-GB,en;q=0.9");
    EXPECT_EQ(english.message(), "The phone number or password is wrong");
    // The same text also appears under errors.login, the field on which a wrong login is reported.
    EXPECT_EQ(english.body["errors"]["login"][0], "The phone number or password is wrong");
}

TEST_F(Robustness, TheDirectoryPointsTheDemoCodeAtThisServer) {
    const auto doc = school->get("/app/schools/demo.json");
    ASSERT_EQ(doc.status, 200);
    // The url is built from the port the operating system picked, since TestServer asks for port
    // 0.
    EXPECT_EQ(doc.body["url"], "http://127.0.0.1:" + std::to_string(school->server().port()));
    EXPECT_EQ(doc.body["name"], "مدرسة النخيل النموذجية");
    EXPECT_EQ(school->get("/app/schools/other-school.json").status, 404);
    // Lookup is exact: another name is 404, and so is the same name in upper case.
    EXPECT_EQ(school->get("/app/schools/DEMO.json").status, 404);
}

// Nothing that would let someone sign in is readable in the database files or the log.
TEST(Secrets, NoPasswordTokenOrSecondFactorSecretIsStoredReadably) {
    // Each value collected here could be used to sign in; at the end, each is searched for
    // verbatim in the stored bytes.
    std::vector<std::string> secrets = {kPassword};
    {
        // This test uses its own server, not the shared one, so the files hold only this test's
        // activity and the server can be stopped.
        TestServer school;
        const auto b32 = demo::secondFactorSecret(school.ctx());
        ASSERT_FALSE(b32.empty());
        secrets.push_back(b32);
        char *raw = nullptr;
        size_t len = 0;
        // liboath allocates the decoded bytes. They are copied into secret for computing TOTP
        // codes and into secrets as raw bytes, then released with free.
        ASSERT_EQ(oath_base32_decode(b32.c_str(), b32.size(), &raw, &len), OATH_OK);
        const std::vector<unsigned char> secret(raw, raw + len);
        secrets.emplace_back(raw, len);
        free(raw);
        for (const auto &code : school.server().seededRecoveryCodes()) {
            secrets.push_back(code);
            auto plain = code;
            // Recovery codes are accepted without their dash, so both forms are searched for.
            std::erase(plain, '-');
            secrets.push_back(plain);
        }

        const auto &codes = school.server().seededRecoveryCodes();
        // The TOTP login and the recovery-code login each issue a token, and both tokens join the
        // list.
        const auto admin = school.login(demo::kSecondFactorLogin, kPassword,
                                        {{"code", totp::code(secret, school.now())}});
        ASSERT_EQ(admin.status, 200);
        secrets.push_back(admin.body["token"]);
        const auto byRecovery =
            school.login(demo::kSecondFactorLogin, kPassword, {{"recovery_code", codes[3]}});
        ASSERT_EQ(byRecovery.status, 200);
        secrets.push_back(byRecovery.body["token"]);
        // A failed attempt with a near-miss password must not leave that password readable either.
        EXPECT_EQ(school.login(demo::kSecondFactorLogin, "typo-" + std::string(kPassword)).status,
                  422);
        secrets.push_back("typo-" + std::string(kPassword));

        const auto temporary = school.signIn(demo::kTemporaryPasswordLogin);
        secrets.push_back(temporary);
        const std::string chosen = "cedar-and-jasmine-42";
        secrets.push_back(chosen);
        // The temporary password is replaced here, so the chosen password and the token returned
        // for it are searched for too.
        const auto fresh =
            school.post("/api/v1/auth/first-password",
                        {{"password", chosen}, {"password_confirmation", chosen}}, temporary);
        ASSERT_EQ(fresh.status, 200);
        secrets.push_back(fresh.body["token"]);
        const auto parent = school.signIn("0790000201");
        secrets.push_back(parent);
        // The logged-out token stays in the list, so ending a session must not leave its token
        // stored readably.
        EXPECT_EQ(school.post("/api/v1/auth/logout", json::object(), parent).status, 200);

        // Read the files while the server still holds them open (the WAL is not yet folded in)...
        std::string stored;
        // Every file whose name starts with school.db is read, which takes in the WAL and other
        // side files as well as the main database.
        for (const auto &entry : std::filesystem::directory_iterator(school.dir() / "data"))
            if (entry.path().filename().string().starts_with("school.db"))
                stored += readFile(entry.path());
        stored += readFile(school.logPath());
        for (const auto &s : secrets)
            EXPECT_EQ(stored.find(s), std::string::npos) << "readable: " << s;
        // This guards against the scan passing only because the log is empty.
        EXPECT_NE(readFile(school.logPath()).find("/api/v1/auth/login"), std::string::npos)
            << "the log is written";

        const auto key =
            std::filesystem::status(school.dir() / "data" / "secret.key").permissions();
        // The key file must grant no permissions to group or others.
        EXPECT_EQ(key & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
        // ...and again after a clean stop.
        school.server().stop();
        // After stop the server has closed its files, so the WAL may have been folded into the
        // main file; the database files are scanned a second time.
        stored.clear();
        for (const auto &entry : std::filesystem::directory_iterator(school.dir() / "data"))
            if (entry.path().filename().string().starts_with("school.db"))
                stored += readFile(entry.path());
        for (const auto &s : secrets)
            EXPECT_EQ(stored.find(s), std::string::npos) << "readable after stop: " << s;
    }
}

}  // namespace
}  // namespace pelorin::test
