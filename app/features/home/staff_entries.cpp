/*
 * Builds a staff member's part of the home tab from the session's screen grants. A fixed table of
 * cards lists entries, each with a key, an icon, a label function and an optional page factory.
 * Only granted entries that have a factory become clickable rows, and a card frame appears only
 * once it has a row. Below the cards comes one of three endings: the teacher's today card with an
 * outlined web button, a welcome card or none followed by a filled web button, or nothing at all.
 * The page factories keep pointers to the session and outbox, so both must outlive this widget.
 */
#include "features/home/staff_entries.h"

#include "core/outbox.h"
#include "core/session.h"
#include "features/home/home_pieces.h"
#include "features/teacher/marks_entry_screen.h"
#include "features/teacher/register_screen.h"
#include "features/teacher/teacher_today.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/pieces.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// Returns true at the first key the session grants as a screen. An empty list gives false.
bool anyOf(const Session &session, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (session.screen(QLatin1String(key))) return true;
    return false;
}

// The dark-teal card that greets staff whose screens are still to come.
class WelcomeCard final : public QWidget {
public:
    // The title and line are drawn in white and a light teal-grey, to stand out on the painted
    // background.
    explicit WelcomeCard(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("welcomeCard"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 22, 22, 22);
        layout->setSpacing(8);
        auto *title = new QLabel(tx(QStringLiteral("Welcome to Pelorin"), QStringLiteral("أهلاً بك في بيلورين")), this);
        title->setFont(fontFor(TextStyle::title));
        title->setStyleSheet(QStringLiteral("color: white;"));
        title->setWordWrap(true);
        auto *text = new QLabel(tx(QStringLiteral("Screens for teachers and drivers are coming. Until then, use the system on the web."),
                                   QStringLiteral("شاشات المعلمين والسائقين قادمة. حتى ذلك الحين استخدم النظام على الويب.")),
                                this);
        text->setStyleSheet(QStringLiteral("color: #B9DCD3;"));
        text->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(text);
    }

protected:
    // The whole widget is filled as an antialiased rounded rectangle of radius 26 in the brand
    // teal, with no outline.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::brandTeal);
        painter.drawRoundedRect(rect(), 26, 26);
    }
};

}  // namespace

StaffEntries::StaffEntries(Session &session, Outbox &outbox, std::function<void()> openWeb,
                           QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // These raw pointers are copied into the page factories, so a screen built on a click gets the
    // same session and outbox.
    Session *s = &session;
    Outbox *o = &outbox;

    // The administrator's card and the approvals card come with their own pages.

    // Cards of entries; an entry without a built page is not offered yet.
    const QList<QList<HomeEntry>> cards{
        {
            {QStringLiteral("teacher-marks"), QStringLiteral("edit_note"),
             [] { return tx(QStringLiteral("Enter marks"), QStringLiteral("إدخال العلامات")); },
             [s, o] { return new MarksEntryScreen(*s, *o); }},
            {QStringLiteral("teacher-homework"), QStringLiteral("menu_book"),
             [] { return tx(QStringLiteral("Homework"), QStringLiteral("الواجبات")); }, {}},
            {QStringLiteral("teacher-announcements"), QStringLiteral("campaign"),
             [] { return tx(QStringLiteral("Class announcements"), QStringLiteral("إعلانات لصفوفي")); }, {}},
        },
        {
            {QStringLiteral("announcements-send"), QStringLiteral("campaign"),
             [] { return tx(QStringLiteral("Announcements"), QStringLiteral("التعاميم")); }, {}},
            {QStringLiteral("events-manage"), QStringLiteral("celebration"),
             [] { return tx(QStringLiteral("Trips and events"), QStringLiteral("الرحلات والفعاليات")); }, {}},
            {QStringLiteral("calendar"), QStringLiteral("calendar_month"),
             [] { return tx(QStringLiteral("School calendar"), QStringLiteral("التقويم المدرسي")); }, {}},
        },
        {
            {QStringLiteral("nurse"), QStringLiteral("medical_services"),
             [] { return tx(QStringLiteral("Clinic"), QStringLiteral("العيادة")); }, {}},
            {QStringLiteral("canteen"), QStringLiteral("restaurant"),
             [] { return tx(QStringLiteral("Canteen"), QStringLiteral("المقصف")); }, {}},
        },
        {
            {QStringLiteral("staff-attendance"), QStringLiteral("badge"),
             [] { return tx(QStringLiteral("Staff attendance"), QStringLiteral("دوام الكادر")); },
             [s, o] { return new StaffRegisterScreen(*s, *o); }},
            {QStringLiteral("staff-leave"), QStringLiteral("beach_access"),
             [] { return tx(QStringLiteral("My leave"), QStringLiteral("إجازاتي")); }, {}},
        },
        {
            {QStringLiteral("behaviour"), QStringLiteral("psychology"),
             [] { return tx(QStringLiteral("Behaviour notes"), QStringLiteral("ملاحظات السلوك")); }, {}},
            {QStringLiteral("counselling"), QStringLiteral("psychology"),
             [] { return tx(QStringLiteral("Counselling"), QStringLiteral("الإرشاد النفسي")); }, {}},
        },
    };
    // Example: with teacher-marks and teacher-homework granted, the first card shows only "Enter
    // marks", because homework has no page. A card in which no entry passes gets no frame at all,
    // because box is made only with its first row.
    for (const auto &entries : cards) {
        QFrame *box = nullptr;
        for (const HomeEntry &entry : entries) {
            if (!session.screen(entry.key) || !entry.page) continue;
            if (!box) {
                box = card(this, 10);
                layout->addWidget(box);
            }
            auto *row = new EntryRow(entry.icon, entry.label(), box);
            row->setObjectName(entry.key);
            // The factory is copied out of the entry because cards is a local list that ends with
            // the constructor. The click lambda owns its copy and builds a fresh screen on every
            // click.
            const auto page = entry.page;
            connect(row, &Clickable::clicked, row, [row, page] { openPage(row, page()); });
            box->layout()->addWidget(row);
        }
    }

    // This counts grants, not built pages: a teacher granted only homework counts as having
    // teacher entries even though no row was shown for it.
    const bool teacherEntries = anyOf(session, {"teacher-marks", "teacher-homework", "teacher-announcements"});
    // With teacher-attendance, the today card and an outlined web button are added, whatever else
    // is granted.
    if (session.screen(QStringLiteral("teacher-attendance"))) {
        // The teacher's today card: lessons, classes and their registers, writes that wait.
        _today = new TeacherToday(session, outbox, this);
        layout->addWidget(_today);
        auto *web = outlinedButton(tx(QStringLiteral("Open the system on the web"), QStringLiteral("فتح النظام على الويب")), this);
        web->setIcon(symbol(QStringLiteral("open_in_new"), ThemeColors::current().primary));
        connect(web, &QPushButton::clicked, this, [openWeb] { openWeb(); });
        layout->addWidget(web);
        _web = web;
    } else if (!teacherEntries) {
        // The welcome card is left out when admin-home, staff-attendance or staff-leave is
        // granted. The filled web button is added either way.
        if (!anyOf(session, {"admin-home", "staff-attendance", "staff-leave"})) {
            _welcome = new WelcomeCard(this);
            layout->addWidget(_welcome);
        }
        auto *web = filledButton(tx(QStringLiteral("Open the system on the web"), QStringLiteral("فتح النظام على الويب")), this);
        connect(web, &QPushButton::clicked, this, [openWeb] { openWeb(); });
        layout->addWidget(web);
        _web = web;
    }
}

// Searches all descendants, so the rows of every card are returned together.
QList<EntryRow *> StaffEntries::entries() const { return findChildren<EntryRow *>(); }

}  // namespace pelorin
