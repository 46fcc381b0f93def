// From a fresh installation to the home place, by hand as a person would, against the real
// school server and its demo school.

#include "core/display.h"
#include "core/push.h"
#include "core/school_code.h"
#include "core/session.h"
#include "desktop/pelorin_app.h"
#include "desktop/route.h"
#include "features/auth/first_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/onboarding/school_screen.h"
#include "features/placeholder_screens.h"
#include "l10n/app_localizations.h"
#include "support/real_server.h"
#include "support/scripted_server.h"
#include "support/sync.h"
#include "widgets/pieces.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// One program on one profile; it can be closed and started again on the same profile.
class Program {
public:
    // Each member is built from the ones before it: storage, then the session on it, then the
    // display on the storage, and last the app on session, display and the place factory. The
    // session is loaded before the app exists, so the app's first place comes from what the
    // profile already holds.
    explicit Program(const QString &profile) {
        storage = Storage::open(profile + "/prefs.sqlite", secure());
        session = std::make_unique<Session>(*storage);
        run(session->load());
        display = std::make_unique<pelorin::Display>(*storage);
        app = std::make_unique<PelorinApp>(*session, *display, opened, &makePlace);
        app->resize(1000, 700);
        app->show();
        // Called without run(), so it is not awaited; the restart test checks the place before the
        // network could answer.
        session->refresh();
    }
    // The app goes first, and the short wait lets queued events run while session and storage
    // still exist; the rest then go in reverse declaration order.
    ~Program() {
        app.reset();
        QTest::qWait(50);
    }
    // The secure store outlives a restart, as the desktop's keyring does.
    static MemorySecureStore &secure() {
        // A function-local static, so every Program and every test in the process shares one
        // store; TearDown removes the token so one test's sign-in does not carry into the next.
        static MemorySecureStore store;
        return store;
    }
    template <typename Screen>
    Screen *screen() const {
        // Searches all descendants of the app and returns the first match, or null when that
        // screen is not shown.
        return app->findChild<Screen *>();
    }
    bool at(const QString &place) const {
        // Returns false if the place is not reached within 15 seconds, leaving the caller to
        // report it.
        return QTest::qWaitFor([&] { return app->location() == place; }, 15000);
    }

    PushOpened opened;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    std::unique_ptr<pelorin::Display> display;
    std::unique_ptr<PelorinApp> app;
};

// Typed key by key; text beyond ASCII (Arabic-Indic digits) goes in as a paste would.
void type(QLineEdit *edit, const QString &text) {
    edit->clear();
    bool ascii = true;
    // Any character with a code of 128 or more sends the whole text down the insert path.
    for (const QChar c : text) ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

class OnboardingE2E : public ::testing::Test {
protected:
    // One server for the whole suite, created before the first test and deleted after the last.
    static void SetUpTestSuite() { server = new RealServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // The program speaks Arabic: nothing chose English on this profile.
        setDirectoryBase(server->address());
    }
    void TearDown() override {
        // The token is removed from the shared store, and the directory is pointed back at its
        // default so no later test reaches this server by accident.
        run(Program::secure().remove("token"));
        setDirectoryBase(kDefaultDirectory);
    }

    // Fresh profile → the school code → the login place.
    std::unique_ptr<Program> atLogin() {
        // The profile is a fresh temporary directory for each test, so the program always starts
        // at the school place.
        auto program = std::make_unique<Program>(profile.path());
        EXPECT_TRUE(program->at(places::school));
        auto *school = program->screen<SchoolScreen>();
        type(school->codeField()->edit(), "demo");
        // Return in the code field submits the code, as the continue button would.
        QTest::keyClick(school->codeField()->edit(), Qt::Key_Return);
        EXPECT_TRUE(program->at(places::login));
        return program;
    }
    static void signIn(Program &program, const QString &login, const QString &password) {
        // Signing in replaces the place, and the screen with it.
        QPointer<LoginScreen> screen = program.screen<LoginScreen>();
        // The QPointer turns null if the screen is deleted, so the wait below ends either when the
        // screen is gone or when it is no longer busy.
        type(screen->loginField()->edit(), login);
        type(screen->passwordField()->edit(), password);
        QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen || !screen->busy(); }, 15000));
    }

    static RealServer *server;
    QTemporaryDir profile;
};

// Starts null; SetUpTestSuite fills it in before any test runs.
RealServer *OnboardingE2E::server = nullptr;

TEST_F(OnboardingE2E, FromAFreshInstallationToHomeAndStraightBackHomeAfterARestart) {
    {
        auto program = atLogin();
        // The address the directory gave for the code is stored on the profile.
        EXPECT_EQ(program->storage->schoolUrl(), server->address());
        signIn(*program, server->login("parent of two"), RealServer::password());
        ASSERT_TRUE(program->at(places::home));
        EXPECT_EQ(program->session->children().size(), 2);
    }
    // The next start shows home from the stored record, before the network has answered.
    Program again(profile.path());
    // Checked at once rather than waited for: home must come from the stored record, not from a
    // reply.
    EXPECT_EQ(again.app->location(), places::home);
    EXPECT_EQ(again.session->children().size(), 2);
}

TEST_F(OnboardingE2E, TheSecondFactorWantsTheRightCode) {
    auto program = atLogin();
    const auto admin = server->account("administrator");
    signIn(*program, admin.value("login").toString(), RealServer::password());
    auto *screen = program->screen<LoginScreen>();
    // The administrator has a second factor, so the password alone leads to the code step, with no
    // error shown yet.
    ASSERT_TRUE(screen->codeStep());
    EXPECT_EQ(screen->error(), "");

    const QString secret = admin.value("totp_secret").toString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A code is picked that differs from the codes for the previous, current and next time
    // offsets; for example, if the current code happens to be 000000, 000001 is typed instead.
    QString wrong = "000000";
    for (int offset = -1; offset <= 1; ++offset)
        if (totpCode(secret, now, offset) == wrong) wrong = "000001";
    type(screen->codeField()->edit(), wrong);
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 15000));
    // The screen's own Arabic message for a refused code.
    EXPECT_EQ(screen->error(), "الرمز غير صحيح");

    // The code is computed at the moment of typing, so it falls within the accepted window.
    type(screen->codeField()->edit(), totpCode(secret, QDateTime::currentSecsSinceEpoch()));
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(program->at(places::home));
}

TEST_F(OnboardingE2E, ATemporaryPasswordIsReplacedBeforeHome) {
    auto program = atLogin();
    signIn(*program, server->login("parent, temporary password"), RealServer::password());
    ASSERT_TRUE(program->at(places::firstPassword));
    auto *screen = program->screen<FirstPasswordScreen>();

    type(screen->passwordField()->edit(), "Olive-Tree-Garden-77");
    type(screen->againField()->edit(), "Olive-Tree-Garden-78");
    // The mismatch error is read right after Return without waiting for busy, so the screen itself
    // catches it before any request is sent.
    QTest::keyClick(screen->againField()->edit(), Qt::Key_Return);
    EXPECT_EQ(screen->error(), "الكلمتان غير متطابقتين");

    type(screen->passwordField()->edit(), "short");
    type(screen->againField()->edit(), "short");
    // Matching but short passwords go to the school, and the error that comes back must be neither
    // the mismatch message nor the connection message.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 15000));
    EXPECT_FALSE(screen->error().isEmpty());
    EXPECT_NE(screen->error(), "الكلمتان غير متطابقتين");
    EXPECT_NE(screen->error(), "تعذّر الاتصال. تحقّق من الإنترنت وحاول مجدداً.");
    // A refused password leaves the program on the first-password place.
    EXPECT_EQ(program->app->location(), places::firstPassword);

    type(screen->passwordField()->edit(), "Olive-Tree-Garden-77");
    type(screen->againField()->edit(), "Olive-Tree-Garden-77");
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Matching passwords the school accepts end the step and lead home.
    EXPECT_TRUE(program->at(places::home));
}

TEST_F(OnboardingE2E, ChangeSchoolForgetsTheSchool) {
    auto program = atLogin();
    QTest::mouseClick(program->screen<LoginScreen>()->changeSchoolButton(), Qt::LeftButton);
    EXPECT_TRUE(program->at(places::school));
    // Going back to the school place also clears the stored school address.
    EXPECT_FALSE(program->storage->schoolUrl());
}

TEST_F(OnboardingE2E, AnUnknownCodeAndAnUnreachableDirectoryAreTold) {
    Program program(profile.path());
    ASSERT_TRUE(program.at(places::school));
    auto *school = program.screen<SchoolScreen>();
    // The directory answers, but with no school for this code.
    type(school->codeField()->edit(), "no-such-school");
    QTest::keyClick(school->codeField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !school->busy(); }, 15000));
    EXPECT_EQ(school->error(), "لا توجد مدرسة بهذا الرمز");

    // The directory base is switched to an address nobody listens on, and continue retries the
    // same code, so the connection message must appear and the place must not change.
    setDirectoryBase(closedAddress());
    QTest::mouseClick(school->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !school->busy(); }, 15000));
    EXPECT_EQ(school->error(), "تعذّر الاتصال. تحقّق من الإنترنت وحاول مجدداً.");
    EXPECT_EQ(program.app->location(), places::school);
}

}  // namespace
