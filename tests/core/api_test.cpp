/*
 * Drives Api against a scripted local server, checking how each reply becomes a result or an
 * ApiException. Each Api reads the token and locale through lambdas over fixture fields, so a test
 * can change them between calls and the next request uses the new values. SetUp shortens the five
 * timeouts to two seconds and TearDown resets them, because they are set for Api as a whole.
 * FakeClock records the waits the retry loop asks for instead of sleeping, so the retry tests
 * check the exact sequence of delays without waiting.
 */
#include "core/api.h"
#include "support/scripted_server.h"
#include "support/sync.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override { Api::setTimeouts({2000ms, 2000ms, 2000ms, 2000ms, 2000ms}); }
    // The timeouts are set on Api itself, not on one instance, so an empty set is passed here to
    // keep later tests from inheriting them.
    void TearDown() override { Api::setTimeouts({}); }

    std::shared_ptr<Api> apiFor(const QString &address) {
        // Both lambdas capture `this`, so every request reads the current `token` and `locale`
        // rather than the values at construction time.
        return std::make_shared<Api>([this] { return token; }, address,
                                     [this] { return locale; });
    }

    ScriptedServer server;
    FakeClock clock;
    std::optional<QString> token;
    // The first request in the header test carries this default, with no token set.
    QString locale = "ar";
};

// Only ApiException is caught; any other exception reaches the test. If the call does not throw, a
// failure is recorded and server is returned, so the caller's comparison still runs.
Failure failureOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const ApiException &error) {
        return error.failure;
    }
    ADD_FAILURE() << "no ApiException";
    return Failure::server;
}

TEST_F(ApiTest, EachStatusMapsToItsFailure) {
    // 422 maps to wrongLogin, and 404 to appOff. Any other 4xx, any 5xx, and a 302 with no
    // Location all fall to server.
    const std::vector<std::pair<int, Failure>> table{
        {401, Failure::unauthorized}, {404, Failure::appOff},
        {409, Failure::twoFactor},    {422, Failure::wrongLogin},
        {423, Failure::mustChangePassword}, {429, Failure::tooMany},
        {400, Failure::server},       {403, Failure::server},
        {500, Failure::server},       {503, Failure::server},
        {302, Failure::server},
    };
    auto api = apiFor(server.address());
    for (const auto &[status, failure] : table) {
        server.on("POST", "/api/v1/x", Reply{status, "{}"});
        EXPECT_EQ(failureOf([&] { run(api->post("x")); }), failure) << status;
    }
}

TEST_F(ApiTest, TheErrorEnvelopeIsReadOnlyWhenItHasTheRightShape) {
    struct Case {
        const char *body;
        std::optional<QString> message;
        FieldErrors errors;
    };
    // An envelope is read only when its pieces have the right types. A non-string message is
    // dropped. An errors array instead of an object yields nothing. Numbers inside a list become
    // text (7 gives "7"). A field whose value is an object is dropped while its siblings are kept.
    // Non-JSON and empty bodies give neither a message nor errors.
    const std::vector<Case> cases{
        {R"({"message":"Refused","errors":{"reason":["Too short"]}})", "Refused",
         {{"reason", {"Too short"}}}},
        {R"({"errors":["a","b"]})", std::nullopt, {}},
        {R"({"message":42})", std::nullopt, {}},
        {R"(["not","an","object"])", std::nullopt, {}},
        {"<html>Bad gateway</html>", std::nullopt, {}},
        {"", std::nullopt, {}},
        // The server's order of fields is kept, not the alphabet's.
        {R"({"errors":{"zeta":["first"],"alpha":["second","third"],"m":[7]}})", std::nullopt,
         {{"zeta", {"first"}}, {"alpha", {"second", "third"}}, {"m", {"7"}}}},
        {R"({"errors":{"a\"b":["quoted"],"n":{"x":[1]}}})", std::nullopt, {{"a\"b", {"quoted"}}}},
    };
    auto api = apiFor(server.address());
    for (const auto &c : cases) {
        server.on("PUT", "/api/v1/form", Reply{422, c.body});
        try {
            run(api->put("form", QJsonObject{}));
            ADD_FAILURE() << c.body;
        } catch (const ApiException &error) {
            // Whatever the body, the status alone decides the failure.
            EXPECT_EQ(error.failure, Failure::wrongLogin) << c.body;
            EXPECT_EQ(error.message, c.message) << c.body;
            EXPECT_EQ(error.errors, c.errors) << c.body;
        }
    }
}

TEST_F(ApiTest, ApiErrorPrefersTheFirstFieldTextElseTheGenericOne) {
    const ApiException withField(Failure::wrongLogin, "ignored",
                                 {{"date", {"Pick a school day", "x"}}, {"b", {"y"}}});
    // The first message of the first field wins. The envelope message "ignored" and the second
    // field are never used.
    EXPECT_EQ(apiError("en", withField), "Pick a school day");
    const ApiException emptyList(Failure::wrongLogin, "ignored", {{"date", {}}});
    // A first field with an empty list falls back to the generic text rather than looking at the
    // next field.
    EXPECT_EQ(apiError("en", emptyList), "Not sent. Check the internet and try again.");
    EXPECT_EQ(apiError("ar", ApiException(Failure::offline)),
              "لم تُرسل. تحقّق من الإنترنت وحاول ثانية.");
    EXPECT_EQ(apiError("en", std::runtime_error("other")),
              "Not sent. Check the internet and try again.");
}

TEST_F(ApiTest, HeadersCarryTheTokenOnlyWhenThereIsOneAndAlwaysTheLanguage) {
    server.on("GET", "/api/v1/me", Reply{200, R"({"user":{}})"});
    auto api = apiFor(server.address());
    run(api->get("me"));
    token = "tok-123";
    locale = "en";
    run(api->get("me"));
    const auto requests = server.seen("GET", "/api/v1/me");
    ASSERT_EQ(requests.size(), 2u);
    // With no token the authorization header is absent entirely, not sent empty.
    EXPECT_FALSE(requests[0].has("authorization"));
    EXPECT_EQ(requests[0].header("accept-language"), "ar");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer tok-123");
    EXPECT_EQ(requests[1].header("accept-language"), "en");
    for (const auto &request : requests) {
        EXPECT_EQ(request.header("accept"), "application/json");
        EXPECT_EQ(request.header("x-app-version"), "2.0.0");
    }
}

TEST_F(ApiTest, BodiesAreJsonObjectsAndEmptyAnswersAreEmptyObjects) {
    server.on("POST", "/api/v1/posts", Reply{201, ""});
    server.on("DELETE", "/api/v1/posts/4", Reply{204, ""});
    server.on("GET", "/api/v1/null", Reply{200, "null"});
    auto api = apiFor(server.address());
    // A 201 or 204 with an empty body, and a literal null, all come back as an empty object. The
    // non-ASCII text is sent without escaping.
    EXPECT_EQ(run(api->post("posts", QJsonObject{{"text", "مرحبا"}})), QJsonObject{});
    EXPECT_EQ(run(api->del("posts/4")), QJsonObject{});
    EXPECT_EQ(run(api->get("null")), QJsonObject{});
    EXPECT_EQ(server.seen("POST", "/api/v1/posts")[0].body, R"({"text":"مرحبا"})");
    EXPECT_EQ(server.seen("POST", "/api/v1/posts")[0].header("content-type"), "application/json");
    // A DELETE with no body still sends an empty JSON object.
    EXPECT_EQ(server.seen("DELETE", "/api/v1/posts/4")[0].body, "{}");
}

TEST_F(ApiTest, AQueryIsPartOfThePath) {
    server.on("GET", "/api/v1/teacher/marks", Reply{200, R"({"ok":true})"});
    run(apiFor(server.address())->get("teacher/marks?section=3&term=2"));
    // The query string reaches the server as part of the path, unchanged.
    EXPECT_EQ(server.seen()[0].path, "/api/v1/teacher/marks?section=3&term=2");
}

TEST_F(ApiTest, AReadIsRetriedAfterOneAndThreeSecondsOnlyWhileOffline) {
    // Twice without an answer (too slow for the receive limit), then an answer.
    Api::setTimeouts({2000ms, 2000ms, 150ms, 2000ms, 2000ms});
    server.on("GET", "/api/v1/feed", [](const Seen &, int call) {
        if (call < 2) return Reply{200, "{}", {}, 600ms};
        return Reply{200, R"({"posts":[1]})"};
    });
    auto api = apiFor(server.address());
    EXPECT_EQ(run(api->get("feed")).value("posts").toArray().size(), 1);
    EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{1000ms, 3000ms}));
}

TEST_F(ApiTest, AReadGivesUpAfterThreeTriesWithoutAConnection) {
    // Nothing listens at this address, so every try fails to connect. Three tries means two waits.
    auto api = apiFor(closedAddress());
    EXPECT_EQ(failureOf([&] { run(api->get("feed")); }), Failure::offline);
    EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{1000ms, 3000ms}));
}

TEST_F(ApiTest, AServerErrorIsNotRetried) {
    server.on("GET", "/api/v1/feed", Reply{500, "{}"});
    EXPECT_EQ(failureOf([&] { run(apiFor(server.address())->get("feed")); }), Failure::server);
    // A 500 is an answer, not a missing connection, so exactly one request is sent and there are
    // no waits.
    EXPECT_EQ(server.seen().size(), 1u);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ApiTest, WritesAreNeverRetried) {
    Api::setTimeouts({2000ms, 2000ms, 150ms, 2000ms, 2000ms});
    server.on("POST", "/api/v1/messages", Reply{200, "{}", {}, 600ms});
    server.on("PUT", "/api/v1/staff-attendance", Reply{200, "{}", {}, 600ms});
    auto api = apiFor(server.address());
    EXPECT_EQ(failureOf([&] { run(api->post("messages", QJsonObject{})); }), Failure::offline);
    EXPECT_EQ(failureOf([&] { run(api->put("staff-attendance", QJsonObject{})); }),
              Failure::offline);
    auto closed = apiFor(closedAddress());
    EXPECT_EQ(failureOf([&] { run(closed->del("x")); }), Failure::offline);
    // The POST and the PUT each reached the server once and then timed out, which makes two
    // requests. The DELETE never connected at all.
    EXPECT_EQ(server.seen().size(), 2u);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ApiTest, ARedirectToAnotherHostNeverCarriesTheToken) {
    ScriptedServer elsewhere;
    elsewhere.on("GET", "/api/v1/me", Reply{200, R"({"stolen":true})"});
    server.on("GET", "/api/v1/me",
              Reply{302, "", {{"Location", (elsewhere.address() + "/api/v1/me").toStdString()}}});
    token = "secret";
    auto api = apiFor(server.address());
    // The cross-host redirect ends as server. Whether or not the other host was reached, none of
    // its requests carried the token.
    EXPECT_EQ(failureOf([&] { run(api->get("me")); }), Failure::server);
    for (const auto &request : elsewhere.seen()) EXPECT_FALSE(request.has("authorization"));
}

TEST_F(ApiTest, ARedirectWithinTheSchoolIsFollowed) {
    server.on("GET", "/api/v1/old", Reply{301, "", {{"Location", "/api/v1/new"}}});
    server.on("GET", "/api/v1/new", Reply{200, R"({"here":true})"});
    token = "t";
    EXPECT_EQ(run(apiFor(server.address())->get("old")).value("here"), true);
    // A relative Location stays on the same server, and the token is kept on the followed request.
    EXPECT_EQ(server.seen("GET", "/api/v1/new")[0].header("authorization"), "Bearer t");
}

TEST_F(ApiTest, AnUploadSendsItsFieldsAndFiles) {
    server.on("POST", "/api/v1/feed", Reply{200, R"({"id":5})"});
    // Each entry is a name, content, filename and type. A plain field leaves the last two empty.
    UploadForm form{{"text", "رحلة", "", ""}, {"photos[]", "\x89PNG-bytes", "a.png", "image/png"}};
    EXPECT_EQ(run(apiFor(server.address())->upload("feed", form)).value("id"), 5);
    const auto request = server.seen("POST", "/api/v1/feed").at(0);
    EXPECT_NE(request.header("content-type").find("multipart/form-data"), std::string::npos);
    // The expected strings follow the scripted server's record of each part: the name, the
    // filename, the type, then the content on the next line.
    EXPECT_NE(request.body.find("text; filename=\"\"; \nرحلة"), std::string::npos);
    EXPECT_NE(request.body.find("photos[]; filename=\"a.png\"; image/png\n\x89PNG-bytes"),
              std::string::npos);
}

TEST_F(ApiTest, TheTextFormNamesTheFailure) {
    EXPECT_EQ(ApiException(Failure::tooMany, "Wait").toString(),
              "ApiException(Failure.tooMany, Wait)");
    // A missing message is written as null.
    EXPECT_EQ(ApiException(Failure::offline).toString(), "ApiException(Failure.offline, null)");
}

}  // namespace
