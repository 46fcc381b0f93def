/*
 * Builds a parent's part of the home tab: a row of checkable name chips, made only when there are
 * two or more children, above a box that holds the chosen child's hero card and tile grid. A chip
 * click calls select, which re-syncs every chip's checked state and, only when the index really
 * changes, rebuilds the box through _buildChild; the click then emits childChosen so the owner can
 * remember the choice. _buildChild throws away the previous hero, grid or note and builds new ones
 * from that child's JSON object. childTiles supplies the entries whose page factories capture the
 * session and the child.
 */
#include "features/home/family_view.h"

#include "core/session.h"
#include "features/child/child_hero.h"
#include "features/child/child_screens.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pelorin {

namespace {
// Chip height and the diameter of the circle that holds the initial; sizeHint and paintEvent both
// build their geometry from these two numbers.
constexpr int kChipHeight = 44;
constexpr int kChipInitial = 28;
}  // namespace

ChildChip::ChildChip(const QString &firstName, QWidget *parent) : QAbstractButton(parent) {
    setText(firstName);
    setAccessibleName(firstName);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(fontFor(TextStyle::label));
}

QSize ChildChip::sizeHint() const {
    const int advance = fontMetrics().horizontalAdvance(text());
    // Width is 8 of leading padding, the 28 circle, a 10 gap, the name's advance and 18 of
    // trailing padding; a name 40 wide gives 8+28+10+40+18 = 104 by 44.
    return {8 + kChipInitial + 10 + advance + 18, kChipHeight};
}

void ChildChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // Insetting by half a pixel puts the 1px outline on pixel centres, so antialiasing does not
    // clip it at the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::brandTeal);
    } else {
        painter.setPen(QPen(withAlpha(ThemeColors::current().onSurface, 0.18), 1));
        painter.setBrush(ThemeColors::current().surface);
    }
    // A corner radius of half the height turns the rectangle into a pill with round ends.
    painter.drawRoundedRect(box, height() / 2.0, height() / 2.0);
    // The focus ring sits 1px inside the outline, so keyboard focus still shows on a checked chip
    // filled with teal.
    if (hasFocus()) {
        painter.setPen(QPen(ThemeColors::current().primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), height() / 2.0, height() / 2.0);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int top = (height() - kChipInitial) / 2;
    // The circle sits 8 in from the leading edge; in right-to-left it mirrors, so a chip 104 wide
    // puts it at x = 104-8-28 = 68.
    const QRect circle(rtl ? width() - 8 - kChipInitial : 8, top, kChipInitial, kChipInitial);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::mint);
    painter.drawEllipse(circle);
    painter.setPen(palette::brandTeal);
    painter.setFont(brandFont(14, QFont::Bold));
    // Only the first character of the name goes in the circle; an empty name leaves it blank.
    painter.drawText(circle, Qt::AlignCenter, text().left(1));
    painter.setPen(selected ? QColor(Qt::white) : ThemeColors::current().onSurface);
    painter.setFont(font());
    // Both label boxes are width-54 wide and keep a 10 gap from the circle: at width 104,
    // left-to-right gives x 46 width 50, right-to-left gives x 8 width 50, ending at 58, ten short
    // of the circle at 68.
    const QRect label = rtl ? QRect(8, 0, width() - 8 - kChipInitial - 18, height())
                            : QRect(8 + kChipInitial + 10, 0, width() - kChipInitial - 26, height());
    painter.drawText(label, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}

QList<HomeEntry> childTiles(Session &session, const QJsonObject &child) {
    // The page factories capture a pointer rather than the reference, so each tile opens pages on
    // this same session; the session must outlive the returned entries, while the child is copied
    // into each lambda.
    Session *s = &session;
    // Tiles whose pages are not built yet carry no page and stay hidden.
    return {
        {QStringLiteral("bus"), QStringLiteral("directions_bus"),
         [] { return tx(QStringLiteral("School bus"), QStringLiteral("الباص")); }, {}},
        {QStringLiteral("attendance"), QStringLiteral("fact_check"),
         [] { return tx(QStringLiteral("Attendance"), QStringLiteral("الحضور")); },
         [s, child] { return new AttendanceScreen(*s, child); }},
        {QStringLiteral("homework"), QStringLiteral("menu_book"),
         [] { return tx(QStringLiteral("Homework"), QStringLiteral("الواجبات")); },
         [s, child] { return new HomeworkScreen(*s, child); }},
        {QStringLiteral("marks"), QStringLiteral("workspace_premium"),
         [] { return tx(QStringLiteral("Marks"), QStringLiteral("العلامات")); },
         [s, child] { return new MarksScreen(*s, child); }},
        {QStringLiteral("timetable"), QStringLiteral("calendar_view_week"),
         [] { return tx(QStringLiteral("Timetable"), QStringLiteral("برنامج الحصص")); },
         [s, child] { return new TimetableScreen(*s, child); }},
        {QStringLiteral("events"), QStringLiteral("celebration"),
         [] { return tx(QStringLiteral("Trips and events"), QStringLiteral("الرحلات والفعاليات")); }, {}},
        {QStringLiteral("leave"), QStringLiteral("event_busy"),
         [] { return tx(QStringLiteral("Absence request"), QStringLiteral("إذن غياب")); }, {}},
        {QStringLiteral("fees"), QStringLiteral("payments"),
         [] { return tx(QStringLiteral("Fees"), QStringLiteral("الأقساط")); }, {}},
        {QStringLiteral("calendar"), QStringLiteral("calendar_month"),
         [] { return tx(QStringLiteral("School calendar"), QStringLiteral("التقويم المدرسي")); }, {}},
    };
}

FamilyView::FamilyView(Session &session, QJsonArray children, int selected, QWidget *parent)
    : QWidget(parent), _session(session), _children(std::move(children)),
      _selected(std::clamp(selected, 0, int(_children.size()) - 1)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // With a single child no chips are made, _chips stays empty and select only swaps the child
    // box.
    if (_children.size() >= 2) {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *row = new QWidget;
        auto *chips = new QHBoxLayout(row);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(8);
        for (int i = 0; i < _children.size(); ++i) {
            auto *chip = new ChildChip(
                _children[i].toObject().value(QStringLiteral("first_name")).toString(), row);
            chip->setChecked(i == _selected);
            // Each lambda captures its own i, so a chip always reports its position in the array.
            connect(chip, &QAbstractButton::clicked, this, [this, i] {
                // Rebuilding first means listeners of childChosen already see the new hero and
                // tiles.
                select(i);
                Q_EMIT childChosen(i);
            });
            chips->addWidget(chip);
            _chips << chip;
        }
        chips->addStretch(1);
        scroll->setWidget(row);
        scroll->setFixedHeight(kChipHeight + 4);
        layout->addWidget(scroll);
    }
    auto *box = new QWidget(this);
    _childBox = new QVBoxLayout(box);
    _childBox->setContentsMargins(0, 0, 0, 0);
    _childBox->setSpacing(16);
    layout->addWidget(box);
    _buildChild();
}

void FamilyView::select(int index) {
    if (index < 0 || index >= _children.size()) return;
    // Chips are re-synced before the equality test because clicking the already checked chip
    // toggles it off; select then checks it again and returns without a rebuild.
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setChecked(i == index);
    if (index == _selected) return;
    _selected = index;
    _buildChild();
}

void FamilyView::_buildChild() {
    // Each old widget leaves the layout at once, while deleteLater postpones its destruction to
    // the event loop, after the current event has finished.
    for (QWidget *old : {static_cast<QWidget *>(_hero), static_cast<QWidget *>(_tiles), _soon})
        if (old) {
            _childBox->removeWidget(old);
            old->deleteLater();
        }
    _hero = nullptr;
    _tiles = nullptr;
    _soon = nullptr;
    const QJsonObject child = _children[_selected].toObject();
    _hero = new ChildHero(_session, child, _session.screen(QStringLiteral("attendance")));
    _childBox->addWidget(_hero);
    _tiles = tilesFor(_session, childTiles(_session, child));
    // tilesFor drops entries the session does not grant and those without a page, so an empty grid
    // means none of the child's built pages is granted; the unparented grid is deleted straight
    // away and the note takes its place.
    if (_tiles->count() == 0) {
        delete _tiles;
        _tiles = nullptr;
        _soon = new EmptyNote(
            QStringLiteral("schedule"),
            tx(QStringLiteral("Coming soon to the app: attendance, marks, homework, the bus and messages."),
               QStringLiteral("قريباً في التطبيق: الحضور، العلامات، الواجبات، الباص والرسائل.")));
        _childBox->addWidget(_soon);
    } else {
        _childBox->addWidget(_tiles);
    }
}

}  // namespace pelorin
