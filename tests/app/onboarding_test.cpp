/*
 * Tests the first-run path: finding a school by code or by scanned address, signing in with an
 * optional second code, and setting the first password. OnboardingTest points the school directory
 * at the fake server for each test and restores the default afterwards, so lookups hit the fake
 * server. schoolScreen and loginScreen each create a fresh Session, and loginScreen stores a
 * school first because signing in posts to that school's API.
 */
#include "core/school_code.h"
#include "features/auth/first_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/onboarding/school_screen.h"
#include "l10n/app_localizations.h"
#include "shell_fixture.h"
#include "widgets/pieces.h"

#include <QLineEdit>
#include <QPushButton>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

class OnboardingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        setActiveLanguage(QStringLiteral("en"));
        setDirectoryBase(server.address());
    }
    void TearDown() override {
        setDirectoryBase(kDefaultDirectory);
        setActiveLanguage(QStringLiteral("ar"));
        ShellTest::TearDown();
    }
    void newSession() {
        session = std::make_unique<Session>(*storage);
        run(session->load());
    }
    std::unique_ptr<SchoolScreen> schoolScreen() {
        newSession();
        return std::make_unique<SchoolScreen>(*session, [](QString url) { return lookUpSchool(url); });
    }
    std::unique_ptr<LoginScreen> loginScreen() {
        withSchool();
        newSession();
        return std::make_unique<LoginScreen>(*session);
    }
};

// Typed key by key; text beyond ASCII (Arabic-Indic digits) goes in as a paste would.
void type(QLineEdit *edit, const QString &text) {
    // Clears first, so each call replaces the text instead of appending to it.
    edit->clear();
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

// Each case types a code, presses continue, and checks the error on both the screen and the field,
// the chosen URL, and whether exactly one request was made. A one-letter code and a code with an
// underscore are refused before any request. 404, 410 and an answer whose url is not a full
// address give the no-school text, and 500 gives the connection text. The last case trims,
// lowercases and turns Arabic-Indic digits Western, so it asks for noor-42; the answer's scheme
// and host are lowercased and its path is dropped.
TEST_F(OnboardingTest, EachDirectoryAnswerHasItsText) {
    struct Case {
        const char *typed;
        std::string path;  // what the directory is asked for, empty when nothing is asked
        Reply reply;
        QString error;
        std::optional<QString> chosen;
    };
    const QString noSchool = "There is no school with this code";
    const QString noConnection = "Could not connect. Check the internet and try again.";
    const std::vector<Case> cases{
        {"a", "", Reply{}, "The code is English letters and digits, like demo", std::nullopt},
        {"al_noor", "", Reply{}, "The code is English letters and digits, like demo", std::nullopt},
        {"missing", "/app/schools/missing.json", Reply{404, ""}, noSchool, std::nullopt},
        {"gone", "/app/schools/gone.json", Reply{410, ""}, noSchool, std::nullopt},
        {"wordy", "/app/schools/wordy.json", Reply{200, R"({"url":"intranet"})"}, noSchool, std::nullopt},
        {"broken", "/app/schools/broken.json", Reply{500, ""}, noConnection, std::nullopt},
        {" Noor-٤٢ ", "/app/schools/noor-42.json",
         Reply{200, R"({"url":"HTTPS://Noor.Example/x","name":"Al Noor"})"}, "", "https://noor.example"},
    };
    for (const auto &c : cases) {
        // Forgetting the school and clearing the seen requests keeps the cases independent.
        run(storage->forgetSchool());
        server.clearSeen();
        if (!c.path.empty()) server.on("GET", c.path, c.reply);
        auto screen = schoolScreen();
        type(screen->codeField()->edit(), c.typed);
        QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !screen->busy(); })) << c.typed;
        EXPECT_EQ(screen->error(), c.error) << c.typed;
        EXPECT_EQ(screen->codeField()->error(), c.error) << c.typed;
        EXPECT_EQ(session->schoolUrl(), c.chosen) << c.typed;
        EXPECT_EQ(server.seen().size(), c.path.empty() ? 0u : 1u) << c.typed;
        // A chosen school also stores the name from the directory answer.
        if (c.chosen) {
            EXPECT_EQ(storage->schoolName(), "Al Noor");
        }
    }
}

// While the slow reply is pending, busy is set and both the button and the field are disabled, so
// the extra Return and click send nothing and only one request is seen.
TEST_F(OnboardingTest, ContinuePressedTwiceLooksUpOnceAndLocksTheForm) {
    server.on("GET", "/app/schools/slow.json",
              Reply{200, R"({"url":"https://slow.example"})", {}, 300ms});
    auto screen = schoolScreen();
    type(screen->codeField()->edit(), "slow");
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    EXPECT_FALSE(screen->codeField()->edit()->isEnabled());
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !screen->busy(); }));
    EXPECT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(session->schoolUrl(), "https://slow.example");
}

// The screen is destroyed before the delayed reply arrives, and waiting past the delay shows that
// the late answer chooses nothing.
TEST_F(OnboardingTest, LeavingDuringTheLookupChoosesNothing) {
    server.on("GET", "/app/schools/slow.json",
              Reply{200, R"({"url":"https://slow.example"})", {}, 200ms});
    auto screen = schoolScreen();
    type(screen->codeField()->edit(), "slow");
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    screen.reset();
    QTest::qWait(400);
    EXPECT_FALSE(session->schoolUrl());
}

// Scanned text that is neither an address nor a code is refused. An address asks about trust using
// its lowercased host. Refusing leaves no school, and accepting saves https plus the host only. No
// name is stored because the directory was never asked.
TEST_F(OnboardingTest, AScannedAddressIsChosenOnlyWhenTrusted) {
    auto screen = schoolScreen();
    QString askedHost;
    bool answer = false;
    screen->setAskTrust([&](QWidget *, const QString &host) {
        askedHost = host;
        return answer;
    });
    screen->takeScan("a strange text!");
    EXPECT_EQ(screen->error(), "This is not a school code");

    screen->takeScan("https://School.Example.com/welcome");
    EXPECT_EQ(askedHost, "school.example.com");
    EXPECT_FALSE(session->schoolUrl());
    answer = true;
    screen->takeScan("school.example.com");
    EXPECT_EQ(session->schoolUrl(), "https://school.example.com");
    EXPECT_FALSE(storage->schoolName());
}

// A login of only spaces counts as empty, and Return with an empty password also sends nothing, so
// the screen never becomes busy.
TEST_F(OnboardingTest, NothingIsSentWithoutALoginAndAPassword) {
    auto screen = loginScreen();
    type(screen->loginField()->edit(), "   ");
    type(screen->passwordField()->edit(), "secret");
    QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
    type(screen->loginField()->edit(), "0790000201");
    screen->passwordField()->edit()->clear();
    QTest::keyClick(screen->passwordField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(screen->busy());
}

// Each failure status or error key maps to its own text, shown on both the screen and the password
// field, and none of them opens the code step. The last request shows that the login is trimmed
// while the password is sent exactly as typed, spaces included.
TEST_F(OnboardingTest, EachSignInFailureHasItsText) {
    struct Case {
        Reply reply;
        QString error;
    };
    const std::vector<Case> cases{
        {Reply{422, R"({"errors":{"student_app":["off"]}})"},
         "Your school has not switched the app on for students. Use the website, or ask the office "
         "to turn it on."},
        {Reply{422, R"({"errors":{"login":["wrong"]}})"}, "The phone number or password is wrong"},
        {Reply{429, "{}"}, "Too many tries. Wait a minute and try again."},
        {Reply{404, "{}"},
         "The new app is not switched on at your school yet. Ask the office to turn it on."},
        {Reply{500, "{}"}, "Could not connect. Check the internet and try again."},
    };
    // One screen is reused; each case replaces the login reply and retypes both fields.
    auto screen = loginScreen();
    for (const auto &c : cases) {
        server.on("POST", "/api/v1/auth/login", c.reply);
        type(screen->loginField()->edit(), "  0790000201 ");
        type(screen->passwordField()->edit(), " pass word ");
        QTest::keyClick(screen->passwordField()->edit(), Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return !screen->busy(); }));
        EXPECT_EQ(screen->error(), c.error);
        EXPECT_EQ(screen->passwordField()->error(), c.error);
        EXPECT_FALSE(screen->codeStep());
    }
    const auto body = QJsonDocument::fromJson(
                          QByteArray::fromStdString(server.seen("POST", "/api/v1/auth/login").back().body))
                          .object();
    EXPECT_EQ(body.value("login"), "0790000201");
    EXPECT_EQ(body.value("password"), " pass word ");
}

// A 409 answer moves to the code step with no error and swaps the password field for the code
// field. The code field keeps at most six digits, so "12a34 5678" becomes 123456. The reply is
// still 409, so submitting shows the wrong-code text, stays on the code step and sends the code in
// the login body.
TEST_F(OnboardingTest, TheCodeStepTakesSixDigitsAndTellsAWrongCode) {
    auto screen = loginScreen();
    server.on("POST", "/api/v1/auth/login", Reply{409, "{}"});
    type(screen->loginField()->edit(), "admin@school.example");
    type(screen->passwordField()->edit(), "pw");
    QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return screen->codeStep() && !screen->busy(); }));
    EXPECT_EQ(screen->error(), "");
    EXPECT_TRUE(screen->codeField()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->passwordField()->isVisibleTo(screen.get()));

    type(screen->codeField()->edit(), "12a34 5678");
    EXPECT_EQ(screen->codeField()->edit()->text(), "123456");
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !screen->busy(); }));
    EXPECT_EQ(screen->error(), "The code is wrong");
    EXPECT_EQ(screen->codeField()->error(), "The code is wrong");
    EXPECT_TRUE(screen->codeStep());
    const auto body = QJsonDocument::fromJson(
                          QByteArray::fromStdString(server.seen("POST", "/api/v1/auth/login").back().body))
                          .object();
    EXPECT_EQ(body.value("code"), "123456");
}

// Each tap toggles the echo mode and updates the tooltip and the accessible name together.
TEST_F(OnboardingTest, TheEyeShowsAndHidesThePassword) {
    auto screen = loginScreen();
    EXPECT_EQ(screen->passwordField()->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->eyeButton()->toolTip(), "Show password");
    QTest::mouseClick(screen->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(screen->passwordField()->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen->eyeButton()->toolTip(), "Hide password");
    EXPECT_EQ(screen->eyeButton()->accessibleName(), "Hide password");
}

// A mismatch is caught on the device with no request. A 422 shows the first password error, or the
// top-level message when no field errors come back. A 200 stores the returned token.
TEST_F(OnboardingTest, TheFirstPasswordIsCheckedHereThenByTheServer) {
    withSchool();
    withToken();
    newSession();
    FirstPasswordScreen screen(*session);
    type(screen.passwordField()->edit(), "Olive-Tree-77");
    type(screen.againField()->edit(), "Olive-Tree-78");
    QTest::keyClick(screen.againField()->edit(), Qt::Key_Return);
    EXPECT_EQ(screen.error(), "The two do not match");
    EXPECT_TRUE(server.seen().empty());

    server.on("POST", "/api/v1/auth/first-password",
              Reply{422, R"({"message":"Refused","errors":{"password":["Too common","x"],"password_confirmation":["y"]}})"});
    type(screen.againField()->edit(), "Olive-Tree-77");
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !screen.busy(); }));
    EXPECT_EQ(screen.error(), "Too common");

    server.on("POST", "/api/v1/auth/first-password", Reply{422, R"({"message":"Refused"})"});
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !screen.busy(); }));
    EXPECT_EQ(screen.error(), "Refused");

    server.on("POST", "/api/v1/auth/first-password", Reply{200, R"({"token":"fresh"})"});
    server.on("GET", "/api/v1/me", Reply{200, R"({"user":{"name":"Hiba"}})"});
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !screen.busy(); }));
    EXPECT_EQ(screen.error(), "");
    EXPECT_EQ(session->token(), "fresh");
}

}  // namespace
