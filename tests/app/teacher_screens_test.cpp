// The teacher's today card, the registers and marks entry, built offscreen on a real store and
// session against a scripted server.

#include "core/outbox.h"
#include "desktop/desktop.h"
#include "features/teacher/marks_entry_screen.h"
#include "features/teacher/register_screen.h"
#include "features/teacher/teacher_today.h"
#include "l10n/app_localizations.h"
#include "shell_fixture.h"
#include "widgets/dialogs.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

// Parses the text into a JSON object. Malformed text or a top-level array gives an empty object.
// Comparing through this ignores key order and spacing, so request bodies can be checked against
// readable literals.
QJsonObject json(const std::string &text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Covers each lesson case once. Section 11 is a class the teacher has. The second lesson has no
// section and no start time. Section 99 is not in `sections`. The classes are taken with two
// absent, not taken with a null count, and taken with zero absent. The first test shows that only
// the first lesson is tappable and carries a register dot.
const char *kToday = R"({"date": "2026-12-15", "day_off": null,
  "lessons": [
    {"section_id": 11, "starts_at": "08:00", "period": 1, "subject": "Maths", "section": "5 A"},
    {"section_id": null, "starts_at": null, "period": 3, "subject": "Duty", "section": ""},
    {"section_id": 99, "starts_at": "10:00", "period": 4, "subject": "Maths", "section": "9 C"}],
  "sections": [
    {"id": 11, "name": "5 A", "taken": true, "absent": 2},
    {"id": 12, "name": "6 B", "taken": false, "absent": null},
    {"id": 13, "name": "6 C", "taken": true, "absent": 0}]})";

// Student 2 is on leave and already excused with a note. Students 1 and 3 have no status; one has
// a null note and the other an empty one. The online save test shows that a null status goes out
// as present, a null note is left out and an empty note is sent.
const char *kRegister = R"({"date": "2026-12-15", "taken": false, "students": [
    {"id": 1, "name": "Adam", "status": null, "on_leave": false, "note": null},
    {"id": 2, "name": "Huda", "status": "excused", "on_leave": true, "note": "ill"},
    {"id": 3, "name": "Omar", "status": null, "on_leave": false, "note": ""}]})";

// Marks are keyed by component id as strings. One is a number and one is a string, and both must
// be read as numbers: 18 + 41.5 = 59.5 is the first student's total. fullMark 70 is the sum of the
// two component maxima, 20 + 50. The second student has no marks, so the boxes and the total start
// empty.
const char *kMarks = R"({
  "sections": [{"id": 11, "name": "5 A"}, {"id": 12, "name": "6 B"}],
  "subjects": [{"id": 7, "name": "Maths"}],
  "terms": [{"id": 1, "name": "First term"}, {"id": 2, "name": "Second term"}],
  "section": 11, "subject": 7, "term": 1,
  "components": [{"id": 100, "name": "Quiz", "max": 20}, {"id": 101, "name": "Exam", "max": 50}],
  "students": [
    {"id": 1, "name": "Adam", "marks": {"100": 18, "101": "41.5"}},
    {"id": 2, "name": "Huda", "marks": {}}],
  "fullMark": 70, "passMark": 35})";

// The passing message shown in the window, if any.
QString snack(QWidget *window) {
    // Only direct children of the window are searched, so a bar nested deeper is not found. With
    // no bar the result is an empty string, which fails any comparison with a real message.
    for (auto *frame : window->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
        if (auto *bar = dynamic_cast<SnackBar *>(frame)) return bar->text();
    return {};
}

// Answers the next leave question with "Leave without saving" or "Cancel".
void answerLeave(bool leave) {
    // Arm this before the call that asks. The timer polls every 20 ms, and ticks with no modal
    // widget, or with one that lacks the wanted button, do nothing. It stops and deletes itself
    // before clicking, so one arming answers exactly one question.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, leave] {
        auto *dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        const QString wanted = leave ? "Leave without saving" : "Cancel";
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == wanted) {
                timer->stop();
                timer->deleteLater();
                button->click();
                return;
            }
    });
    timer->start(20);
}

// Select-all, delete, then insert replaces the whole box, as a user clearing and retyping would.
// Observers of the box therefore see it empty for a moment before the new text.
void type(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    edit->del();
    edit->insert(text);
}

// Builds a signed-in teacher whose allowed screens are the attendance and marks screens. The page
// factory returns a blank widget for any name, so only pages the tests push themselves have
// content.
class TeacherScreensTest : public ShellTest {
protected:
    // The order matters here. The locale is stored before the Session is built and loaded, and the
    // session and display exist before the app that takes references to them.
    void SetUp() override {
        ShellTest::SetUp();
        setActiveLanguage(QStringLiteral("en"));
        withSchool();
        withToken();
        withMe(R"({"id": 5, "name": "Sarah", "features": {"core.english": true},
                   "screens": ["teacher-attendance", "teacher-marks"]})");
        run(storage->setLocale(QStringLiteral("en")));
        session = std::make_unique<Session>(*storage);
        run(session->load());
        display = std::make_unique<pelorin::Display>(*storage);
        app = std::make_unique<PelorinApp>(
            *session, *display, opened, [](const QString &, PelorinApp &) { return new QWidget; });
        app->resize(1000, 800);
        app->show();
    }
    // The app, and every page on its stack, is destroyed while the session, display and storage it
    // refers to still exist. Only then is the language set back.
    void TearDown() override {
        app.reset();
        setActiveLanguage(QStringLiteral("ar"));
        ShellTest::TearDown();
    }

    // Pushes `page` over home, as the home page does.
    template <typename Page>
    Page *push(Page *page) {
        app->push(page);
        return page;
    }
    // Wraps the card in a plain holder with a layout and pushes the holder. The card is owned by
    // the holder and so by the app's stack, and the returned pointer lives until that page is
    // popped.
    TeacherToday *todayCard() {
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        auto *today = new TeacherToday(*session, outbox, holder);
        layout->addWidget(today);
        push(holder);
        return today;
    }
    // Registers the canned day for every today-card load in the test, including the reloads after
    // an outbox change.
    void serveToday() { server.on("GET", "/api/v1/teacher/today", Reply{200, kToday}); }
    void serveRegister() {
        server.on("GET", "/api/v1/teacher/attendance/11", Reply{200, kRegister});
    }
    // Both conditions are needed. The state may be applied before the save button is laid out and
    // shown. Callers ASSERT on the result.
    bool loaded(AttendanceRegister *screen) {
        return waitFor(
            [&] { return screen->state().applied() && screen->saveButton()->isVisible(); });
    }

    // One outbox is shared by every card and screen in a test. `count(session)` refreshes its
    // waiting number, which the cards observe.
    Outbox outbox;
};

TEST_F(TeacherScreensTest, TodayCardShowsLessonsAndClassesWithTheirMarks) {
    serveToday();
    auto *today = todayCard();
    // The card loads asynchronously, so the test waits until all three class rows exist before
    // reading anything.
    ASSERT_TRUE(waitFor([&] { return today->body()->classRows().size() == 3; }));
    auto *body = today->body();
    EXPECT_FALSE(today->waitingNote()->isVisible());

    const auto lessons = body->lessonRows();
    ASSERT_EQ(lessons.size(), 3);
    EXPECT_EQ(lessons[0]->leadingText(), "08:00");
    // A lesson with no start time shows its period number instead. Period 3 gives "Lesson 3".
    EXPECT_EQ(lessons[1]->leadingText(), "Lesson 3");
    EXPECT_EQ(lessons[0]->title(), "Maths");
    EXPECT_EQ(lessons[0]->subtitle(), "5 A");
    // Only a lesson of one of the teacher's classes has a mark and opens anything.
    EXPECT_TRUE(lessons[0]->tappable());
    ASSERT_NE(lessons[0]->dot(), nullptr);
    EXPECT_TRUE(lessons[0]->dot()->taken());
    EXPECT_EQ(lessons[0]->dot()->accessibleName(), "Register taken");
    EXPECT_FALSE(lessons[1]->tappable());
    EXPECT_EQ(lessons[1]->dot(), nullptr);
    // The third lesson has a section id, but 99 is not among the teacher's sections, so like the
    // duty lesson it has no dot and cannot be tapped.
    EXPECT_FALSE(lessons[2]->tappable());
    EXPECT_EQ(lessons[2]->dot(), nullptr);

    const auto classes = body->classRows();
    // The absent count is appended only when it is above zero. Section 11 has 2 and gets the
    // suffix; section 13 has 0 and shows only "Register taken".
    EXPECT_EQ(classes[0]->subtitle(), "Register taken · 2 absent");
    EXPECT_EQ(classes[1]->subtitle(), "Register not taken yet");
    EXPECT_EQ(classes[2]->subtitle(), "Register taken");
    EXPECT_EQ(classes[0]->subtitleColour(), QColor(0x17, 0x78, 0x4B));
    EXPECT_EQ(classes[1]->subtitleColour(), QColor(0x9A, 0x54, 0x10));
    EXPECT_TRUE(body->texts().contains("Your lessons today"));
    EXPECT_TRUE(body->texts().contains("My classes"));
}

TEST_F(TeacherScreensTest, TodayCardOnADayOffAndWithNothingToShow) {
    server.on("GET", "/api/v1/teacher/today",
              Reply{200, R"({"day_off": "National Day", "lessons": [], "sections": []})"});
    auto *today = todayCard();
    ASSERT_TRUE(waitFor([&] { return today->body()->data().has_value(); }));
    const auto texts = today->body()->texts();
    const auto dayOff = texts.indexOf("National Day");
    const auto title = texts.indexOf("Your lessons today");
    const auto none = texts.indexOf("No lessons for you today in the timetable.");
    ASSERT_GE(dayOff, 0);
    // Checks the order of the texts: the day-off name comes first, then the heading, then the
    // empty-lessons note.
    EXPECT_LT(dayOff, title);
    EXPECT_LT(title, none);

    // No copy and no connection: the failure note with its retry.
    run(storage->remove("cache.teacher/today"));
    server.on("GET", "/api/v1/teacher/today", Reply{500, "{}"});
    // Raised before the fresh card is built, so the fresh card starts its own load against the
    // failing route.
    TeacherToday::reload().raise();
    auto *fresh = todayCard();
    ASSERT_TRUE(waitFor([&] { return fresh->body()->failed(); }));
    EXPECT_FALSE(fresh->body()->data().has_value());
    // Exactly one empty note appears, and it carries the failure text. The card renders no other
    // notes in this state.
    EXPECT_EQ(fresh->body()->findChildren<EmptyNote *>().size(), 1);
    EXPECT_EQ(fresh->body()->findChildren<EmptyNote *>().front()->text(),
              "Could not load. Check the internet.");
}

TEST_F(TeacherScreensTest, TodayCardKeepsAnOlderCopyUnderTheOfflineBanner) {
    // The copy is written while the clock reads the previous day, then the clock moves forward.
    // The copy is therefore older than a day when the card opens.
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 5)));
    run(storage->writeCache("teacher/today", json(kToday)));
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(7, 30)));
    server.on("GET", "/api/v1/teacher/today", Reply{500, "{}"});
    auto *today = todayCard();
    // The copy shows at once, whatever its age.
    EXPECT_EQ(today->body()->classRows().size(), 3);
    ASSERT_TRUE(waitFor([&] { return today->body()->failed(); }));
    // Still three rows after the failure: the copy is kept, and the offline banner is added above
    // it.
    EXPECT_EQ(today->body()->classRows().size(), 3);
    EXPECT_EQ(today->body()->findChildren<OfflineBanner *>().size(), 1);
}

TEST_F(TeacherScreensTest, TheOutboxCountDroppingRebuildsTheBodyAndRisingDoesNot) {
    serveToday();
    server.on("PUT", "/api/v1/teacher/attendance/11", Reply{200, "{}"});
    auto *today = todayCard();
    // The PUT route is served, so any send started when the card appears can finish. Waiting until
    // nothing is flushing means the items queued below are only counted.
    ASSERT_TRUE(waitFor([&] { return !outbox.flushing(); }));
    ASSERT_TRUE(waitFor([&] { return today->body()->data().has_value(); }));
    const int version = today->version();

    run(storage->queue("teacher/attendance/11", json(R"({"date": "2026-12-15", "records": []})")));
    run(storage->queue("teacher/attendance/12", json(R"({"date": "2026-12-15", "records": []})")));
    outbox.count(session.get());
    // Two items appeared and the count rose from zero. The note shows the count, but the body is
    // not rebuilt, so the version stays the same.
    EXPECT_EQ(today->version(), version);
    EXPECT_TRUE(today->waitingNote()->isVisible());
    EXPECT_EQ(today->waitingNote()->text(), "2 waiting to be sent");

    // Seen requests are cleared first, so a GET found afterwards proves that the rebuilt body
    // loaded again.
    server.clearSeen();
    run(storage->unqueue("teacher/attendance/12"));
    outbox.count(session.get());
    // A drop from 2 to 1 rebuilds the body once, which raises the version by exactly one.
    EXPECT_EQ(today->version(), version + 1);
    EXPECT_EQ(today->waitingNote()->text(), "1 waiting to be sent");
    // The new body loads again.
    EXPECT_TRUE(waitFor([&] { return !server.seen("GET", "/api/v1/teacher/today").empty(); }));

    // The card renders its note again when the language changes.
    setActiveLanguage(QStringLiteral("ar"));
    // The language change is sent straight to the card, so the test does not depend on event
    // delivery order.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(today, &change);
    EXPECT_EQ(today->waitingNote()->text(), "1 بانتظار الإرسال");
}

TEST_F(TeacherScreensTest, SavingARegisterOnlineSendsItClosesAndTheCardLoadsAgain) {
    serveToday();
    serveRegister();
    server.on("PUT", "/api/v1/teacher/attendance/11", Reply{200, kRegister});
    auto *today = todayCard();
    ASSERT_TRUE(waitFor([&] { return today->body()->classRows().size() == 3; }));
    const int version = today->version();
    today->body()->classRows()[0]->tap();
    // Tapping the first class row pushes that class's register synchronously, titled with the
    // section name.
    auto *screen = dynamic_cast<RegisterScreen *>(app->stack()->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->titleText(), "5 A");
    ASSERT_TRUE(loaded(screen));
    // Student 1 (null status) and student 3 (null status) count as present. The excused student on
    // leave is in none of the three counts, so the line reads 2 present.
    EXPECT_EQ(screen->countsText(), "2 present · 0 absent · 0 late");

    screen->chipsOf(3)->chip(1)->click();  // Omar absent
    EXPECT_TRUE(screen->dirty());
    EXPECT_EQ(screen->countsText(), "1 present · 1 absent · 0 late");
    QPointer<RegisterScreen> alive(screen);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // A successful online save pops the screen. The QPointer turns null once the screen is
    // deleted.
    ASSERT_TRUE(waitFor([&] { return !alive; }));
    EXPECT_EQ(snack(app.get()), "Register saved.");

    const auto puts = server.seen("PUT", "/api/v1/teacher/attendance/11");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(json(puts[0].body), json(R"({"date": "2026-12-15", "records": [
        {"student_id": 1, "status": "present"},
        {"student_id": 2, "status": "excused", "note": "ill"},
        {"student_id": 3, "status": "absent", "note": ""}]})"));
    // The saved register makes the card rebuild, and nothing is left queued.
    EXPECT_GT(today->version(), version);
    EXPECT_EQ(outbox.waiting(), 0);
}

TEST_F(TeacherScreensTest, SavingARegisterOfflineKeepsItClosesAndTheCardCountsIt) {
    serveToday();
    serveRegister();
    // No answer within the time limit: the connection is missing.
    server.on("PUT", "/api/v1/teacher/attendance/11", Reply{200, "{}", {}, 2500ms});
    auto *today = todayCard();
    ASSERT_TRUE(waitFor([&] { return today->body()->classRows().size() == 3; }));
    today->body()->classRows()[0]->tap();
    auto *screen = dynamic_cast<RegisterScreen *>(app->stack()->top());
    ASSERT_TRUE(loaded(screen));
    screen->chipsOf(1)->chip(2)->click();  // Adam late
    QPointer<RegisterScreen> alive(screen);
    screen->save();
    // The saving state and the disabled button are set synchronously by `save()`, before any
    // answer arrives.
    EXPECT_TRUE(screen->saving());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !alive; }));
    EXPECT_EQ(snack(app.get()),
              "No internet: kept on the phone, and sent by itself once connected.");
    // The timed-out PUT is queued rather than lost. The card sees the count rise and shows its
    // waiting note.
    EXPECT_EQ(outbox.waiting(), 1);
    EXPECT_TRUE(today->waitingNote()->isVisible());
    EXPECT_EQ(today->waitingNote()->text(), "1 waiting to be sent");
    const auto queued = storage->queued("teacher/attendance/11");
    ASSERT_TRUE(queued);
    // The queued copy keeps the edited status: the first record, for student 1, reads late.
    EXPECT_EQ(queued->value("records").toArray().at(0).toObject().value("status"), "late");

    // Opening the register again today shows the queued statuses over the server's.
    today->body()->classRows()[0]->tap();
    auto *again = dynamic_cast<RegisterScreen *>(app->stack()->top());
    ASSERT_TRUE(loaded(again));
    // Status chip index 2 stands for late, matching the queued record rather than the server's
    // null.
    EXPECT_EQ(again->state().status(1), "late");
    EXPECT_EQ(again->chipsOf(1)->selected(), 2);
}

TEST_F(TeacherScreensTest, ARefusedRegisterStaysOpenWithTheServersText) {
    serveRegister();
    server.on(
        "PUT", "/api/v1/teacher/attendance/11",
        Reply{
            422,
            R"({"message": "x", "errors": {"records.0.status": ["Choose present, absent, late or excused."]}})"});
    auto *screen = push(new RegisterScreen(*session, outbox, 11, "5 A"));
    ASSERT_TRUE(loaded(screen));
    screen->allPresentButton()->click();
    screen->save();
    // The screen stays open on a refusal, so the test waits for the saving state to end instead of
    // for the screen to close.
    ASSERT_TRUE(waitFor([&] { return !screen->saving(); }));
    // The snack bar shows the first message of the first field error, not the envelope's "x"
    // message.
    EXPECT_EQ(snack(app.get()), "Choose present, absent, late or excused.");
    EXPECT_EQ(app->stack()->top(), screen);
    EXPECT_TRUE(screen->dirty());
    // A refusal is not queued. Only a missing connection sends the register to the outbox.
    EXPECT_EQ(outbox.waiting(), 0);
    // All present spared Huda, who is on leave.
    EXPECT_EQ(screen->state().status(2), "excused");
}

TEST_F(TeacherScreensTest, OnlyTodaysCopyAndTodaysQueuedRegisterAreShown) {
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(13, 0)));
    // The copy is written while the clock reads the previous day, and the queued register below
    // also carries the previous day's date.
    run(storage->writeCache("teacher/attendance/11", json(kRegister)));
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(7, 30)));
    run(storage->queue("teacher/attendance/11", json(R"({"date": "2026-12-14", "records": [
        {"student_id": 1, "status": "absent"}]})")));
    // The answer is held back 300 ms, so the check just after the push sees the state before any
    // load ends.
    server.on("GET", "/api/v1/teacher/attendance/11", Reply{200, kRegister, {}, 300ms});
    auto *screen = push(new RegisterScreen(*session, outbox, 11, "5 A"));
    // Yesterday's copy is not today's register: the skeleton until the load ends.
    EXPECT_FALSE(screen->state().applied());
    ASSERT_TRUE(loaded(screen));
    // Yesterday's queued register is not laid over today's.
    EXPECT_EQ(screen->state().status(1), "present");
}

TEST_F(TeacherScreensTest, TheStaffRegisterSendsWhatWaitsBeforeEachLoad) {
    run(storage->queue("teacher/attendance/11", json(R"({"date": "2026-12-15", "records": []})")));
    // One class register waits in the outbox before the staff screen opens.
    outbox.count(session.get());
    server.on("PUT", "/api/v1/teacher/attendance/11", Reply{200, "{}"});
    server.on("GET", "/api/v1/staff-attendance", Reply{200, R"({"taken": true, "staff": [
        {"id": 7, "name": "Khaled", "job": "Office", "status": "absent", "on_leave": false, "note": ""},
        {"id": 8, "name": "Mona", "job": "", "status": null, "on_leave": true, "note": null}]})"});
    server.on("PUT", "/api/v1/staff-attendance", Reply{200, "{}"});
    auto *screen = push(new StaffRegisterScreen(*session, outbox));
    EXPECT_EQ(screen->titleText(), "Staff attendance");
    ASSERT_TRUE(loaded(screen));
    EXPECT_TRUE(waitFor([&] { return outbox.waiting() == 0; }));
    // Loading the staff register first sent the waiting class register, exactly once.
    EXPECT_EQ(server.seen("PUT", "/api/v1/teacher/attendance/11").size(), 1u);
    // Staff 8 has a null status and counts as present, even though they are on leave.
    EXPECT_EQ(screen->countsText(), "1 present · 1 absent · 0 late");
    EXPECT_EQ(screen->chipsOf(8)->chip(3)->text(), "On leave");

    server.clearSeen();
    // A manual reload fetches the list again. Clearing the seen requests first makes the wait
    // below prove a new GET.
    screen->reload();
    EXPECT_TRUE(waitFor([&] { return !server.seen("GET", "/api/v1/staff-attendance").empty(); }));

    QPointer<StaffRegisterScreen> alive(screen);
    screen->save();
    ASSERT_TRUE(waitFor([&] { return !alive; }));
    EXPECT_EQ(snack(app.get()), "Register saved.");
    const auto puts = server.seen("PUT", "/api/v1/staff-attendance");
    ASSERT_EQ(puts.size(), 1u);
    // An empty note is not echoed by the staff register.
    EXPECT_EQ(json(puts[0].body).value("records").toArray(),
              QJsonDocument::fromJson(R"([{"staff_id": 7, "status": "absent"},
                                          {"staff_id": 8, "status": "present"}])")
                  .array());
}

// ---- marks

class MarksEntryTest : public TeacherScreensTest {
protected:
    // The scripted server routes by path alone; the answers here go by path and query.
    void answer(const std::string &method, const std::string &target, Reply reply) {
        {
            // Answers are keyed by method plus the full target, query included. A later `answer()`
            // for the same key replaces the earlier one. The lock keeps these writes from racing
            // with the handler while the server answers.
            std::lock_guard lock(answersMutex);
            answers.insert_or_assign(method + " " + target, std::move(reply));
        }
        // The handler is registered again on each call. It routes on the request path, which
        // includes the query, and any target without a stored answer gets a 404.
        for (const char *each : {"GET", "PUT"})
            server.on(each, "/api/v1/teacher/marks", [this, each](const Seen &seen, int) {
                std::lock_guard lock(answersMutex);
                const auto it = answers.find(std::string(each) + " " + seen.path);
                return it == answers.end() ? Reply{404, "{}"} : it->second;
            });
    }
    std::mutex answersMutex;
    std::map<std::string, Reply> answers;

    MarksEntryScreen *open() {
        auto *screen = push(new MarksEntryScreen(*session, outbox));
        // Uses EXPECT, not ASSERT, so on a timeout the screen is still returned and the caller's
        // own checks report what is missing.
        EXPECT_TRUE(waitFor([&] { return screen->data().has_value() && !screen->loading(); }));
        return screen;
    }
};

TEST_F(MarksEntryTest, ShowsTheMarksAndChecksTheBoxesAsTheyAreTyped) {
    answer("GET", "/api/v1/teacher/marks", Reply{200, kMarks});
    auto *screen = open();
    ASSERT_NE(screen->box(1, 100), nullptr);
    EXPECT_EQ(screen->box(1, 100)->text(), "18");
    EXPECT_EQ(screen->box(1, 101)->text(), "41.5");
    EXPECT_EQ(screen->box(2, 100)->text(), "");
    EXPECT_EQ(screen->box(1, 101)->placeholderText(), "of 50");
    // The accessible name joins the student and component names with an Arabic comma.
    EXPECT_EQ(screen->box(1, 101)->accessibleName(), "Adam، Exam");
    EXPECT_EQ(screen->totalText(1), "59.5");
    EXPECT_EQ(screen->totalText(2), "");
    EXPECT_EQ(screen->sectionChooser()->currentText(), "5 A");
    EXPECT_EQ(screen->termChooser()->currentText(), "First term");
    EXPECT_FALSE(screen->dirty());

    // Arabic-Indic digits are read as numbers. This reads as 21, which is above the quiz maximum
    // of 20, yet it still counts in the total of 21.
    type(screen->box(2, 100), "٢١");
    EXPECT_TRUE(screen->dirty());
    EXPECT_EQ(screen->problemText(2, 100), "Above 20");
    EXPECT_EQ(screen->totalText(2), "21");
    type(screen->box(2, 101), "abc");
    EXPECT_EQ(screen->problemText(2, 101), "Numbers only");
    // A box that is not a number is left out of the total, so the total stays 21.
    EXPECT_EQ(screen->totalText(2), "21");
    type(screen->box(2, 100), "20");
    EXPECT_EQ(screen->problemText(2, 100), "");
    EXPECT_EQ(screen->totalText(2), "20");

    // A red box stops the save before anything is sent.
    server.clearSeen();
    screen->save();
    EXPECT_EQ(snack(app.get()), "Fix the red boxes first.");
    EXPECT_FALSE(screen->saving());
    QTest::qWait(100);
    // The wait gives a wrongly sent request time to reach the server before the test checks that
    // no PUT arrived.
    EXPECT_TRUE(server.seen("PUT", "/api/v1/teacher/marks?section=11&subject=7&term=1").empty());
}

TEST_F(MarksEntryTest, ASaveSendsEveryBoxAndStaysOpen) {
    answer("GET", "/api/v1/teacher/marks", Reply{200, kMarks});
    answer("PUT", "/api/v1/teacher/marks?section=11&subject=7&term=1", Reply{200, "{}"});
    auto *screen = open();
    // A comma decimal is accepted: "12,5" is sent as 12.5, while the box keeps the text as typed.
    type(screen->box(2, 100), "12,5");
    screen->save();
    ASSERT_TRUE(waitFor([&] { return !screen->saving(); }));
    EXPECT_EQ(snack(app.get()), "The marks are saved.");
    EXPECT_FALSE(screen->dirty());
    // Unlike the register, a marks save keeps the screen open and clears the dirty flag.
    EXPECT_EQ(app->stack()->top(), screen);
    EXPECT_EQ(screen->box(2, 100)->text(), "12,5");
    const auto puts = server.seen("PUT", "/api/v1/teacher/marks?section=11&subject=7&term=1");
    ASSERT_EQ(puts.size(), 1u);
    // Every pair of student and component is sent, in student order and then component order. An
    // empty box goes out as null, and the server's string "41.5" goes out as a number.
    EXPECT_EQ(json(puts[0].body),
              json(R"({"section_id": 11, "subject_id": 7, "term_id": 1, "marks": [
        {"student_id": 1, "component_id": 100, "mark": 18},
        {"student_id": 1, "component_id": 101, "mark": 41.5},
        {"student_id": 2, "component_id": 100, "mark": 12.5},
        {"student_id": 2, "component_id": 101, "mark": null}]})"));
}

TEST_F(MarksEntryTest, TheServersFieldErrorsLandOnTheirBoxes) {
    answer("GET", "/api/v1/teacher/marks", Reply{200, kMarks});
    answer("PUT", "/api/v1/teacher/marks?section=11&subject=7&term=1",
           Reply{422, R"({"message": "Fix the red boxes first.", "errors": {
                  "marks.3.mark": ["Cannot be below 0", "second"], "marks.9.mark": ["out of range"]}})"});
    auto *screen = open();
    type(screen->box(2, 101), "7");
    screen->save();
    ASSERT_TRUE(waitFor([&] { return !screen->saving(); }));
    EXPECT_EQ(screen->problemText(2, 101), "Cannot be below 0");
    EXPECT_EQ(screen->problemText(1, 100), "");
    EXPECT_EQ(snack(app.get()), "Fix the red boxes first.");
    EXPECT_TRUE(screen->dirty());

    // A box with the server's message does not stop the next save; typing clears the message.
    server.clearSeen();
    screen->save();
    ASSERT_TRUE(waitFor([&] { return !screen->saving(); }));
    // The server's message on a box does not block the next save; exactly one PUT went out.
    EXPECT_EQ(server.seen("PUT", "/api/v1/teacher/marks?section=11&subject=7&term=1").size(), 1u);
    type(screen->box(2, 101), "8");
    EXPECT_EQ(screen->problemText(2, 101), "");

    // No field with a number after its first point: no red box, the shared send-error text.
    answer(
        "PUT", "/api/v1/teacher/marks?section=11&subject=7&term=1",
        Reply{422,
              R"({"message": "x", "errors": {"term_id": ["Choose one of the school's terms."]}})"});
    screen->save();
    ASSERT_TRUE(waitFor([&] { return !screen->saving(); }));
    EXPECT_EQ(snack(app.get()), "Choose one of the school's terms.");
    EXPECT_EQ(screen->problemText(2, 101), "");
}

TEST_F(MarksEntryTest, QueuedMarksShowOverTheSameSelectionOnly) {
    answer("GET", "/api/v1/teacher/marks", Reply{200, kMarks});
    answer("PUT", "/api/v1/teacher/marks?section=11&subject=7&term=1",
           Reply{200, "{}", {}, 2500ms});
    auto *screen = open();
    type(screen->box(2, 100), "15");
    screen->save();
    ASSERT_TRUE(waitFor([&] { return !screen->saving(); }));
    EXPECT_EQ(snack(app.get()),
              "No internet: the marks are kept on the phone and sent once connected.");
    // A queued save also clears the dirty flag, so changing the selection afterwards raises no
    // question.
    EXPECT_FALSE(screen->dirty());
    EXPECT_EQ(outbox.waiting(), 1);
    EXPECT_TRUE(screen->waitingNote()->isVisible());
    EXPECT_EQ(screen->waitingNote()->text(), "1 waiting to be sent");

    // Another term: its record is shown as the server has it.
    std::string second = kMarks;
    // Replaces the only occurrence of `"term": 1`, which is 9 characters long, so the second
    // record differs from the first only in its term.
    second.replace(second.find("\"term\": 1"), 9, "\"term\": 2");
    answer("GET", "/api/v1/teacher/marks?section=11&subject=7&term=2", Reply{200, second});
    // `nullopt` keeps the current section and subject. The query then carries all three, in the
    // order section, subject, term.
    screen->pick(std::nullopt, std::nullopt, 2);
    ASSERT_TRUE(waitFor([&] { return screen->data()->value("term") == 2 && !screen->loading(); }));
    // The queued marks belong to term 1 only, so term 2's empty box stays empty.
    EXPECT_EQ(screen->box(2, 100)->text(), "");
    // Back to the first term: the queued marks over a fresh record.
    answer("GET", "/api/v1/teacher/marks?section=11&subject=7&term=1", Reply{200, kMarks});
    screen->pick(std::nullopt, std::nullopt, 1);
    ASSERT_TRUE(waitFor([&] { return screen->data()->value("term") == 1 && !screen->loading(); }));
    // On term 1 again, the queued 15 is laid over a freshly loaded record, while the server's 18
    // for student 1 shows unchanged.
    EXPECT_EQ(screen->box(2, 100)->text(), "15");
    EXPECT_EQ(screen->box(1, 100)->text(), "18");
}

TEST_F(MarksEntryTest, ChangingTheClassLetsTheServerPickTheSubject) {
    answer("GET", "/api/v1/teacher/marks", Reply{200, kMarks});
    // Changing the class sends the section and term without a subject, so the server picks the
    // subject. Here it answers with none, and with no components or students.
    answer("GET", "/api/v1/teacher/marks?section=12&term=1",
           Reply{200, R"({"sections": [{"id": 11, "name": "5 A"}, {"id": 12, "name": "6 B"}],
                  "subjects": [], "terms": [{"id": 1, "name": "First term"}],
                  "section": 12, "subject": null, "term": 1, "components": [], "students": []})"});
    auto *screen = open();
    // Cancelling the question keeps the class and the typed marks.
    type(screen->box(2, 100), "9");
    const int version = screen->version();
    answerLeave(false);
    screen->pick(12, std::nullopt, std::nullopt);
    // Cancelling still rebuilds once, which is why the version rises by one, but it puts back the
    // first class and the typed marks.
    EXPECT_EQ(screen->version(), version + 1);
    EXPECT_EQ(screen->sectionChooser()->currentText(), "5 A");
    EXPECT_EQ(screen->box(2, 100)->text(), "9");
    EXPECT_TRUE(screen->dirty());
    QTest::qWait(100);
    // The wait gives a wrongly sent request time to arrive before the test checks that no load for
    // section 12 was sent.
    EXPECT_TRUE(server.seen("GET", "/api/v1/teacher/marks?section=12&term=1").empty());

    answerLeave(true);
    screen->pick(12, std::nullopt, std::nullopt);
    ASSERT_TRUE(
        waitFor([&] { return screen->data()->value("section") == 12 && !screen->loading(); }));
    EXPECT_TRUE(screen->notes().contains("You have no subjects in this class."));
    EXPECT_FALSE(screen->subjectChooser()->isEnabled());
    // With no subject, the subject chooser is disabled and there is nothing to save.
    EXPECT_FALSE(screen->saveButton()->isVisible());
}

TEST_F(MarksEntryTest, AFailedFirstLoadShowsTheLastCopyOrTheFailureNote) {
    // The unqueried path fails for both screens in this test.
    answer("GET", "/api/v1/teacher/marks", Reply{500, "{}"});
    {
        auto *screen = push(new MarksEntryScreen(*session, outbox));
        ASSERT_TRUE(waitFor([&] { return screen->failed(); }));
        EXPECT_FALSE(screen->data().has_value());
        // With no copy and no data, only the failure note is shown.
        EXPECT_TRUE(screen->failedNote()->isVisible());
        app->stack()->pop();
    }
    // The copy is stored under the path without a query, which is the key the first load falls
    // back to when the server fails.
    run(storage->writeCache("teacher/marks", json(kMarks)));
    auto *screen = push(new MarksEntryScreen(*session, outbox));
    ASSERT_TRUE(waitFor([&] { return screen->data().has_value() && !screen->loading(); }));
    EXPECT_FALSE(screen->failed());
    EXPECT_EQ(screen->box(1, 100)->text(), "18");
    // A failed change of selection keeps what is shown and says so.
    const int version = screen->version();
    type(screen->box(2, 100), "3");
    answerLeave(true);
    // No answer is registered for term 2, so the handler returns 404 and the change of selection
    // fails.
    screen->pick(std::nullopt, std::nullopt, 2);
    ASSERT_TRUE(waitFor([&] { return screen->version() > version; }));
    EXPECT_EQ(snack(app.get()), "Could not load. Check the internet.");
    EXPECT_EQ(screen->box(2, 100)->text(), "3");
    // The failed change leaves the term-1 record and the typed box in place, and reports the
    // failure in a snack bar instead of replacing the page.
    EXPECT_EQ(screen->data()->value("term"), 1);
}

}  // namespace
