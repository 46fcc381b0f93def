// Renders each screen with fixture data into PNG files: Arabic and English, light and dark, at
// 1280 × 720 and 800 × 600. Runs without a display (offscreen) unless one is asked for.

#include "core/display.h"
#include "core/push.h"
#include "core/session.h"
#include "core/storage.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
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
#include <QTimer>
#include <QVBoxLayout>
#include <QCoroTask>

#include <cstdio>

using namespace pelorin;

namespace {

const char *kRecord = R"({"user":{"name":"هدى صالح","is_parent":true},"school":{"name":"مدرسة النور"},
  "features":{"core.english":true},"screens":["messages","announcements"]})";
const char *kRecordEn = R"({"user":{"name":"Huda Saleh","is_parent":true},"school":{"name":"Al Noor School"},
  "features":{"core.english":true},"screens":["messages","announcements"]})";

struct Fixture {
    QTemporaryDir dir;
    MemorySecureStore secure;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    std::unique_ptr<pelorin::Display> display;
    PushOpened opened;
};

enum class State { fresh, school, mustChange, signedIn };

std::unique_ptr<Fixture> fixture(State state, bool english, bool dark) {
    auto f = std::make_unique<Fixture>();
    f->storage = Storage::open(f->dir.filePath("prefs.sqlite"), f->secure);
    auto &s = *f->storage;
    // An address where nothing answers: the gallery never waits for a network.
    if (state != State::fresh)
        QCoro::waitFor(s.setSchool("http://127.0.0.1:9", english ? "Al Noor School" : "مدرسة النور"));
    if (state == State::mustChange || state == State::signedIn) {
        QCoro::waitFor(f->secure.write("token", "gallery"));
        QJsonObject record = QJsonDocument::fromJson(english ? kRecordEn : kRecord).object();
        if (state == State::mustChange) {
            auto user = record.value("user").toObject();
            user.insert("must_change_password", true);
            record.insert("user", user);
        }
        QCoro::waitFor(s.cacheMe(record));
        QCoro::waitFor(s.writeCache("feed", QJsonDocument::fromJson(R"({"items":[
            {"title":"Trip to the science museum","body":"Grade 5, Thursday"},
            {"title":"Parents' evening","body":"Sunday at 17:00"},
            {"title":"New library hours","body":"Open until 15:30"}]})").object()));
    }
    QCoro::waitFor(s.setLocale(english ? "en" : "ar"));
    QCoro::waitFor(s.setAppearance(dark ? "dark" : "light"));
    f->session = std::make_unique<Session>(s);
    QCoro::waitFor(f->session->load());
    f->display = std::make_unique<pelorin::Display>(s);
    return f;
}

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
    auto *page = new QWidget;
    page->setObjectName("scaffold");
    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(24);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    left->addWidget(new OfflineBanner(QDateTime(QDate(2026, 12, 14), QTime(9, 5))));
    auto *heroes = card();
    auto *row = new QHBoxLayout;
    row->addWidget(new BrandMark(64));
    row->addWidget(new Avatar(tx("Huda Saleh", "هدى صالح")));
    row->addWidget(new IconTile("calendar_month"));
    row->addWidget(new CountBadge(7));
    row->addWidget(new CountBadge(140));
    row->addWidget(new Pill(tx("Present", "حاضر"), palette::green2));
    row->addWidget(new Pill(tx("Late", "متأخر"), palette::amber));
    row->addStretch();
    static_cast<QVBoxLayout *>(heroes->layout())->addLayout(row);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(new BigNumber("96%", tx("Attendance", "الحضور")));
    numbers->addWidget(new BigNumber("12", tx("Homework", "الواجبات")));
    static_cast<QVBoxLayout *>(heroes->layout())->addLayout(numbers);
    left->addWidget(heroes);
    auto *field = new TextField;
    field->setLabel(tx("School code", "رمز المدرسة"));
    field->edit()->setText("demo!");
    field->setError(tx("The code is English letters and digits, like demo",
                       "الرمز أحرف إنكليزية وأرقام، مثل demo"));
    left->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(filledButton(tx("Continue", "متابعة")));
    auto *busy = filledButton(tx("Save", "حفظ"));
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
    view->setMinimumHeight(280);
    right->addWidget(view);
    right->addWidget(section(tx("Loading", "جارٍ التحميل"), new Skeleton(2, false)));
    right->addWidget(new EmptyNote("inbox", tx("Could not load. Check the internet.", "تعذّر التحميل. تحقّق من الإنترنت."), [] {}));
    right->addStretch();
    return page;
}

bool save(QWidget &window, const QString &file) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pelorin-gallery OUT_DIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setReducedMotion(true);  // still pictures: no fades or zooms half-way
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    int failures = 0;
    // Loads started by a screen may still be waiting on their retries: their session stays.
    std::vector<std::unique_ptr<Fixture>> kept;

    struct Screen {
        const char *name;
        State state;
    };
    const Screen screens[] = {{"school", State::fresh},   {"login", State::school},
                              {"first-password", State::mustChange}, {"home", State::signedIn},
                              {"me", State::signedIn},      {"display", State::signedIn},
                              {"pieces", State::signedIn}};
    const QSize sizes[] = {{1280, 720}, {800, 600}};
    for (const char *language : {"ar", "en"}) {
        for (const bool dark : {false, true}) {
            for (const QSize size : sizes) {
                for (const auto &screen : screens) {
                    const bool english = QString(language) == "en";
                    auto f = fixture(screen.state, english, dark);
                    QWidget window;
                    window.resize(size);
                    auto *layout = new QVBoxLayout(&window);
                    layout->setContentsMargins(0, 0, 0, 0);
                    auto *app = new PelorinApp(*f->session, *f->display, f->opened, &makePlace, &window);
                    layout->addWidget(app);
                    if (QString(screen.name) == "me") {
                        if (auto *tabs = app->findChild<TabsFrame *>()) tabs->select(1);
                    } else if (QString(screen.name) == "display") {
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
                    }
                    window.show();
                    const QString file = QStringLiteral("%1/%2-%3-%4-%5x%6.png")
                                             .arg(out, screen.name, language, dark ? "dark" : "light")
                                             .arg(size.width())
                                             .arg(size.height());
                    if (!save(window, file)) ++failures;
                    window.hide();
                    kept.push_back(std::move(f));
                }
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
