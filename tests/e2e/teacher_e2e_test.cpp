// The teacher's day without a connection, against the real school server and its demo school,
// on a real profile on disk: a register and a page of marks saved while the school is away stay
// on the machine across a crash and reach the school once it is back.

#include "core/display.h"
#include "core/outbox.h"
#include "core/push.h"
#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "features/teacher/marks_entry_screen.h"
#include "features/teacher/register_screen.h"
#include "features/teacher/teacher_today.h"
#include "l10n/app_localizations.h"
#include "support/real_server.h"
#include "support/sync.h"
#include "widgets/dialogs.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

// Twenty seconds for every wait in this file.
constexpr int kWait = 20000;

bool waitFor(const std::function<bool()> &done) {
    return QTest::qWaitFor(done, kWait);
}

// Looks only at the window's direct QFrame children and returns the text of the first SnackBar, or
// an empty string when none is showing.
QString snack(QWidget *window) {
    for (auto *frame : window->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
        if (auto *bar = dynamic_cast<SnackBar *>(frame)) return bar->text();
    return {};
}

// One run of the program on one profile. `crash` abandons it the way a killed process would:
// nothing is shut down, nothing more is written.
class Program {
public:
    // Built in order storage, session, outbox, display and app, each from the ones before. The
    // place factory returns a bare widget for every place, so nothing loads on its own; the tests
    // push the screens they need.
    explicit Program(const QString &profile) {
        storage = Storage::open(profile + "/prefs.sqlite", secure());
        session = std::make_unique<Session>(*storage);
        run(session->load());
        // A fresh Outbox on each run; after a restart it still counts the writes queued on the
        // profile, as the test checks.
        outbox = std::make_unique<Outbox>();
        display = std::make_unique<pelorin::Display>(*storage);
        app = std::make_unique<PelorinApp>(
            *session, *display, opened, [](const QString &, PelorinApp &) { return new QWidget; });
        app->resize(1000, 800);
        app->show();
    }
    ~Program() {
        app.reset();
        // Reads still in flight (a retry of a closed page's load) end before the session goes:
        // the Api asks the session for the token when it sends again.
        QTest::qWait(300);
    }
    void crash() {
        // Only the app is destroyed, so its windows close; the other four objects are released and
        // never freed.
        app.reset();
        // Deliberately leaked: no destructor runs, no pending write is waited for.
        (void)storage.release();
        (void)session.release();
        (void)outbox.release();
        (void)display.release();
    }
    static MemorySecureStore &secure() {
        // Shared by every Program in the process, so the token written before a crash is found by
        // the next run; TearDown removes it.
        static MemorySecureStore store;
        return store;
    }
    // The card is placed inside a holder widget with a layout, and the holder is pushed as a
    // screen; the returned card lives as long as that holder.
    TeacherToday *today() {
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        auto *card = new TeacherToday(*session, *outbox, holder);
        layout->addWidget(card);
        app->push(holder);
        return card;
    }
    template <typename Screen>
    Screen *top() const {
        // Null when the top of the stack is a different kind of screen.
        return dynamic_cast<Screen *>(app->stack()->top());
    }

    PushOpened opened;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    std::unique_ptr<Outbox> outbox;
    std::unique_ptr<pelorin::Display> display;
    std::unique_ptr<PelorinApp> app;
};

class TeacherE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new RealServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A test that stops the server may fail before starting it again, so the server is started
        // again before each test when it is down.
        if (!server->running()) server->start();
    }
    void TearDown() override {
        // Started again as well so the token removal and the next test have a school to talk to.
        if (!server->running()) server->start();
        run(Program::secure().remove("token"));
    }

    void signIn(Program &program, const QString &role) {
        // The school is set directly in storage, skipping the directory lookup.
        run(program.storage->setSchool(server->address(), QStringLiteral("Demo")));
        const auto result =
            run(program.session->login(server->login(role), RealServer::password(), std::nullopt));
        ASSERT_EQ(result, LoginResult::ok);
    }
    // What the school holds now, read past every copy on this machine.
    QJsonObject fetch(Program &program, const QString &path) {
        // Goes straight through the session's Api and is waited on, so the reply is what the
        // school holds now.
        return run(program.session->api().get(path));
    }

    static RealServer *server;
    QTemporaryDir profile;
    // Real time, but the read retries' waits end at once, so no read outlives its program.
    FakeClock clock{QDateTime::currentDateTime()};
};

RealServer *TeacherE2E::server = nullptr;

TEST_F(TeacherE2E, ARegisterSavedOfflineSurvivesACrashAndReachesTheSchoolOnce) {
    const QString teacher = QStringLiteral("teacher (maths, homeroom 5 A)");
    qint64 sectionId = 0;
    QString sectionName;
    std::vector<qint64> absent;
    {
        Program program(profile.path());
        signIn(program, teacher);
        auto *today = program.today();
        // Rows appear once the day has been read from the school.
        ASSERT_TRUE(waitFor([&] { return !today->body()->classRows().isEmpty(); }));
        const auto sections = today->body()->data()->value("sections").toArray();
        // Only the first section is used; its id is kept for the checks after the restart.
        sectionId = sections.at(0).toObject().value("id").toInteger();
        sectionName = sections.at(0).toObject().value("name").toString();

        // 1. The register is opened while the school answers, taken, and saved once it is away.
        today->body()->classRows().at(0)->tap();
        auto *screen = program.top<RegisterScreen>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitFor([&] { return screen->state().applied(); }));
        const auto people = screen->state().people();
        ASSERT_GE(people.size(), 3);
        // The first two students not on leave are marked absent; students on leave are skipped.
        for (const auto &value : people) {
            const auto person = value.toObject();
            if (person.value("on_leave") == QJsonValue(true)) continue;
            absent.push_back(person.value("id").toInteger());
            if (absent.size() == 2) break;
        }
        ASSERT_EQ(absent.size(), 2u);
        // Chip 1 is the absent one, as the restored screen later reports selected() as 1 with the
        // status "absent".
        for (const qint64 id : absent) screen->chipsOf(id)->chip(1)->click();
        // The school is stopped after the register has loaded, so only the save meets it away.
        server->stop();
        QPointer<RegisterScreen> alive(screen);
        screen->save();
        // The screen closes itself once the save is queued; the QPointer turns null when it is
        // deleted.
        ASSERT_TRUE(waitFor([&] { return !alive; }));
        EXPECT_EQ(snack(program.app.get()),
                  "لا إنترنت: حُفظ على الهاتف وسيُرسل تلقائياً عند الاتصال.");
        // Exactly one write waits: the register just saved.
        EXPECT_EQ(program.outbox->waiting(), 1);
        EXPECT_TRUE(today->waitingNote()->isVisible());
        EXPECT_EQ(today->waitingNote()->text(), "1 بانتظار الإرسال");

        // 2. Killed right after the save answered.
        program.crash();
    }
    {
        // Started again on the same profile, still without the school.
        Program program(profile.path());
        ASSERT_TRUE(program.session->token());
        // The queued register survived the crash, so it was on disk by the time the save answered.
        EXPECT_EQ(program.outbox->count(program.session.get()), 1);
        auto *today = program.today();
        EXPECT_EQ(today->waitingNote()->text(), "1 بانتظار الإرسال");
        // With the school away the card's read fails, yet class rows still come from the stored
        // copy.
        ASSERT_TRUE(waitFor([&] { return today->body()->failed(); }));
        ASSERT_FALSE(today->body()->classRows().isEmpty());
        today->body()->classRows().at(0)->tap();
        auto *screen = program.top<RegisterScreen>();
        ASSERT_NE(screen, nullptr);
        // Today's copy at once, with the queued statuses over it.
        ASSERT_TRUE(screen->state().applied());
        for (const qint64 id : absent) EXPECT_EQ(screen->state().status(id), "absent");
        EXPECT_EQ(screen->chipsOf(absent[0])->selected(), 1);
        // Closes the register so the next card is pushed onto a clean stack.
        program.app->stack()->requestClose();

        // 3. The school is back: the next today card sends what waits.
        server->start();
        // Building a new card with the school back is what sends the waiting write.
        auto *again = program.today();
        ASSERT_TRUE(waitFor([&] { return program.outbox->waiting() == 0; }));
        // The waiting note hides once nothing is left.
        ASSERT_TRUE(waitFor([&] { return !again->waitingNote()->isVisible(); }));
        const auto held = fetch(program, RegisterScreen::pathFor(sectionId));
        EXPECT_EQ(held.value("taken"), true);
        int absentHeld = 0;
        for (const auto &value : held.value("students").toArray()) {
            const auto student = value.toObject();
            const qint64 id = student.value("id").toInteger();
            // A student typed absent must be held as absent; any other student not on leave must
            // be present.
            const bool typedAbsent = std::find(absent.begin(), absent.end(), id) != absent.end();
            if (student.value("status") == "absent") ++absentHeld;
            if (typedAbsent) {
                EXPECT_EQ(student.value("status"), "absent") << id;
            } else if (student.value("on_leave") != QJsonValue(true)) {
                EXPECT_EQ(student.value("status"), "present") << id;
            }
        }
        // Exactly two absences in total show the register was not applied twice.
        EXPECT_EQ(absentHeld, 2);
        // Sent once: the school's day shows one register with two absent.
        const auto day = fetch(program, "teacher/today");
        for (const auto &value : day.value("sections").toArray())
            if (value.toObject().value("id").toInteger() == sectionId) {
                EXPECT_EQ(value.toObject().value("taken"), true);
                EXPECT_EQ(value.toObject().value("absent").toInteger(), 2);
            }
        // The sent write is no longer queued on the profile.
        EXPECT_FALSE(program.storage->queued(RegisterScreen::pathFor(sectionId)));
    }
}

TEST_F(TeacherE2E, MarksSavedOfflineAreShownForTheirTermOnlyAndSentLater) {
    const QString teacher = QStringLiteral("teacher (maths, homeroom 5 A)");
    QString path;
    qint64 student = 0, component = 0;
    QJsonObject otherTermPage;
    QString otherTermPath;
    {
        Program program(profile.path());
        signIn(program, teacher);
        // Pushed directly; the place factory builds no real screens.
        auto *screen = new MarksEntryScreen(*program.session, *program.outbox);
        program.app->push(screen);
        ASSERT_TRUE(waitFor([&] { return screen->data().has_value() && !screen->loading(); }));
        const auto data = *screen->data();
        const auto students = data.value("students").toArray();
        const auto components = data.value("components").toArray();
        ASSERT_FALSE(students.isEmpty());
        ASSERT_FALSE(components.isEmpty());
        student = students.at(0).toObject().value("id").toInteger();
        component = components.at(0).toObject().value("id").toInteger();
        const double max = components.at(0).toObject().value("max").toDouble();
        // The component's maximum must be at least 2, so the marks used here stay in range.
        ASSERT_GE(max, 2.0);
        path = screen->outboxPath();
        qint64 otherTerm = 0;
        // Takes the id of any term other than the page's own; the last such term wins.
        for (const auto &term : data.value("terms").toArray())
            if (term.toObject().value("id").toInteger() != data.value("term").toInteger())
                otherTerm = term.toObject().value("id").toInteger();
        ASSERT_NE(otherTerm, 0);

        // A page for another term waits too (saved earlier, still queued).
        otherTermPath = marksPath(data.value("section").toInteger(),
                                  data.value("subject").toInteger(), otherTerm);
        otherTermPage = QJsonObject{
            {"section_id", data.value("section")},
            {"subject_id", data.value("subject")},
            {"term_id", otherTerm},
            {"marks", QJsonArray{QJsonObject{
                          {"student_id", student}, {"component_id", component}, {"mark", 1}}}}};
        // Written straight into storage, as if queued by an earlier run.
        run(program.storage->queue(otherTermPath, otherTermPage));

        auto *box = screen->box(student, component);
        box->selectAll();
        box->del();
        box->insert("١٫٥");  // 1.5 in Arabic-Indic digits
        // The school goes away only after the page has loaded, so the save is queued.
        server->stop();
        screen->save();
        ASSERT_TRUE(waitFor([&] { return !screen->saving(); }));
        EXPECT_EQ(snack(program.app.get()),
                  "لا إنترنت: حُفظت العلامات على الهاتف وتُرسل عند الاتصال.");
        // Two waiting: the other term's page and this save.
        EXPECT_EQ(program.outbox->waiting(), 2);
        program.crash();
    }
    {
        Program program(profile.path());
        // The school is back before the screen loads, so the record comes fresh from it.
        server->start();
        auto *screen = new MarksEntryScreen(*program.session, *program.outbox);
        program.app->push(screen);
        ASSERT_TRUE(waitFor([&] { return screen->data().has_value() && !screen->loading(); }));
        // This term's queued mark over the fresh record; the other term's page is not laid here.
        EXPECT_EQ(screen->outboxPath(), path);
        // The mark typed in Arabic-Indic digits is shown in ASCII digits, and it is this term's
        // 1.5, not the other term's 1.
        EXPECT_EQ(screen->box(student, component)->text(), "1.5");
        EXPECT_NE(screen->box(student, component)->text(), "1");
        program.app->stack()->requestClose();

        auto *today = program.today();
        // The new card sends both queued pages.
        ASSERT_TRUE(waitFor([&] { return program.outbox->waiting() == 0; }));
        EXPECT_TRUE(waitFor([&] { return !today->waitingNote()->isVisible(); }));
        const auto held = fetch(program, path);
        for (const auto &value : held.value("students").toArray()) {
            if (value.toObject().value("id").toInteger() == student) {
                // formatMark turns the school's stored value back into the same text.
                EXPECT_EQ(formatMark(value.toObject().value("marks").toObject().value(
                              QString::number(component))),
                          "1.5");
            }
        }
    }
}

TEST_F(TeacherE2E, AWriteTheSchoolRefusesIsDroppedAndTheWalkGoesOn) {
    Program program(profile.path());
    signIn(program, QStringLiteral("teacher (maths, homeroom 5 A)"));
    const auto day = fetch(program, "teacher/today");
    const qint64 sectionId =
        day.value("sections").toArray().at(0).toObject().value("id").toInteger();
    // The marks page the school gives by default supplies the section, subject and term ids used
    // below.
    const auto marks = fetch(program, "teacher/marks");
    const qint64 student =
        marks.value("students").toArray().at(0).toObject().value("id").toInteger();
    const qint64 component =
        marks.value("components").toArray().at(0).toObject().value("id").toInteger();
    const QString marksAt =
        marksPath(marks.value("section").toInteger(), marks.value("subject").toInteger(),
                  marks.value("term").toInteger());

    // In the store's key order the refused register comes first, the good marks after it.
    const QString registerAt = RegisterScreen::pathFor(sectionId);
    const auto before = fetch(program, registerAt);
    // A register whose one record has the status "asleep"; the school refuses it, and the register
    // must stay as it was before.
    run(program.storage->queue(
        registerAt, QJsonObject{{"date", serverDate(QDate::currentDate())},
                                {"records", QJsonArray{QJsonObject{{"student_id", student},
                                                                   {"status", "asleep"}}}}}));
    run(program.storage->queue(
        marksAt, QJsonObject{{"section_id", marks.value("section")},
                             {"subject_id", marks.value("subject")},
                             {"term_id", marks.value("term")},
                             {"marks", QJsonArray{QJsonObject{{"student_id", student},
                                                              {"component_id", component},
                                                              {"mark", 2}}}}}));
    // Both writes are counted for this session before anything is sent.
    EXPECT_EQ(program.outbox->count(program.session.get()), 2);

    auto *today = program.today();
    // The count still reaches zero although the first write was refused: it is dropped, and
    // sending goes on to the marks.
    ASSERT_TRUE(waitFor([&] { return program.outbox->waiting() == 0; }));
    EXPECT_TRUE(waitFor([&] { return !today->waitingNote()->isVisible(); }));
    EXPECT_FALSE(program.storage->queued(registerAt));
    EXPECT_FALSE(program.storage->queued(marksAt));
    // The refused register left nothing behind at the school.
    EXPECT_EQ(fetch(program, registerAt), before);
    for (const auto &value : fetch(program, marksAt).value("students").toArray()) {
        if (value.toObject().value("id").toInteger() == student) {
            // The marks queued after the refused write did reach the school.
            EXPECT_EQ(formatMark(value.toObject().value("marks").toObject().value(
                          QString::number(component))),
                      "2");
        }
    }
}

}  // namespace
