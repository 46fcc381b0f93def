/*
 * Exercises DesktopAlerts, which polls the messages and announcements feeds of a signed-in user
 * and shows a system toast for what is new since the previous pass. The fixture connects a Session
 * and Storage to a scripted server whose feed replies come from a mutex-guarded Feeds object. A
 * RecordingNotifier keeps the toasts, and a Qt message handler captures log lines. Tests run
 * passes with check(), change the feeds between passes, and compare toasts, click targets, log
 * lines and requests. The last test calls newAlerts and AlertMemory directly.
 */
#include "desktop/desktop_alerts.h"

#include "core/push.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "support/scripted_server.h"
#include "support/sync.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <mutex>
#include <stdexcept>

// Readable failures: gtest would print a text as its bytes.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

// A stand-in for the system's notification service: keeps every toast, can refuse, and takes a
// turn of the event loop per toast so that overlapping shows would be seen.
class RecordingNotifier final : public Notifier {
public:
    // initialized collects every call, so the tests can require that setup happens once per run.
    QCoro::Task<> initialize(QString applicationName) override {
        initialized.push_back(applicationName);
        co_return;
    }
    QCoro::Task<> show(Toast toast) override {
        // A refusal throws before the counters move, so a refused toast is never recorded.
        if (refuse) throw std::runtime_error("notification service gone");
        // active counts shows in progress; if maxActive ever exceeds 1, two shows overlapped.
        ++active;
        maxActive = std::max(maxActive, active);
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await nextSignal(&turn, &QTimer::timeout);
        --active;
        // Recording happens only after the yield, so a toast counts once its show has completed.
        toasts.push_back(std::move(toast));
    }
    [[nodiscard]] QStringList titles() const {
        QStringList list;
        for (const auto &toast : toasts) list.push_back(toast.title);
        return list;
    }

    QStringList initialized;
    std::vector<Toast> toasts;
    int active = 0;
    int maxActive = 0;
    bool refuse = false;
};

// A Qt message handler is a plain function with no context, so the fixture's list is reached
// through this pointer; lines logged while it is null are dropped.
QStringList *gLines = nullptr;
void captureLine(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (gLines) gLines->push_back(message);
}

// Builds a /me body whose only grants are the given screens.
std::string record(const QStringList &screens) {
    QJsonObject me{{"user", QJsonObject{{"name", "Huda Saleh"}}},
                   {"screens", QJsonArray::fromStringList(screens)}};
    return QJsonDocument(me).toJson(QJsonDocument::Compact).toStdString();
}

// What the scripted server answers for GET "messages" and "announcements"; the test changes it
// between passes while the server's threads read it.
class Feeds {
public:
    // Both feeds change under one lock, so a server thread never reads one new and one old answer.
    void set(std::string messages, std::string announcements = R"({"announcements":[]})") {
        std::lock_guard lock(_mutex);
        _messages = std::move(messages);
        _announcements = std::move(announcements);
    }
    std::string messages() const {
        std::lock_guard lock(_mutex);
        return _messages;
    }
    std::string announcements() const {
        std::lock_guard lock(_mutex);
        return _announcements;
    }

private:
    // Mutable so that the const getters can lock; they return copies, so the text outlives the
    // lock.
    mutable std::mutex _mutex;
    std::string _messages = R"({"conversations":[]})";
    std::string _announcements = R"({"announcements":[]})";
};

// QString::arg fills every %1, so conversation(3, 1) is named "Person 3" with last text "Text
// 3.1"; mine marks the user's own thread.
std::string conversation(int id, int unread, bool mine = false) {
    return QStringLiteral(
               R"({"id":%1,"unread":%2,"mine":%3,"with":{"name":"Person %1"},"last":"Text %1.%2"})")
        .arg(id)
        .arg(unread)
        .arg(mine ? "true" : "false")
        .toStdString();
}

// Joins the items with commas inside a conversations array; no items give an empty array.
std::string conversations(std::initializer_list<std::string> items) {
    std::string list;
    for (const auto &item : items) list += (list.empty() ? "" : ",") + item;
    return R"({"conversations":[)" + list + "]}";
}

class DesktopAlertsTest : public ::testing::Test {
protected:
    // The handler goes in first, so log lines written during setup are captured too.
    void SetUp() override {
        gLines = &lines;
        previousHandler = qInstallMessageHandler(captureLine);
        Api::setTimeouts({2000ms, 2000ms, 2000ms, 2000ms, 2000ms});
        storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
        run(storage->setSchool(server.address(), "Al Noor School"));
        session = std::make_unique<Session>(*storage);
        run(session->load());
        // The reply is built when the request arrives, so feeds.set between passes changes what
        // the next pass sees.
        server.on("GET", "/api/v1/messages", [this](const Seen &, int) {
            return Reply{200, feeds.messages()};
        });
        server.on("GET", "/api/v1/announcements", [this](const Seen &, int) {
            return Reply{200, feeds.announcements()};
        });
        // Sign-out posts a logout, so it needs a reply.
        server.on("POST", "/api/v1/auth/logout", Reply{200, "{}"});
        // The alerts object is built last, after the session has loaded and the routes are ready.
        alerts = std::make_unique<DesktopAlerts>(*session, opened, &notifier);
    }
    void TearDown() override {
        // The previous handler is restored before the pointer is cleared, so no line can reach a
        // list that is going away.
        qInstallMessageHandler(previousHandler);
        gLines = nullptr;
        Api::setTimeouts({});
    }

    void signInWith(const QStringList &screens) {
        server.on("POST", "/api/v1/auth/login", Reply{200, R"({"token":"tok-1"})"});
        server.on("GET", "/api/v1/me", Reply{200, record(screens)});
        ASSERT_EQ(run(session->login("0501234567", "pw", std::nullopt)), LoginResult::ok);
    }

    // The prefix also matches the "Desktop alerts failed" lines.
    [[nodiscard]] QStringList alertLines() const {
        QStringList found;
        for (const auto &line : lines)
            if (line.startsWith("Desktop alerts")) found.push_back(line);
        return found;
    }

    QTemporaryDir dir;
    ScriptedServer server;
    Feeds feeds;
    FakeClock clock;
    MemorySecureStore secure;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    PushOpened opened;
    // Declared before alerts, so alerts is destroyed first and never outlives the notifier it
    // holds.
    RecordingNotifier notifier;
    std::unique_ptr<DesktopAlerts> alerts;
    QStringList lines;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(DesktopAlertsTest, AConversationAlertsEachTimeItsUnreadCountRisesAndNeverForOwnMessages) {
    signInWith({"desktop-alerts", "messages"});
    struct Step {
        std::string answer;
        QStringList titles;  // toasts of this pass
    };
    // Counts for thread 1: 2 (learned), 3 (+1, toast), 3 (same), 0 (read), 1 (up again, toast).
    // Thread 2 is the user's own and never alerts, even from 1 to 4. In the last step thread 1
    // goes from 1 to 2 and the new thread 3 starts at 1, so both alert, in feed order.
    const std::vector<Step> steps{
        {conversations({conversation(1, 2)}), {}},  // the first pass only learns
        {conversations({conversation(1, 3)}), {"Person 1"}},
        {conversations({conversation(1, 3)}), {}},
        {conversations({conversation(1, 0)}), {}},
        {conversations({conversation(1, 1)}), {"Person 1"}},
        {conversations({conversation(1, 1), conversation(2, 1, true)}), {}},
        {conversations({conversation(1, 1), conversation(2, 4, true)}), {}},
        {conversations({conversation(1, 2), conversation(3, 1)}), {"Person 1", "Person 3"}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        notifier.toasts.clear();
        feeds.set(steps[i].answer);
        run(alerts->check());
        EXPECT_EQ(notifier.titles(), steps[i].titles);
    }
    // The last pass: the bodies and the places of the two toasts.
    ASSERT_EQ(notifier.toasts.size(), 2u);
    EXPECT_EQ(notifier.toasts[0].body, "Text 1.2");
    EXPECT_EQ(notifier.toasts[1].body, "Text 3.1");
    // A message toast's click publishes that thread's path through opened.
    notifier.toasts[1].onClick();
    EXPECT_EQ(opened.value(), (QJsonObject{{"url", "/messages/3"}}));
}

TEST_F(DesktopAlertsTest, AnUnreadAnnouncementAlertsOnceAndAReadOneNever) {
    signInWith({"desktop-alerts", "announcements"});
    const auto news = [](const char *items) {
        return std::string(R"({"announcements":[)") + items + "]}";
    };
    const char *first = R"({"id":1,"title":"Old","body":"b1"})";
    const char *read = R"({"id":2,"title":"Read","body":"b2","read":true})";
    const char *fresh = R"({"id":3,"title":"Trip","body":"Bring a hat","read":false})";
    struct Step {
        std::string answer;
        QStringList titles;
    };
    // Id 1 is learned on the first pass. On the second, id 2 is marked read and stays quiet, while
    // unread id 3 alerts. Repeating the list, or leaving only id 3, gives nothing new.
    const std::vector<Step> steps{
        {news(first), {}},
        {news((std::string(first) + "," + read + "," + fresh).c_str()), {"Trip"}},
        {news((std::string(first) + "," + read + "," + fresh).c_str()), {}},
        {news(fresh), {}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        notifier.toasts.clear();
        feeds.set(R"({"conversations":[]})", steps[i].answer);
        run(alerts->check());
        EXPECT_EQ(notifier.titles(), steps[i].titles);
        if (i == 1) {
            ASSERT_EQ(notifier.toasts.size(), 1u);
            EXPECT_EQ(notifier.toasts[0].body, "Bring a hat");
            notifier.toasts[0].onClick();
            EXPECT_EQ(opened.value(), (QJsonObject{{"url", "/announcements"}}));
        }
    }
    // Without the messages screen, no messages request is made at all.
    EXPECT_TRUE(server.seen("GET", "/api/v1/messages").empty());
}

// Each log line counts threads and news, writing null for a feed whose screen is not granted, and
// then the number of new items. The first pass after sign-in only learns, so it reports 0 new.
TEST_F(DesktopAlertsTest, TheLogLineCountsWhatWasAskedForAndWritesNullForTheRest) {
    feeds.set(conversations({conversation(1, 1), conversation(2, 0)}),
              R"({"announcements":[{"id":9,"title":"T"}]})");
    struct Case {
        QStringList screens;
        QString line;
    };
    for (const Case &c : {
             Case{{"desktop-alerts", "messages", "announcements"},
                  "Desktop alerts: 2 threads, 1 news, 0 new"},
             Case{{"desktop-alerts", "messages"}, "Desktop alerts: 2 threads, null news, 0 new"},
             Case{{"desktop-alerts", "announcements"},
                  "Desktop alerts: null threads, 1 news, 0 new"},
             Case{{"desktop-alerts"}, "Desktop alerts: null threads, null news, 0 new"},
         }) {
        SCOPED_TRACE(c.line.toStdString());
        run(session->signOut());
        // Sign-out clears the token, so this pass clears the memory, and the next pass is a first
        // pass.
        run(alerts->check());  // signed out: forgets, so the next pass is a first pass again
        server.clearSeen();
        lines.clear();
        signInWith(c.screens);
        run(alerts->check());
        EXPECT_EQ(alertLines(), QStringList{c.line});
        EXPECT_EQ(server.seen("GET", "/api/v1/messages").size(),
                  c.screens.contains("messages") ? 1u : 0u);
        EXPECT_EQ(server.seen("GET", "/api/v1/announcements").size(),
                  c.screens.contains("announcements") ? 1u : 0u);
    }
}

// The first pass learns thread 1 at 1 unread; raising it to 2 makes every later pass see something
// new.
TEST_F(DesktopAlertsTest, AFailedPassLogsItsFailureAndShowsNothing) {
    signInWith({"desktop-alerts", "messages"});
    feeds.set(conversations({conversation(1, 1)}));
    run(alerts->check());
    feeds.set(conversations({conversation(1, 2)}));

    // The connection is lost: the school's address no longer answers.
    const QString school = server.address();
    run(session->chooseSchool(closedAddress(), std::nullopt));
    lines.clear();
    run(alerts->check());
    EXPECT_EQ(alertLines(), QStringList{"Desktop alerts: Failure.offline"});
    EXPECT_TRUE(notifier.toasts.empty());
    // A failed pass still ends its checking state.
    EXPECT_FALSE(alerts->checking());
    run(session->chooseSchool(school, std::nullopt));

    // The server fails.
    server.on("GET", "/api/v1/messages", Reply{500, R"({"message":"boom"})"});
    lines.clear();
    run(alerts->check());
    EXPECT_EQ(alertLines(), QStringList{"Desktop alerts: Failure.server"});
    EXPECT_TRUE(notifier.toasts.empty());

    // The notification service fails: any other error has its own line.
    server.on("GET", "/api/v1/messages", [this](const Seen &, int) {
        return Reply{200, feeds.messages()};
    });
    notifier.refuse = true;
    lines.clear();
    run(alerts->check());
    // With the notifier refusing, the pass logs its count line with 1 new, then the error. The
    // memory had already taken the 2, so the final pass reports 0 new.
    EXPECT_EQ(alertLines(), (QStringList{"Desktop alerts: 1 threads, null news, 1 new",
                                         "Desktop alerts failed: notification service gone"}));
    EXPECT_FALSE(alerts->checking());
    // The failed passes kept the memory: nothing is new now.
    notifier.refuse = false;
    lines.clear();
    run(alerts->check());
    EXPECT_EQ(alertLines(), QStringList{"Desktop alerts: 1 threads, null news, 0 new"});
}

// All three threads rise from 0 to 1, so the overlapping run must show three message toasts and
// one test toast, one at a time, after a single messages request.
TEST_F(DesktopAlertsTest, PassesNeverOverlapAndToastsComeOneAfterTheOther) {
    signInWith({"desktop-alerts", "messages"});
    feeds.set(conversations({conversation(1, 0), conversation(2, 0), conversation(3, 0)}));
    run(alerts->check());
    server.clearSeen();
    feeds.set(conversations({conversation(1, 1), conversation(2, 1), conversation(3, 1)}));

    // The task is held without running, yet the pass has already begun, so checking() is true.
    auto first = alerts->check();
    EXPECT_TRUE(alerts->checking());
    run(alerts->check());  // returns at once: a pass is running
    // The test toast starts while the pass is still running, and its show must still wait for the
    // pass's shows to finish.
    auto test = alerts->test();
    run(std::move(first));
    run(std::move(test));
    EXPECT_FALSE(alerts->checking());
    EXPECT_EQ(server.seen("GET", "/api/v1/messages").size(), 1u);
    EXPECT_EQ(notifier.toasts.size(), 4u);
    EXPECT_EQ(notifier.maxActive, 1);
    EXPECT_EQ(notifier.initialized, QStringList{"Pelorin.App"});
}

// The test toast's title and body are fixed texts. Its click has no target, so opened neither
// changes nor notifies.
TEST_F(DesktopAlertsTest, TheTestAlertSpeaksArabicAndItsClickOpensNothing) {
    run(alerts->test());
    ASSERT_EQ(notifier.toasts.size(), 1u);
    EXPECT_EQ(notifier.toasts[0].title, "بيلورين");
    EXPECT_EQ(notifier.toasts[0].body, "الإشعارات تعمل على هذا الحاسوب.");
    EXPECT_EQ(notifier.initialized, QStringList{"Pelorin.App"});
    QSignalSpy changed(&opened, &PushOpened::changed);
    notifier.toasts[0].onClick();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(opened.value());
    run(alerts->test());
    EXPECT_EQ(notifier.initialized.size(), 1);  // set up once per run
    // The text form shows the title and the target but not the body.
    EXPECT_EQ(DesktopAlert({"T", "B", QJsonObject{{"url", "/announcements"}}}).toString(),
              R"(DesktopAlert(T, {"url":"/announcements"}))");
}

// The loop runs twice: once after sign-out, once after a refresh that drops the desktop-alerts
// screen. Either way, the next pass must clear the memory without requesting the feed. unread is
// keyed by the id as text.
TEST_F(DesktopAlertsTest, SigningOutOrLosingTheGrantForgetsWhatWasSeen) {
    feeds.set(conversations({conversation(1, 4)}));
    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut);
        signInWith({"desktop-alerts", "messages"});
        run(alerts->check());
        ASSERT_TRUE(alerts->memory().primed);
        ASSERT_EQ(alerts->memory().unread.at("1"), 4);
        if (signOut) {
            run(session->signOut());
        } else {
            server.on("GET", "/api/v1/me", Reply{200, record({"messages"})});
            run(session->refresh());
        }
        server.clearSeen();
        run(alerts->check());
        EXPECT_FALSE(alerts->memory().primed);
        EXPECT_TRUE(alerts->memory().unread.empty());
        EXPECT_TRUE(server.seen("GET", "/api/v1/messages").empty());
        run(session->signOut());
    }
    // Back again with more unread: the first pass learns quietly.
    feeds.set(conversations({conversation(1, 9)}));
    signInWith({"desktop-alerts", "messages"});
    run(alerts->check());
    EXPECT_TRUE(notifier.toasts.empty());
}

TEST_F(DesktopAlertsTest, StartChecksAtOnceThenPollsWithOneTimer) {
    // The default period is a minute; the rest of the test speeds it up.
    EXPECT_EQ(alerts->period(), 60s);
    signInWith({"desktop-alerts", "messages"});
    server.clearSeen();
    QSignalSpy passes(alerts.get(), &DesktopAlerts::passEnded);
    alerts->start();
    EXPECT_TRUE(alerts->checking());  // the first pass began without waiting for the timer
    ASSERT_TRUE(passes.wait(5000));
    // A second start must not add another timer.
    alerts->start();
    EXPECT_EQ(alerts->findChildren<QTimer *>().size(), 1);
    alerts->setPeriod(10ms);
    while (passes.count() < 5) ASSERT_TRUE(passes.wait(5000));
    // The timer went on ticking; every tick that found a pass running was skipped.
    EXPECT_GE(server.seen("GET", "/api/v1/messages").size(), 5u);
    // Setting a long period stops new passes; waiting for the running pass to end keeps it from
    // being cut off by teardown.
    alerts->setPeriod(1h);
    while (alerts->checking()) ASSERT_TRUE(passes.wait(5000));
}

// The first call primes the memory, with no announcements feed. A thread without unread is stored
// as 0, so its later 2 alerts. News id 8 has no read member and alerts too. Missing names and text
// come out empty. Thread alerts come before news. forget clears everything the memory holds.
TEST(NewAlerts, MissingMembersReadAsEmptyOrZero) {
    AlertMemory memory;
    const QJsonArray before{QJsonObject{{"id", 4}}};
    EXPECT_TRUE(newAlerts(memory, std::nullopt, before).empty());
    EXPECT_EQ(memory.unread.at("4"), 0);
    const QJsonArray conversationsNow{QJsonObject{{"id", 4}, {"unread", 2}}};
    const QJsonArray news{QJsonObject{{"id", 8}}};
    const auto alerts = newAlerts(memory, news, conversationsNow);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], (DesktopAlert{"", "", QJsonObject{{"url", "/messages/4"}}}));
    EXPECT_EQ(alerts[1], (DesktopAlert{"", "", QJsonObject{{"url", "/announcements"}}}));
    memory.forget();
    EXPECT_FALSE(memory.primed);
    EXPECT_TRUE(memory.unread.empty());
    EXPECT_TRUE(memory.seenNews.empty());
}

}  // namespace
