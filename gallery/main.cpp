// Renders each screen with fixture data into PNG files: Arabic and English, light and dark, at
// 1280 × 720 and 800 × 600. Runs without a display (offscreen) unless one is asked for.

#include "core/display.h"
#include "core/push.h"
#include "core/session.h"
#include "core/storage.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "features/child/child_screens.h"
#include "core/clock.h"
#include "core/outbox.h"
#include "features/home/home_screen.h"
#include "features/teacher/marks_entry_screen.h"
#include "features/teacher/register_screen.h"
#include "features/placeholder_screens.h"
#include "features/settings/display_settings.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/cached_view.h"
#include "widgets/dialogs.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"
#include "widgets/skeleton.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoroTask>

#include <cstdio>

using namespace pelorin;

namespace {

// The Arabic user record used when a screen has no role. It is a parent at a school with two
// screens listed and no children, so it is enough for the sign-in, home, me, display and pieces
// pictures.
const char *kRecord = R"({"user":{"name":"هدى صالح","is_parent":true},"school":{"name":"مدرسة النور"},
  "features":{"core.english":true},"screens":["messages","announcements"]})";
// The English twin of kRecord, with the same keys and flags. fixture picks it when english is
// true.
const char *kRecordEn = R"({"user":{"name":"Huda Saleh","is_parent":true},"school":{"name":"Al Noor School"},
  "features":{"core.english":true},"screens":["messages","announcements"]})";

// The home in each role and the child's pages, with their data kept as if fetched earlier today.
const char *kParent = R"({"user":{"name":"%NAME%","is_parent":true},"school":{"name":"%SCHOOL%"},
  "features":{"core.english":true},
  "screens":["messages","announcements","attendance","marks","homework","timetable","bus-day-off"],
  "children":[{"id":1,"first_name":"%C1%","name":"%C1N%","grade":"%G1%","section":"A"},
              {"id":2,"first_name":"%C2%","name":"%C2N%","grade":"%G2%"}]})";
// The student role: is_student instead of is_parent, five screens, and a single child who is the
// parent record's first child. The %…% words are filled in by roleRecord.
const char *kStudent = R"({"user":{"name":"%C1N%","is_student":true},"school":{"name":"%SCHOOL%"},
  "features":{"core.english":true},"screens":["feed","attendance","marks","homework","timetable"],
  "children":[{"id":1,"first_name":"%C1%","name":"%C1N%","grade":"%G1%","section":"A"}]})";
// The teacher role has neither flag and no children. Its screens are the ones the teacher pictures
// (register, staff-register, marks-entry, today-waiting) open.
const char *kTeacher = R"({"user":{"name":"%T%"},"school":{"name":"%SCHOOL%"},
  "features":{"core.english":true},"screens":["messages","teacher-attendance","teacher-marks","staff-attendance"]})";
// The same user with an empty screens list, for the home-nothing picture.
const char *kNothing = R"({"user":{"name":"%T%"},"school":{"name":"%SCHOOL%"},
  "features":{"core.english":true},"screens":[]})";

// Fills each %KEY% placeholder with its English or Arabic word, then parses the result. Each key
// ends in %, so "%C1%" never matches inside "%C1N%", and the order of the list does not matter.
// With english true, "%G1%" becomes "Grade 5". If the text does not parse, QJsonDocument gives an
// empty object.
QJsonObject roleRecord(const char *record, bool english) {
    QString text = QString::fromUtf8(record);
    // Each entry maps a placeholder to an {English, Arabic} pair; .first is used for English and
    // .second for Arabic.
    const QList<QPair<QString, QPair<QString, QString>>> words{
        {"%NAME%", {"Huda Saleh", "هدى صالح"}}, {"%SCHOOL%", {"Al Noor School", "مدرسة النور"}},
        {"%C1%", {"Sara", "سارة"}}, {"%C1N%", {"Sara Omar", "سارة عمر"}},
        {"%C2%", {"Yousef", "يوسف"}}, {"%C2N%", {"Yousef Omar", "يوسف عمر"}},
        {"%G1%", {"Grade 5", "الصف الخامس"}}, {"%G2%", {"Grade 2", "الصف الثاني"}},
        {"%T%", {"Lina Haddad", "لينا حداد"}}};
    // QString::replace changes every occurrence, so a key used twice in a record, such as %C1N% in
    // kStudent, is filled everywhere.
    for (const auto &[key, value] : words) text.replace(key, english ? value.first : value.second);
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Writes the stored copies that the child pages read, under the same paths the screens load. Each
// write is awaited to the end, so a screen built later finds its data already in storage.
void keepChildData(Storage &s, bool english) {
    // Captures the storage by reference; the lambda is only used inside this call.
    auto keep = [&s](const char *path, const char *json) {
        QCoro::waitFor(s.writeCache(path, QJsonDocument::fromJson(json).object()));
    };
    // Child 1's attendance has non-zero counts and three recent entries, two with a note and one
    // with a null note.
    keep("children/1/attendance", R"({"today":"present","counts":{"present":88,"absent":3,"late":2,"excused":1},
        "recent":[{"date":"2026-12-10","status":"absent","note":"Flu"},{"date":"2026-12-03","status":"late","note":null},
                  {"date":"2026-11-24","status":"excused","note":"Family trip"}]})");
    // Child 2's copy keeps every list and count empty.
    keep("children/2/attendance", R"({"today":"late","counts":{},"recent":[]})");
    // The bus day-off list is stored once, not per child. Only its texts change with the language.
    keep("bus/day-off", english ? R"({"days_off":[{"reason":"Road works on the ring road","buses":["Bus 3"]}]})"
                                : R"({"days_off":[{"reason":"أعمال صيانة على الطريق الدائري","buses":["باص ٣"]}]})");
    // Three subjects against a full mark of 20 and a pass mark of 10. Science has a year mark of
    // 9, below the pass mark. English has a null year mark and a null second-term mark.
    keep("children/1/marks", english ? R"({"terms":[{"id":1,"name":"First term"},{"id":2,"name":"Second term"}],
        "subjects":[{"name":"Mathematics","max":20,"pass":10,"year":17.5,"terms":[{"term_id":1,"mark":17},{"term_id":2,"mark":18}]},
                    {"name":"Science","max":20,"pass":10,"year":9,"terms":[{"term_id":1,"mark":8},{"term_id":2,"mark":10}]},
                    {"name":"English","max":20,"pass":10,"year":null,"terms":[{"term_id":1,"mark":15},{"term_id":2,"mark":null}]}],
        "result":"pass","percent":86.7})"
        : R"({"terms":[{"id":1,"name":"الفصل الأول"},{"id":2,"name":"الفصل الثاني"}],
        "subjects":[{"name":"الرياضيات","max":20,"pass":10,"year":17.5,"terms":[{"term_id":1,"mark":17},{"term_id":2,"mark":18}]},
                    {"name":"العلوم","max":20,"pass":10,"year":9,"terms":[{"term_id":1,"mark":8},{"term_id":2,"mark":10}]},
                    {"name":"اللغة الإنجليزية","max":20,"pass":10,"year":null,"terms":[{"term_id":1,"mark":15},{"term_id":2,"mark":null}]}],
        "result":"pass","percent":86.7})");
    // The homework list is ordered by days_left: 0, 1 and 5 are still to come, and -2 and -6 are
    // past. Two entries have details and three have null.
    keep("children/1/homework", english ? R"({"homework":[
        {"days_left":0,"subject":"Mathematics","title":"Fractions worksheet","details":"Page 42, exercises 1 to 6"},
        {"days_left":1,"subject":"Science","title":"Plant cells drawing","details":null},
        {"days_left":5,"subject":"English","title":"Read chapter 3","details":"Write five new words"},
        {"days_left":-2,"subject":"Arabic","title":"Dictation practice","details":null},
        {"days_left":-6,"subject":"Mathematics","title":"Times tables","details":null}]})"
        : R"({"homework":[
        {"days_left":0,"subject":"الرياضيات","title":"ورقة عمل الكسور","details":"صفحة ٤٢، التمارين ١ إلى ٦"},
        {"days_left":1,"subject":"العلوم","title":"رسم الخلية النباتية","details":null},
        {"days_left":5,"subject":"اللغة الإنجليزية","title":"قراءة الفصل الثالث","details":"اكتب خمس كلمات جديدة"},
        {"days_left":-2,"subject":"اللغة العربية","title":"تدريب على الإملاء","details":null},
        {"days_left":-6,"subject":"الرياضيات","title":"جدول الضرب","details":null}]})");
    // Five school days (0 to 4) and three periods, but lessons only on days 0 and 1. One lesson
    // has a null teacher and a null room.
    keep("children/1/timetable", english ? R"({"days":[0,1,2,3,4],
        "periods":[{"number":1,"starts_at":"08:00"},{"number":2,"starts_at":"08:50"},{"number":3,"starts_at":"09:40"}],
        "lessons":[{"day":0,"period":1,"subject":"Mathematics","teacher":"Ms Lina","room":"5 A"},
                   {"day":0,"period":2,"subject":"Science","teacher":"Mr Sami","room":"Lab 1"},
                   {"day":0,"period":3,"subject":"Arabic","teacher":null,"room":null},
                   {"day":1,"period":1,"subject":"English","teacher":"Ms Rana","room":"5 A"}]})"
        : R"({"days":[0,1,2,3,4],
        "periods":[{"number":1,"starts_at":"08:00"},{"number":2,"starts_at":"08:50"},{"number":3,"starts_at":"09:40"}],
        "lessons":[{"day":0,"period":1,"subject":"الرياضيات","teacher":"أ. لينا","room":"٥ أ"},
                   {"day":0,"period":2,"subject":"العلوم","teacher":"أ. سامي","room":"مختبر ١"},
                   {"day":0,"period":3,"subject":"اللغة العربية","teacher":null,"room":null},
                   {"day":1,"period":1,"subject":"اللغة الإنجليزية","teacher":"أ. رنا","room":"٥ أ"}]})");
}

// ---- the teacher's day: today's card, the registers and marks entry ------------------------

// Waits end at once: a screen that falls back to its stored copy after failed retries shows it
// in the picture, not a skeleton.
class InstantClock final : public Clock {
public:
    // Ignores the requested duration and finishes at once. main installs this clock before any
    // fixture is built.
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
};

// The JSON here is a QString so that .arg can fill in today's date and the texts in the chosen
// language before parsing.
void keepTeacherData(Storage &s, bool english) {
    auto keep = [&s](const QString &path, const QString &json) {
        QCoro::waitFor(s.writeCache(path, QJsonDocument::fromJson(json.toUtf8()).object()));
    };
    // The stored day is the clock's own today, formatted by serverDate. The copies therefore carry
    // the same date the screens get from the clock.
    const QString today = serverDate(pelorin::clock().today());
    // Returns the English or the Arabic text, read as UTF-8.
    auto t = [english](const char *en, const char *ar) { return QString::fromUtf8(english ? en : ar); };
    // Three lessons of one subject in three sections. Sections 1 and 2 are taken, with 2 and 0
    // absent. Section 3 is not taken and its absent count is null. The single %2 marker fills all
    // three subject fields.
    keep("teacher/today", QStringLiteral(R"({"date":"%1","day_off":null,
        "lessons":[{"section_id":1,"starts_at":"08:00","period":1,"subject":"%2","section":"%3"},
                   {"section_id":2,"starts_at":"09:40","period":3,"subject":"%2","section":"%4"},
                   {"section_id":3,"starts_at":"11:20","period":5,"subject":"%2","section":"%5"}],
        "sections":[{"id":1,"name":"%3","taken":true,"absent":2},{"id":2,"name":"%4","taken":true,"absent":0},
                    {"id":3,"name":"%5","taken":false,"absent":null}]})")
                              .arg(today, t("Mathematics", "الرياضيات"), t("Grade 5 A", "الصف الخامس أ"),
                                   t("Grade 5 B", "الصف الخامس ب"), t("Grade 6 A", "الصف السادس أ")));
    // The register for section 1 holds five students, one with each status. The excused student is
    // on leave and has a note.
    keep("teacher/attendance/1", QStringLiteral(R"({"date":"%1","section":"%2","taken":false,"students":[
        {"id":11,"name":"%3","status":"present","on_leave":false,"note":null},
        {"id":12,"name":"%4","status":"absent","on_leave":false,"note":null},
        {"id":13,"name":"%5","status":"late","on_leave":false,"note":null},
        {"id":14,"name":"%6","status":"excused","on_leave":true,"note":"%7"},
        {"id":15,"name":"%8","status":"present","on_leave":false,"note":null}]})")
                                      .arg(today, t("Grade 5 A", "الصف الخامس أ"), t("Yousef Al-Kurdi", "يوسف الكردي"),
                                           t("Sami Haddad", "سامي حداد"), t("Rami Issa", "رامي عيسى"),
                                           t("Joud Mansour", "جود منصور"), t("Family trip", "سفر عائلي"),
                                           t("Omar Saleh", "عمر صالح")));
    // The staff register: three staff members, one of them on leave with a note. It is not yet
    // taken.
    keep("staff-attendance", QStringLiteral(R"({"date":"%1","taken":false,"staff":[
        {"id":21,"name":"%2","job":"%3","status":"present","on_leave":false,"note":null},
        {"id":22,"name":"%4","job":"%5","status":"leave","on_leave":true,"note":"%6"},
        {"id":23,"name":"%7","job":"%8","status":"late","on_leave":false,"note":null}]})")
                                 .arg(today, t("Sarah Al-Khatib", "سارة الخطيب"), t("Teacher", "معلمة"),
                                      t("Mona Youssef", "منى يوسف"), t("Nurse", "ممرضة"),
                                      t("Annual leave", "إجازة سنوية"), t("Fadi Nassar", "فادي نصّار"),
                                      t("Canteen", "المقصف")));
    // The marks sheet has four components; Project has a null max. The three fixed maxima add up
    // to fullMark: 10 + 30 + 40 = 80. Student 12 has no Final mark, and student 13 has a decimal
    // quiz mark of 9.5. The first .arg fills %1 to %9, so the chained .arg fills %10, the lowest
    // marker left.
    keep("teacher/marks", QStringLiteral(R"({"sections":[{"id":1,"name":"%1"}],"subjects":[{"id":1,"name":"%2"}],
        "terms":[{"id":1,"name":"%3"}],"section":1,"subject":1,"term":1,
        "components":[{"id":1,"name":"%4","max":10},{"id":2,"name":"%5","max":30},{"id":3,"name":"%6","max":40},
                      {"id":4,"name":"%7","max":null}],
        "students":[{"id":11,"name":"%8","marks":{"1":8,"2":24,"3":31}},
                    {"id":12,"name":"%9","marks":{"1":6,"2":17}},
                    {"id":13,"name":"%10","marks":{"1":9.5,"2":28,"3":36}}],
        "fullMark":80,"passMark":40})")
                              .arg(t("Grade 5 A", "الصف الخامس أ"), t("Mathematics", "الرياضيات"),
                                   t("First term", "الفصل الأول"), t("Quiz", "اختبار قصير"),
                                   t("Midterm", "منتصف الفصل"), t("Final", "النهائي"), t("Project", "مشروع"),
                                   t("Yousef Al-Kurdi", "يوسف الكردي"), t("Sami Haddad", "سامي حداد"))
                              .arg(t("Rami Issa", "رامي عيسى")));
}

// Everything one picture needs. Members are destroyed in reverse order: display, session and
// storage go first, then secure, then dir, which deletes the temporary folder holding the database
// last.
struct Fixture {
    // Holds prefs.sqlite and is removed when the fixture is destroyed.
    QTemporaryDir dir;
    // The in-memory secret store. It is passed to Storage::open, and fixture writes the token into
    // it.
    MemorySecureStore secure;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    std::unique_ptr<pelorin::Display> display;
    // Only handed to PelorinApp in main.
    PushOpened opened;
};

// fresh has no school; school has a school but no sign-in; mustChange is signed in with
// must_change_password set; signedIn is signed in.
enum class State { fresh, school, mustChange, signedIn };

// Steps run in a fixed order. All stored data, the locale and the appearance are written before
// the session is created and loaded, so the session and the display built after it see the
// finished storage.
std::unique_ptr<Fixture> fixture(State state, bool english, bool dark, const char *role = nullptr) {
    auto f = std::make_unique<Fixture>();
    // The database is created inside the fixture's own temporary folder, so pictures never share
    // stored data.
    f->storage = Storage::open(f->dir.filePath("prefs.sqlite"), f->secure);
    auto &s = *f->storage;
    // An address where nothing answers: the gallery never waits for a network.
    if (state != State::fresh)
        QCoro::waitFor(s.setSchool("http://127.0.0.1:9", english ? "Al Noor School" : "مدرسة النور"));
    // Both signed-in states get a token and a cached user record. fresh and school stop before
    // this.
    if (state == State::mustChange || state == State::signedIn) {
        QCoro::waitFor(f->secure.write("token", "gallery"));
        // A role record is filled in for the language. Without a role, the fixed English or Arabic
        // record is used.
        QJsonObject record = role ? roleRecord(role, english)
                                  : QJsonDocument::fromJson(english ? kRecordEn : kRecord).object();
        // Child and teacher copies are written for every role, whichever screens that role lists.
        if (role) keepChildData(s, english);
        if (role) keepTeacherData(s, english);
        if (state == State::mustChange) {
            // toObject returns a copy, so the changed user must be inserted back into the record.
            auto user = record.value("user").toObject();
            user.insert("must_change_password", true);
            record.insert("user", user);
        }
        // The cached record is stored after the must_change_password edit, so the session loads
        // the edited version.
        QCoro::waitFor(s.cacheMe(record));
        // The feed copy read by the pieces page's CachedView under the key "feed". Its texts are
        // English in both languages.
        QCoro::waitFor(s.writeCache("feed", QJsonDocument::fromJson(R"({"items":[
            {"title":"Trip to the science museum","body":"Grade 5, Thursday"},
            {"title":"Parents' evening","body":"Sunday at 17:00"},
            {"title":"New library hours","body":"Open until 15:30"}]})").object()));
    }
    QCoro::waitFor(s.setLocale(english ? "en" : "ar"));
    QCoro::waitFor(s.setAppearance(dark ? "dark" : "light"));
    // Created only after storage is complete; load is awaited so the session state is final before
    // any screen is built.
    f->session = std::make_unique<Session>(s);
    QCoro::waitFor(f->session->load());
    f->display = std::make_unique<pelorin::Display>(s);
    return f;
}

// Stacks a SectionTitle above the content with no margins; both become children of the returned
// box.
QWidget *section(const QString &title, QWidget *content) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionTitle(title));
    layout->addWidget(content);
    return box;
}

// The shared pieces on one page, as a screen would use them.
QWidget *piecesPage(Fixture &f) {
    // Uses the same object name as the display page built in main.
    auto *page = new QWidget;
    page->setObjectName("scaffold");
    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(24);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // A fixed time keeps the banner text the same on every run.
    left->addWidget(new OfflineBanner(QDateTime(QDate(2026, 12, 14), QTime(9, 5))));
    auto *heroes = card();
    auto *row = new QHBoxLayout;
    row->addWidget(new BrandMark(64));
    row->addWidget(new Avatar(tx("Huda Saleh", "هدى صالح")));
    row->addWidget(new IconTile("calendar_month"));
    // One small count here and a three-digit count on the next line.
    row->addWidget(new CountBadge(7));
    row->addWidget(new CountBadge(140));
    row->addWidget(new Pill(tx("Present", "حاضر"), palette::green2));
    row->addWidget(new Pill(tx("Late", "متأخر"), palette::amber));
    row->addStretch();
    // card() is assumed to lay out with a QVBoxLayout; the static_cast is not checked.
    static_cast<QVBoxLayout *>(heroes->layout())->addLayout(row);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(new BigNumber("96%", tx("Attendance", "الحضور")));
    numbers->addWidget(new BigNumber("12", tx("Homework", "الواجبات")));
    static_cast<QVBoxLayout *>(heroes->layout())->addLayout(numbers);
    left->addWidget(heroes);
    // The field is filled with a code that fails its rule and given an error text, so it is shown
    // in its error state.
    auto *field = new TextField;
    field->setLabel(tx("School code", "رمز المدرسة"));
    field->edit()->setText("demo!");
    field->setError(tx("The code is English letters and digits, like demo",
                       "الرمز أحرف إنكليزية وأرقام، مثل demo"));
    left->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(filledButton(tx("Continue", "متابعة")));
    auto *busy = filledButton(tx("Save", "حفظ"));
    // The same filled button, but set busy.
    setButtonBusy(busy, true);
    buttons->addWidget(busy);
    left->addLayout(buttons);
    auto *more = new QHBoxLayout;
    more->addWidget(outlinedButton(tx("Try again", "إعادة المحاولة")));
    more->addWidget(textButton(tx("Change school", "تغيير المدرسة")));
    more->addWidget(new BusyDot);
    more->addStretch();
    left->addLayout(more);
    left->addWidget(new DisplaySettingsCard(*f.display));
    left->addStretch();

    right->addWidget(new SectionLabel(tx("Cached view", "العرض المخزّن")));
    // Shows the stored "feed" copy written by fixture. Each item becomes a card with an icon, a
    // title and a muted body line.
    auto *view = new CachedView(*f.session, "feed", [](const QJsonObject &data) {
        QList<QWidget *> items;
        for (const auto &value : data.value("items").toArray()) {
            auto *item = card(nullptr, 14);
            auto *line = new QHBoxLayout;
            line->addWidget(new IconTile("newspaper"));
            auto *texts = new QVBoxLayout;
            auto *title = new QLabel(value.toObject().value("title").toString());
            title->setFont(fontFor(TextStyle::titleSmall));
            texts->addWidget(title);
            texts->addWidget(mutedLabel(value.toObject().value("body").toString()));
            line->addLayout(texts, 1);
            static_cast<QVBoxLayout *>(item->layout())->addLayout(line);
            items << item;
        }
        return items;
    });
    // Keeps room for the three feed cards at the smaller window size.
    view->setMinimumHeight(280);
    right->addWidget(view);
    right->addWidget(section(tx("Loading", "جارٍ التحميل"), new Skeleton(2, false)));
    // The retry action does nothing here.
    right->addWidget(new EmptyNote("inbox", tx("Could not load. Check the internet.", "تعذّر التحميل. تحقّق من الإنترنت."), [] {}));
    right->addStretch();
    return page;
}

// Pumps events 30 times with 5 ms pauses, at least 150 ms in total, then grabs the window. The
// file format comes from the .png suffix. Returns whether the save worked and prints one line
// either way.
bool save(QWidget &window, const QString &file) {
    // Let loads from the stored copies land and layouts settle before the picture is taken.
    for (int i = 0; i < 30; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace

// Takes the output folder as its only argument and exits with 2 without it. It returns 1 if any
// picture fails and 0 otherwise.
int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pelorin-gallery OUT_DIR\n");
        return 2;
    }
    // Only when the variable is unset or empty. It must be set before QApplication is constructed,
    // because the platform is chosen then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Lives for all of main, so every screen's waits end at once.
    InstantClock instant;
    setClock(&instant);
    // One outbox for the whole gallery, as in the program.
    Outbox outbox;
    setReducedMotion(true);  // still pictures: no fades or zooms half-way
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates the output folder, including missing parent folders.
    QDir().mkpath(out);
    int failures = 0;
    // Loads started by a screen may still be waiting on their retries: their session stays.
    std::vector<std::unique_ptr<Fixture>> kept;

    // name drives both the file name and which page is opened; role is null for screens using the
    // default record.
    struct Screen {
        const char *name;
        State state;
        const char *role = nullptr;
    };
    const Screen screens[] = {{"school", State::fresh},   {"login", State::school},
                              {"first-password", State::mustChange}, {"home", State::signedIn},
                              {"me", State::signedIn},      {"display", State::signedIn},
                              {"pieces", State::signedIn},
                              {"home-parent", State::signedIn, kParent},
                              {"home-student", State::signedIn, kStudent},
                              {"home-teacher", State::signedIn, kTeacher},
                              {"home-nothing", State::signedIn, kNothing},
                              {"attendance", State::signedIn, kParent},
                              {"marks", State::signedIn, kParent},
                              {"homework", State::signedIn, kParent},
                              {"timetable", State::signedIn, kParent},
                              {"today-waiting", State::signedIn, kTeacher},
                              {"register", State::signedIn, kTeacher},
                              {"staff-register", State::signedIn, kTeacher},
                              {"marks-entry", State::signedIn, kTeacher}};
    const QSize sizes[] = {{1280, 720}, {800, 600}};
    // The loops go language, then theme, then size, then screen, so each file is written once.
    for (const char *language : {"ar", "en"}) {
        for (const bool dark : {false, true}) {
            for (const QSize size : sizes) {
                for (const auto &screen : screens) {
                    const bool english = QString(language) == "en";
                    const QString name = screen.name;
                    // A new fixture, with its own database and session, for every picture.
                    auto f = fixture(screen.state, english, dark, screen.role);
                    // Puts one item under section 3, the untaken one, into this fixture's queue
                    // before the app is built.
                    if (name == "today-waiting")
                        QCoro::waitFor(f->storage->queue("teacher/attendance/3", QJsonObject{{"date", "x"}}));
                    // The window lives on the stack. The app is its child and is destroyed with it
                    // at the end of each iteration, while the fixture is moved to kept.
                    QWidget window;
                    window.resize(size);
                    auto *layout = new QVBoxLayout(&window);
                    layout->setContentsMargins(0, 0, 0, 0);
                    // The today card counts what waits in this picture's own store.
                    outbox.count(f->session.get());
                    // The single outbox is shared by every picture through placesWith.
                    auto *app = new PelorinApp(*f->session, *f->display, f->opened,
                                               placesWith(outbox, nullptr), &window);
                    layout->addWidget(app);
                    // The tab index comes from the position of "me" in the home screen's tab keys.
                    if (QString(screen.name) == "me") {
                        if (auto *home = app->findChild<HomeScreen *>())
                            home->selectTab(int(home->tabKeys().indexOf("me")));
                    } else if (QString(screen.name) == "display") {
                        // A display page put together here: a title label above the settings card.
                        auto *page = new QWidget;
                        page->setObjectName("scaffold");
                        auto *l = new QVBoxLayout(page);
                        auto *title = new QLabel(tx("Display", "العرض"));
                        setKind(title, "title");
                        l->addWidget(title);
                        l->addWidget(new DisplaySettingsCard(*f->display));
                        l->addStretch();
                        app->push(page);
                    } else if (QString(screen.name) == "pieces") {
                        app->push(piecesPage(*f));
                    } else if (name == "register") {
                        // Section 1 and its name match the teacher/attendance/1 copy.
                        app->push(new RegisterScreen(*f->session, outbox, 1, tx("Grade 5 A", "الصف الخامس أ")));
                    } else if (name == "staff-register") {
                        app->push(new StaffRegisterScreen(*f->session, outbox));
                    } else if (name == "marks-entry") {
                        // The marks boxes appear only after the screen has loaded its data. The
                        // loop waits up to 40 × 10 ms = 400 ms for student 12's Final box.
                        auto *marks = new MarksEntryScreen(*f->session, outbox);
                        app->push(marks);
                        for (int i = 0; i < 40 && !marks->box(12, 3); ++i) {
                            QApplication::processEvents();
                            QThread::msleep(10);
                        }
                        // A mark above its component's full mark: the box turns red.
                        if (QLineEdit *box = marks->box(12, 3)) {
                            // Student 12 has no Final mark stored, and 45 is over that component's
                            // max of 40.
                            box->setText(QStringLiteral("45"));
                            // setText does not emit textEdited, so the signal is sent by hand and
                            // the screen reacts as if the user had typed.
                            Q_EMIT box->textEdited(QStringLiteral("45"));
                        }
                    } else if (screen.role && !name.startsWith("home-") && name != "today-waiting") {
                        // kParent lists two children, and the first has id 1, whose copies
                        // keepChildData wrote.
                        const QJsonObject child = f->session->children().first().toObject();
                        const QString name = screen.name;
                        if (name == "attendance") app->push(new AttendanceScreen(*f->session, child));
                        if (name == "marks") app->push(new MarksScreen(*f->session, child));
                        if (name == "homework") app->push(new HomeworkScreen(*f->session, child));
                        if (name == "timetable") app->push(new TimetableScreen(*f->session, child));
                    }
                    // Shown before save so the layout gets a real size.
                    window.show();
                    // Gives names like marks-entry-ar-dark-800x600.png. The four string arguments
                    // fill %1 to %4, and the two chained .arg calls fill %5 and %6.
                    const QString file = QStringLiteral("%1/%2-%3-%4-%5x%6.png")
                                             .arg(out, screen.name, language, dark ? "dark" : "light")
                                             .arg(size.width())
                                             .arg(size.height());
                    if (!save(window, file)) ++failures;
                    window.hide();
                    // The fixture stays alive after its window is gone.
                    kept.push_back(std::move(f));
                }
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
