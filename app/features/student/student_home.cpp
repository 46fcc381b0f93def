/*
 * Builds a student's home tab from the session: with no linked child it shows only a note,
 * otherwise it takes the first child record and stacks that student's hero panel, a row of quick
 * buttons and a grid of tiles. Each quick button and tile comes from a HomeEntry holding a key, an
 * icon, a label function and a page factory. A quick button is made only when session.screen(key)
 * reports that page, and its factory runs on each click, so every click builds a new page. When
 * neither buttons nor tiles survive, a coming-soon note takes the grid's place.
 */
#include "features/student/student_home.h"

#include "core/session.h"
#include "features/child/child_hero.h"
#include "features/child/child_screens.h"
#include "features/home/home_pieces.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// An icon and a label on sand in the light theme, on a dark fill in the dark one.
class QuickButton final : public Clickable {
public:
    QuickButton(const QString &icon, const QString &label, QWidget *parent = nullptr)
        : Clickable(parent), _icon(icon) {
        // The label is also the accessible name, since the visible text sits in a child label that
        // screen readers would not treat as the button's name.
        setAccessibleName(label);
        setMinimumHeight(52);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(8);
        // Stretches on both sides keep the icon and the text centred together inside the button.
        row->addStretch(1);
        _iconLabel = new QLabel(this);
        row->addWidget(_iconLabel);
        auto *text = new QLabel(label, this);
        text->setFont(fontFor(TextStyle::label));
        row->addWidget(text);
        row->addStretch(1);
    }

protected:
    // The icon pixmap is rebuilt on every paint, so it follows the current accent colour and
    // device pixel ratio after a theme or screen change.
    void paintEvent(QPaintEvent *) override {
        const bool dark = themeIsDark();
        _iconLabel->setPixmap(symbolPixmap(_icon, PelorinShades::current().accent, 22, false,
                                           devicePixelRatioF()));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 2-pixel ring in the primary colour marks keyboard focus; without focus no outline is
        // drawn.
        painter.setPen(hasFocus() ? QPen(ThemeColors::current().primary, 2) : Qt::NoPen);
        painter.setBrush(dark ? ThemeColors::current().surface : PelorinShades::current().sandFill);
        // Insetting by one pixel keeps the 2-pixel focus pen inside the widget, so the ring is not
        // clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }

private:
    QString _icon;
    QLabel *_iconLabel;
};

}  // namespace

StudentHome::StudentHome(Session &session, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const QJsonArray children = session.children();
    // An account with no linked child gets only the note, so hero() and tiles() stay null.
    if (children.isEmpty()) {
        layout->addWidget(new EmptyNote(
            QStringLiteral("school"),
            tx(QStringLiteral("Your account is not linked to a class yet. Ask the school office."),
               QStringLiteral("حسابك غير مربوط بصفّ بعد. راجع إدارة المدرسة.")),
            {}, this));
        return;
    }
    // Only the first linked child is used, for the hero and for every page below.
    const QJsonObject student = children.first().toObject();
    // A pointer, copied into each page factory, because the factories run on later clicks after
    // this constructor has returned.
    Session *s = &session;
    _hero = new StudentHero(session, student, session.screen(QStringLiteral("attendance")), this);
    layout->addWidget(_hero);

    const QList<HomeEntry> quick{
        {QStringLiteral("homework"), QStringLiteral("menu_book"),
         [] { return tx(QStringLiteral("Homework"), QStringLiteral("الواجبات")); },
         [s, student] { return new HomeworkScreen(*s, student); }},
        {QStringLiteral("timetable"), QStringLiteral("calendar_view_week"),
         [] { return tx(QStringLiteral("Timetable"), QStringLiteral("الجدول")); },
         [s, student] { return new TimetableScreen(*s, student); }},
    };
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    for (const HomeEntry &entry : quick) {
        // Entries whose screen the session does not report are dropped, so the row may hold two
        // buttons, one or none.
        if (!session.screen(entry.key)) continue;
        auto *button = new QuickButton(entry.icon, entry.label(), this);
        button->setObjectName(entry.key);
        // The factory is copied out because the entry list is local and gone by the time a click
        // arrives.
        const auto page = entry.page;
        // Using the button as context ties the connection to the button's life; each click builds
        // a fresh page from the factory.
        connect(button, &Clickable::clicked, button, [button, page] { openPage(button, page()); });
        row->addWidget(button, 1);
        _quick << button;
    }
    // An empty row is left out, so it adds no gap above the tiles.
    if (!_quick.isEmpty()) layout->addLayout(row);
    layout->addSpacing(4);

    const QList<HomeEntry> tiles{
        {QStringLiteral("attendance"), QStringLiteral("fact_check"),
         [] { return tx(QStringLiteral("Attendance"), QStringLiteral("الحضور")); },
         [s, student] { return new AttendanceScreen(*s, student); }},
        {QStringLiteral("marks"), QStringLiteral("workspace_premium"),
         [] { return tx(QStringLiteral("Marks"), QStringLiteral("العلامات")); },
         [s, student] { return new MarksScreen(*s, student); }},
        // Built by later work: the bus, trips and events, the school calendar.
        {QStringLiteral("bus"), QStringLiteral("directions_bus"),
         [] { return tx(QStringLiteral("School bus"), QStringLiteral("الباص")); }, {}},
        {QStringLiteral("events"), QStringLiteral("celebration"),
         [] { return tx(QStringLiteral("Trips and events"), QStringLiteral("الرحلات والفعاليات")); }, {}},
        {QStringLiteral("calendar"), QStringLiteral("calendar_month"),
         [] { return tx(QStringLiteral("School calendar"), QStringLiteral("التقويم المدرسي")); }, {}},
    };
    _tiles = tilesFor(session, tiles, 2);
    _tiles->setParent(this);
    // The coming-soon note appears only when both the tile grid and the quick row came out empty;
    // the grid is then hidden rather than dropped, so tiles() still returns it.
    if (_tiles->count() == 0 && _quick.isEmpty()) {
        _tiles->hide();
        layout->addWidget(new EmptyNote(
            QStringLiteral("schedule"),
            tx(QStringLiteral("Coming soon to the app: attendance, marks, homework, the bus and messages."),
               QStringLiteral("قريباً في التطبيق: الحضور، العلامات، الواجبات، الباص والرسائل.")),
            {}, this));
    } else {
        layout->addWidget(_tiles);
    }
}

}  // namespace pelorin
