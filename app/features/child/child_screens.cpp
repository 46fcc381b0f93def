/*
 * Builds the four read-only pages about one child. ChildPage lays out a top bar and a CachedView
 * of "children/<id>/<what>". Each screen hands that view a static builder that turns the fetched
 * record into a list of widgets, reading marks, statuses and due dates through the child rules.
 * The timetable keeps its chosen day and its current chips and lesson box in a shared State, so a
 * chip click refills only the lesson list and a rebuilt view opens on the same day. FlowBox wraps
 * the term pills of the marks page, and Lesson is the card of one period.
 */
#include "features/child/child_screens.h"

#include "core/clock.h"
#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "features/child/child_rules.h"
#include "features/child/homework_card.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

// Wraps its children onto as many lines as they need, in the reading direction.
class FlowBox final : public QWidget {
public:
    explicit FlowBox(QWidget *parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void add(QWidget *child) {
        child->setParent(this);
        _children << child;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Lets the parent layout ask how tall the wrapped children are at a given width.
    int heightForWidth(int width) const override { return _place(width, false); }
    // The hint measures at no less than 200 pixels, so a box that has no usable width yet still
    // reports a height.
    QSize sizeHint() const override { return {200, _place(std::max(width(), 200), false)}; }

protected:
    // Children are moved only here; heightForWidth and sizeHint measure with the same walk but
    // leave every child where it is.
    void resizeEvent(QResizeEvent *) override { _place(width(), true); }

private:
    // Walks the children in order and starts a new line when the next one would pass `width`; it
    // returns the total height and moves children only when `apply` is set. With width 100, gap 6
    // and three children 40 wide, the first two go to x 0 and x 46. The third would end at 92 + 40
    // = 132 > 100, so it wraps to x 0 on the next line.
    int _place(int width, bool apply) const {
        constexpr int gap = 6;
        int x = 0, y = 0, line = 0;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (QWidget *child : _children) {
            const QSize size = child->sizeHint();
            // A child at the start of a line is never moved down, so one wider than the box
            // overflows on a line of its own.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + gap;
                line = 0;
            }
            if (apply) {
                // In right-to-left the same offset is measured from the right edge: a 40-wide
                // child at x 46 in a 200-wide box goes to 200 - 46 - 40 = 114.
                const int left = rtl ? width - x - size.width() : x;
                child->setGeometry(left, y, size.width(), size.height());
            }
            x += size.width() + gap;
            line = std::max(line, size.height());
        }
        return y + line;
    }
    QList<QWidget *> _children;
};

// The side margins equal `padding` and top and bottom are 2 less, so 16 gives 16, 14, 16, 14.
QFrame *plainCard(int padding = 16) {
    auto *frame = new QFrame;
    setKind(frame, "card");
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding - 2, padding, padding - 2);
    layout->setSpacing(6);
    return frame;
}

QLabel *boldLabel(const QString &text, TextStyle style = TextStyle::titleSmall) {
    auto *label = new QLabel(text);
    label->setFont(fontFor(style));
    label->setWordWrap(true);
    return label;
}

EmptyNote *emptyNote(const QString &icon, const QString &text) { return new EmptyNote(icon, text); }

// The result panel of the marks page: dark teal, the result at the start, the percent at the end.
class ResultPanel final : public QWidget {
public:
    // The percent label is added only when "percent" is present and not null. It is written
    // through numberText, so 87.0 reads "87%".
    ResultPanel(const QString &result, const QJsonValue &percent, QWidget *parent = nullptr)
        : QWidget(parent) {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(22, 18, 22, 18);
        auto *text = new QLabel(result, this);
        text->setObjectName(QStringLiteral("result"));
        QFont font = fontFor(TextStyle::titleSmall);
        text->setFont(font);
        text->setStyleSheet(QStringLiteral("color: white;"));
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        if (!percent.isNull() && !percent.isUndefined()) {
            auto *value = new QLabel(numberText(percent) + QStringLiteral("%"), this);
            value->setObjectName(QStringLiteral("percent"));
            value->setFont(brandFont(scaled(30), QFont::Bold));
            value->setStyleSheet(QStringLiteral("color: #5FD3B5;"));
            value->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            layout->addWidget(value);
        }
    }

protected:
    // The teal rounded background is painted by hand, with no pen, so the panel needs no style
    // sheet of its own.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::brandTeal);
        painter.drawRoundedRect(rect(), 26, 26);
    }
};

}  // namespace

// ---- ChildPage

QString ChildPage::pathFor(const QJsonObject &child, const QString &what) {
    const QJsonValue id = child.value(QStringLiteral("id"));
    // A numeric id is written as a whole number, so 42 gives "children/42/attendance". A text id
    // is used as it is, and any other value gives an empty segment.
    const QString text = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    return QStringLiteral("children/") + text + QLatin1Char('/') + what;
}

// `_view` is made in the initializer list from `_child`. This works because `_child` is declared
// before `_view`, so it has already been moved in.
ChildPage::ChildPage(Session &session, QJsonObject child, std::function<QString()> title,
                     QString what, CachedView::Builder builder, QWidget *parent)
    : QWidget(parent), _child(std::move(child)),
      _view(new CachedView(session, pathFor(_child, what), std::move(builder))) {
    setObjectName(QStringLiteral("scaffold"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QFrame(this);
    setKind(bar, "topBar");
    bar->setFixedHeight(toolbarFor());
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 16, 4);
    auto *back = iconButton(QStringLiteral("arrow_back"), QString(), bar);
    connect(back, &QPushButton::clicked, this, [this] {
        // The back button closes the top of the app's stack; when no PelorinApp is found above the
        // page the click does nothing.
        if (auto *app = PelorinApp::of(this)) app->stack()->requestClose();
    });
    barLayout->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *name = mutedLabel(_child.value(QStringLiteral("first_name")).toString(), bar);
    name->setObjectName(QStringLiteral("childName"));
    name->setWordWrap(false);
    QFont small = fontFor(TextStyle::bodySmall);
    name->setFont(small);
    auto *heading = new QLabel(bar);
    heading->setObjectName(QStringLiteral("pageTitle"));
    heading->setFont(fontFor(TextStyle::title));
    titles->addWidget(name);
    titles->addWidget(heading);
    barLayout->addLayout(titles, 1);
    layout->addWidget(bar);
    _view->setParent(this);
    layout->addWidget(_view, 1);
    // The back label, arrow and heading are set inside the language callback so they follow a
    // change of language. `title` is called again each time rather than read once.
    onLanguage(this, [back, heading, title] {
        const QString label = tx(QStringLiteral("Back"), QStringLiteral("رجوع"));
        back->setToolTip(label);
        back->setAccessibleName(label);
        // Back points towards the reading start: to the right in Arabic.
        const QImage arrow = symbolPixmap(QStringLiteral("arrow_back"), PelorinShades::current().inkText,
                                          24, false, 2.0)
                                 .toImage();
        // The arrow image is flipped left to right whenever the language is not English.
        QPixmap shown = QPixmap::fromImage(isEnglish() ? arrow : arrow.mirrored(true, false));
        // The ratio matches the 2.0 the symbol was drawn at.
        shown.setDevicePixelRatio(2.0);
        back->setIcon(QIcon(shown));
        heading->setText(title());
    });
    // Focus given to the page passes on to the cached view.
    setFocusProxy(_view);
}

// ---- AttendanceScreen

AttendanceScreen::AttendanceScreen(Session &session, QJsonObject child, QWidget *parent)
    : ChildPage(session, std::move(child),
                [] { return tx(QStringLiteral("Attendance"), QStringLiteral("الحضور")); },
                QStringLiteral("attendance"), &AttendanceScreen::build, parent) {}

// Always shows the three yearly counts in the fixed order absent, late, excused, each in its own
// card, then the recent days or a note.
QList<QWidget *> AttendanceScreen::build(const QJsonObject &data) {
    QList<QWidget *> items;
    items << new SectionTitle(tx(QStringLiteral("This year"), QStringLiteral("هذا العام")));
    auto *numbers = new QWidget;
    auto *row = new QHBoxLayout(numbers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QJsonObject counts = data.value(QStringLiteral("counts")).toObject();
    for (const char *status : {"absent", "late", "excused"}) {
        const QJsonValue count = counts.value(QLatin1String(status));
        // A missing or null count reads "0" and a text count is shown as sent; a number goes
        // through numberText, so 3.0 shows "3".
        const QString value = count.isUndefined() || count.isNull() ? QStringLiteral("0")
                              : count.isString()                   ? count.toString()
                                                                   : numberText(count);
        const StatusLook look = attendanceStatus(QLatin1String(status));
        auto *box = plainCard(14);
        box->layout()->addWidget(new BigNumber(value, look.label, look.colour));
        row->addWidget(box, 1);
    }
    items << numbers;
    items << new SectionTitle(tx(QStringLiteral("Latest days"), QStringLiteral("آخر الأيام")));
    const QJsonArray recent = data.value(QStringLiteral("recent")).toArray();
    // With no recent days the page ends with this note under the yearly numbers.
    if (recent.isEmpty()) {
        items << emptyNote(QStringLiteral("check_circle"),
                           tx(QStringLiteral("No absences or late days this year"),
                              QStringLiteral("لا غياب ولا تأخير هذا العام")));
        return items;
    }
    auto *list = plainCard(16);
    auto *lines = static_cast<QVBoxLayout *>(list->layout());
    lines->setSpacing(10);
    bool first = true;
    for (const auto &value : recent) {
        const QJsonObject day = value.toObject();
        // A divider goes between rows, never above the first.
        if (!first) lines->addWidget(divider());
        first = false;
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QDate date = fromServerDate(day.value(QStringLiteral("date")).toString());
        texts->addWidget(boldLabel(formatDate(date, QStringLiteral("MMMEd"))));
        const QJsonValue note = day.value(QStringLiteral("note"));
        // The note line appears only when "note" is a string; null or missing gives no second
        // line.
        if (note.isString()) texts->addWidget(mutedLabel(note.toString()));
        row->addLayout(texts, 1);
        // Any status other than present, absent or late gets the excused pill.
        const StatusLook look = attendanceStatus(day.value(QStringLiteral("status")).toString());
        row->addWidget(new Pill(look.label, look.colour), 0, Qt::AlignVCenter);
        lines->addLayout(row);
    }
    items << list;
    return items;
}

// ---- MarksScreen

MarksScreen::MarksScreen(Session &session, QJsonObject child, QWidget *parent)
    : ChildPage(session, std::move(child),
                [] { return tx(QStringLiteral("Marks"), QStringLiteral("العلامات")); },
                QStringLiteral("marks"), &MarksScreen::build, parent) {}

QList<QWidget *> MarksScreen::build(const QJsonObject &data) {
    const QJsonArray subjects = data.value(QStringLiteral("subjects")).toArray();
    // With no subjects the page is only this note, and the result panel is not shown.
    if (subjects.isEmpty())
        return {emptyNote(QStringLiteral("workspace_premium"),
                          tx(QStringLiteral("No marks yet"), QStringLiteral("لا علامات بعد")))};
    QList<QWidget *> items;
    items << new ResultPanel(resultText(data.value(QStringLiteral("result"))),
                             data.value(QStringLiteral("percent")));
    const QJsonArray terms = data.value(QStringLiteral("terms")).toArray();
    for (const auto &value : subjects) {
        const QJsonObject subject = value.toObject();
        auto *box = plainCard(16);
        auto *lines = static_cast<QVBoxLayout *>(box->layout());
        lines->setSpacing(10);
        auto *first = new QHBoxLayout;
        first->addWidget(boldLabel(subject.value(QStringLiteral("name")).toString()), 1);
        // The headline reads like "15 / 20". Its colour is picked by the lambda each time the ink
        // is needed, so a theme change recolours it; the "fails" property exposes the same state.
        const bool fails = headlineFails(subject);
        auto *mark = new InkLabel(
            markText(headlineMark(subject)) + QStringLiteral(" / ") +
                numberText(subject.value(QStringLiteral("max"))),
            [fails] {
                return fails ? PelorinShades::current().stopText
                             : ThemeColors::current().onSurface;
            });
        mark->setObjectName(QStringLiteral("headline"));
        mark->setProperty("fails", fails);
        mark->setFont(brandFont(scaled(18), QFont::Bold));
        first->addWidget(mark, 0, Qt::AlignVCenter);
        lines->addLayout(first);
        // Each term mark becomes a teal pill named from the record's top-level "terms", e.g. "Term
        // 1: 17". An unknown term id leaves the name empty, giving ": 17".
        const QJsonArray marks = subject.value(QStringLiteral("terms")).toArray();
        if (!marks.isEmpty()) {
            auto *pills = new FlowBox;
            for (const auto &entry : marks) {
                const QJsonObject term = entry.toObject();
                pills->add(new Pill(termName(terms, term.value(QStringLiteral("term_id"))) +
                                        QStringLiteral(": ") +
                                        markText(term.value(QStringLiteral("mark"))),
                                    palette::brandTeal));
            }
            lines->addWidget(pills);
        }
        items << box;
    }
    return items;
}

// ---- HomeworkScreen

HomeworkScreen::HomeworkScreen(Session &session, QJsonObject child, QWidget *parent)
    : ChildPage(session, std::move(child),
                [] { return tx(QStringLiteral("Homework"), QStringLiteral("الواجبات")); },
                QStringLiteral("homework"), &HomeworkScreen::build, parent) {}

QList<QWidget *> HomeworkScreen::build(const QJsonObject &data) {
    const QJsonArray homework = data.value(QStringLiteral("homework")).toArray();
    if (homework.isEmpty())
        return {emptyNote(QStringLiteral("menu_book"),
                          tx(QStringLiteral("No homework right now"), QStringLiteral("لا واجبات الآن")))};
    // Upcoming items keep the order sent and earlier ones come in reverse. Cards get `false` and
    // no remove callback, so they show neither the section nor a remove button.
    const HomeworkSplit split = splitHomework(homework);
    QList<QWidget *> items;
    if (!split.comingUp.isEmpty()) {
        items << new SectionTitle(tx(QStringLiteral("Coming up"), QStringLiteral("القادمة")));
        for (const auto &item : split.comingUp) items << new HomeworkCard(item.toObject(), false);
    }
    if (!split.earlier.isEmpty()) {
        items << new SectionTitle(tx(QStringLiteral("Earlier"), QStringLiteral("السابقة")));
        for (const auto &item : split.earlier) items << new HomeworkCard(item.toObject(), false);
    }
    return items;
}

// ---- TimetableScreen

TimetableScreen::TimetableScreen(Session &session, QJsonObject child, QWidget *parent)
    : TimetableScreen(session, std::move(child),
                      std::make_shared<State>(State{timetableDay(clock().today()), {}, {}}), parent) {}

// The builder holds its own copy of the pointer, so it reaches the same State as `_state` whenever
// it runs.
TimetableScreen::TimetableScreen(Session &session, QJsonObject child, std::shared_ptr<State> state,
                                 QWidget *parent)
    : ChildPage(session, std::move(child),
                [] { return tx(QStringLiteral("Timetable"), QStringLiteral("برنامج الحصص")); },
                QStringLiteral("timetable"),
                [state](const QJsonObject &data) { return _build(state, data); }, parent),
      _state(std::move(state)) {}

QList<QWidget *> TimetableScreen::_build(const std::shared_ptr<State> &state,
                                         const QJsonObject &data) {
    // With no lessons the page is only this note, and `state` keeps whatever chips and lesson box
    // it pointed at before.
    if (data.value(QStringLiteral("lessons")).toArray().isEmpty())
        return {emptyNote(QStringLiteral("calendar_view_week"),
                          tx(QStringLiteral("The timetable is not published yet"),
                             QStringLiteral("لم يُنشر برنامج الحصص بعد")))};
    const QJsonArray days = data.value(QStringLiteral("days")).toArray();
    // The selected day is used when the timetable lists it; otherwise the first listed day is
    // used.
    const int shown = shownDay(state->selected, days);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chip row scrolls sideways only; it never scrolls vertically.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *chips = new ChoiceChips;
    QStringList labels;
    for (const auto &day : days) labels << weekdayName(day.toInt());
    chips->setChoices(labels);
    // Chip i stands for days[i], and the chip whose day equals `shown` starts selected.
    for (int i = 0; i < days.size(); ++i) {
        if (days[i].toInt() == shown) chips->setSelected(i);
        // Selected: filled dark teal with a white label, and no check mark.
        chips->chip(i)->setStyleSheet(QStringLiteral(
            "QPushButton:checked { background: #0C3A38; border-color: #0C3A38; color: white; "
            "font-weight: 600; }"));
    }
    scroll->setWidget(chips);
    // The row's height is fixed at 14 pixels above the chips' own hint.
    scroll->setFixedHeight(chips->sizeHint().height() + 14);
    // The QPointer lets dayChips() reach the current chips and clears itself once they are
    // destroyed.
    state->chips = chips;

    auto *lessons = new QWidget;
    auto *list = new QVBoxLayout(lessons);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    _fillLessons(lessons, data, shown);
    state->lessons = lessons;

    // The connection uses `lessons` as its context, so it ends when that box is destroyed. Index i
    // maps back to days[i]: index 2 of [0, 1, 3] selects day 3. Storing it keeps that day when the
    // view builds again.
    QObject::connect(chips, &ChoiceChips::chosen, lessons, [state, data, days](int index) {
        state->selected = days[index].toInt();
        if (state->lessons) _fillLessons(state->lessons, data, state->selected);
    });
    return {scroll, lessons};
}

void TimetableScreen::_fillLessons(QWidget *box, const QJsonObject &data, int day) {
    auto *list = static_cast<QVBoxLayout *>(box->layout());
    // Empties the box first; its widgets are handed to deleteLater, so they are destroyed once
    // control returns to the event loop.
    while (QLayoutItem *item = list->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const QJsonArray periods = data.value(QStringLiteral("periods")).toArray();
    int count = 0;
    for (const auto &value : data.value(QStringLiteral("lessons")).toArray()) {
        const QJsonObject lesson = value.toObject();
        // The default of -1 keeps a lesson with no day from matching Sunday, which is 0.
        if (lesson.value(QStringLiteral("day")).toInt(-1) != day) continue;
        std::optional<QJsonObject> period;
        // The first period whose "number" equals the lesson's "period" as a JSON value wins, so 3
        // matches 3 but not "3". With no match `period` stays empty and the card shows no start
        // time.
        for (const auto &p : periods)
            if (p.toObject().value(QStringLiteral("number")) == lesson.value(QStringLiteral("period"))) {
                period = p.toObject();
                break;
            }
        list->addWidget(new Lesson(lesson, period, box));
        ++count;
    }
    // A day with no lessons gets the note instead of an empty list.
    if (count == 0)
        list->addWidget(new EmptyNote(QStringLiteral("beach_access"),
                                      tx(QStringLiteral("No lessons on this day."),
                                         QStringLiteral("لا دروس في هذا اليوم.")),
                                      {}, box));
}

// ---- Lesson

Lesson::Lesson(const QJsonObject &lesson, const std::optional<QJsonObject> &period, QWidget *parent)
    : QFrame(parent) {
    setKind(this, "card");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    auto *time = new QWidget(this);
    // The time column is 64 pixels scaled by the text factor held between 1 and 2: 1.5 gives 96,
    // and 3 is held to 2, giving 128.
    time->setFixedWidth(int(std::lround(64 * std::clamp(textFactor(), 1.0, 2.0))));
    auto *timeColumn = new QVBoxLayout(time);
    timeColumn->setContentsMargins(0, 0, 0, 0);
    timeColumn->setSpacing(0);
    // Without a matching period the start time is an empty label.
    const QString startsAt = period ? period->value(QStringLiteral("starts_at")).toString() : QString();
    auto *start = new QLabel(startsAt, time);
    start->setObjectName(QStringLiteral("startsAt"));
    start->setFont(brandFont(scaled(18), QFont::Bold));
    timeColumn->addWidget(start);
    const QString number = numberText(lesson.value(QStringLiteral("period")));
    auto *which = mutedLabel(tx(QStringLiteral("Lesson "), QStringLiteral("الحصة ")) + number, time);
    which->setFont(fontFor(TextStyle::caption));
    timeColumn->addWidget(which);
    row->addWidget(time, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *subject = boldLabel(lesson.value(QStringLiteral("subject")).toString());
    subject->setObjectName(QStringLiteral("subject"));
    texts->addWidget(subject);
    QStringList who;
    // Teacher and room are joined with " · " and empty ones are skipped; when both are empty there
    // is no second line.
    for (const char *key : {"teacher", "room"}) {
        const QString text = lesson.value(QLatin1String(key)).toString();
        if (!text.isEmpty()) who << text;
    }
    if (!who.isEmpty()) texts->addWidget(mutedLabel(who.join(QStringLiteral(" · "))));
    row->addLayout(texts, 1);
}

}  // namespace pelorin
