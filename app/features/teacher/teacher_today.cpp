/*
 * Builds the teacher's block on the home page: a note counting outbox writes that still wait, a
 * body listing today's lessons and the teacher's classes with their register marks, and the way
 * into each class's register. TeacherToday owns the note and one TodayBody. It flushes the outbox
 * when it is created and replaces the body whenever a send succeeds, the waiting count falls or a
 * register page is destroyed. TodayBody shows the cached "teacher/today" reply at once, fetches it
 * again and writes the cache before rendering; each render throws away its whole content and
 * builds it anew. Raising the process-wide TodayReload counter makes every live body load again.
 */
#include "features/teacher/teacher_today.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/outbox.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "desktop/pelorin_app.h"
#include "features/teacher/page_frame.h"
#include "features/teacher/register_screen.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"
#include "widgets/skeleton.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// The first two are the subtitle inks for classes whose register is taken or not, passed through
// readable() with the current dark flag before use; the other two colour the TakenDot icons.
const QColor kTakenInk{0x17, 0x78, 0x4B};
const QColor kNotTakenInk{0x9A, 0x54, 0x10};
const QColor kDone{0x1F, 0x9D, 0x63};
const QColor kPending{0xE8, 0x89, 0x1C};

// tx() is given the English and the Arabic text. This label is shared by the class rows' subtitles
// and the TakenDot's accessible name, so both say the same thing.
QString registerTaken() {
    return tx(QStringLiteral("Register taken"), QStringLiteral("أُخذ الحضور"));
}
QString registerNotTaken() {
    return tx(QStringLiteral("Register not taken yet"), QStringLiteral("لم يُؤخذ الحضور بعد"));
}

// Finds the section in the reply's sections list whose numeric id equals the lesson's section_id.
// A missing or non-numeric id, or no match, yields nullopt, which leaves the lesson row without a
// tap and without a TakenDot. Ids are compared as integers, so 7 and 7.0 match.
std::optional<QJsonObject> sectionWithId(const QJsonArray &sections, const QJsonValue &id) {
    if (!id.isDouble()) return std::nullopt;
    for (const auto &value : sections) {
        const auto section = value.toObject();
        const auto own = section.value(QStringLiteral("id"));
        if (own.isDouble() && own.toInteger() == id.toInteger()) return section;
    }
    return std::nullopt;
}

// The chevron points towards the reading end.
class Chevron final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {24, 24}; }

protected:
    // Draws the forward chevron centred in the widget. In right-to-left layouts the pixmap is
    // mirrored, so it still points to the end of the line. A widget 40 pixels wide draws it at x =
    // (40 - 24) / 2 = 8.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QPixmap icon = symbolPixmap(QStringLiteral("chevron_forward"), mutedText(), 24, false,
                                    devicePixelRatioF());
        if (layoutDirection() == Qt::RightToLeft)
            icon = icon.transformed(QTransform().scale(-1, 1));
        painter.drawPixmap((width() - 24) / 2, (height() - 24) / 2, icon);
    }
};

}  // namespace

// ---- TodayReload

void TodayReload::raise() {
    // Increments before emitting, so the value only grows and each raise is a distinct change that
    // every connected body reacts to.
    ++_value;
    Q_EMIT changed(_value);
}

// Created on the first call, and each TodayBody connects to this one instance.
TodayReload &TeacherToday::reload() {
    // Never freed: it lives for the whole run, past the last widget that listens to it.
    static auto *counter = new TodayReload;
    return *counter;
}

// ---- TakenDot

TakenDot::TakenDot(std::optional<QJsonObject> section, QWidget *parent)
    : QWidget(parent), _section(std::move(section)) {
    // A section counts as taken only when its "taken" field is the JSON boolean true; a missing
    // field, null, 1 or "true" all read as not taken.
    _taken = _section && _section->value(QStringLiteral("taken")) == QJsonValue(true);
    setFixedSize(sizeHint());
    // Without a section the dot gets no accessible name and is hidden, and paintEvent draws
    // nothing.
    if (_section) setAccessibleName(_taken ? registerTaken() : registerNotTaken());
    setVisible(_section.has_value());
}

QSize TakenDot::sizeHint() const {
    return {24, 24};
}

void TakenDot::paintEvent(QPaintEvent *) {
    if (!_section) return;
    QPainter painter(this);
    painter.drawPixmap(
        0, 0,
        symbolPixmap(_taken ? QStringLiteral("check_circle") : QStringLiteral("pending"),
                     _taken ? kDone : kPending, 24, true, devicePixelRatioF()));
}

// ---- TodayRow

TodayRow::TodayRow(QWidget *leading, const QString &title, const QString &subtitle,
                   const QColor &subtitleColour, QWidget *trailing, std::function<void()> tap,
                   QWidget *parent)
    : QWidget(parent),
      _title(new QLabel(title, this)),
      _subtitle(new QLabel(subtitle, this)),
      _subtitleColour(subtitleColour),
      _tap(std::move(tap)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(14);
    if (leading) layout->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title->setTextFormat(Qt::PlainText);
    _subtitle->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _subtitle->setWordWrap(true);
    styleText(_title, 15, 600);
    // An invalid colour (lesson rows pass a default QColor) falls back to the muted text style
    // instead of a fixed ink.
    if (subtitleColour.isValid())
        styleText(_subtitle, 13, 400, subtitleColour);
    else
        setKind(_subtitle, "muted");
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    layout->addLayout(texts, 1);
    if (trailing) layout->addWidget(trailing, 0, Qt::AlignVCenter);
    // A screen reader hears title and subtitle as one name joined by a comma; an empty subtitle
    // leaves the title alone.
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    // Only rows with a tap action take keyboard focus, show the hand cursor and receive hover
    // events; hover lets paintEvent draw its highlight on mouse-over.
    if (_tap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    setAttribute(Qt::WA_Hover, bool(_tap));
}

QString TodayRow::title() const {
    return _title->text();
}
QString TodayRow::subtitle() const {
    return _subtitle->text();
}

// Looks at the first layout item, which is the leading widget when one was given. A QLabel there
// (the lesson time) gives its text. A class row's icon tile gives empty. So does a row with no
// leading widget, whose first item is the text layout.
QString TodayRow::leadingText() const {
    auto *layout = this->layout();
    if (!layout || layout->count() == 0) return {};
    if (auto *label = qobject_cast<QLabel *>(layout->itemAt(0)->widget())) return label->text();
    return {};
}

void TodayRow::tap() {
    if (_tap) _tap();
}

void TodayRow::mouseReleaseEvent(QMouseEvent *event) {
    // Fires only for a left-button release inside the row, so dragging off the row before
    // releasing cancels the tap; every other release goes to the base class.
    if (_tap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TodayRow::keyPressEvent(QKeyEvent *event) {
    // Return, Enter and Space activate a tappable row the way they would a button; other keys and
    // untappable rows go to the base class.
    if (_tap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                 event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TodayRow::paintEvent(QPaintEvent *) {
    // Paints only a faint rounded highlight, and only on a tappable row that is under the mouse or
    // focused; the labels paint themselves.
    if (!_tap || !(underMouse() || hasFocus())) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(PelorinShades::current().inkText, 0.06));
    painter.drawRoundedRect(rect(), 12, 12);
}

// ---- TodayBody

TodayBody::TodayBody(Session &session, Open open, QWidget *parent)
    : QWidget(parent), _session(session), _open(std::move(open)), _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    // A cached reply is shown straight away, and its cache time becomes _fetchedAt, which the
    // offline banner shows if the fresh load then fails.
    if (const auto cached = session.storage().readCache(QStringLiteral("teacher/today"))) {
        _data = cached->data;
        _fetchedAt = cached->at;
    }
    // Each raise of the shared counter fetches again; language and theme changes only re-render
    // the data already held.
    connect(&TeacherToday::reload(), &TodayReload::changed, this, [this] { _startLoad(); });
    onLanguage(this, [this] { _render(); });
    onTheme(this, [this] { _render(); });
    _startLoad();
}

void TodayBody::_startLoad() {
    _load();
}

QCoro::Task<> TodayBody::_load() {
    // The body can be deleted while the request is in flight, so self is checked before members
    // are touched after each await.
    QPointer<TodayBody> self(this);
    // The session outlives every screen in the program; a test may end it sooner.
    QPointer<Session> session(&_session);
    std::optional<QJsonObject> result;
    // An ApiException leaves result empty, so API errors fall into the failed branch below instead
    // of escaping the coroutine.
    try {
        auto task = session->api().get(QStringLiteral("teacher/today"));
        result = co_await task;
    } catch (const ApiException &) {
    }
    // On failure the data already held (cached or fetched earlier) is kept; _failed only adds the
    // offline banner, or the retry note when there is no data.
    if (!result) {
        if (self) {
            _failed = true;
            _render();
        }
        co_return;
    }
    if (!session) co_return;
    // The fresh reply is written to the cache before it is shown, and _fetchedAt becomes the
    // clock's current time rather than the cache's time.
    auto writing = session->storage().writeCache(QStringLiteral("teacher/today"), *result);
    co_await writing;
    if (!self) co_return;
    _data = result;
    _fetchedAt = clock().now();
    _failed = false;
    _render();
}

// Collects label texts in findChildren order, skipping empty labels and labels hidden within the
// content; before the first render the list is empty.
QStringList TodayBody::texts() const {
    QStringList texts;
    if (!_content) return texts;
    for (auto *label : _content->findChildren<QLabel *>())
        if (!label->text().isEmpty() && label->isVisibleTo(_content)) texts << label->text();
    return texts;
}

// Rebuilds everything from _data and _failed. The old content is hidden at once but only deleted
// later, because render also runs from the retry note's own callback, which lives inside that
// content. The row lists are cleared so they only hold rows of the new content.
void TodayBody::_render() {
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _lessonRows.clear();
    _classRows.clear();
    _content = new QWidget(this);
    auto *layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _layout->addWidget(_content);

    // With no data at all, a failed load shows a retry note and otherwise a skeleton stands in
    // while the first load runs. Retry clears _failed and renders before loading, so the skeleton
    // shows during the new attempt.
    if (!_data) {
        if (_failed)
            layout->addWidget(
                new EmptyNote(QStringLiteral("cloud_off"), couldNotLoadText(), [this] {
                    _failed = false;
                    _render();
                    _startLoad();
                }));
        else
            layout->addWidget(new Skeleton(5, false));
        Q_EMIT rendered();
        return;
    }

    const auto &data = *_data;
    // The offline banner appears only when a failed refresh leaves older data on screen that has a
    // known fetch time.
    if (_failed && _fetchedAt) layout->addWidget(new OfflineBanner(*_fetchedAt));
    const auto dayOff = data.value(QStringLiteral("day_off"));
    // A string day_off adds a note, but the lessons and classes still follow it.
    if (dayOff.isString())
        layout->addWidget(new EmptyNote(QStringLiteral("event_busy"), dayOff.toString()));

    layout->addWidget(
        new SectionTitle(tx(QStringLiteral("Your lessons today"), QStringLiteral("حصصك اليوم"))));
    const auto lessons = data.value(QStringLiteral("lessons")).toArray();
    const auto sections = data.value(QStringLiteral("sections")).toArray();
    if (lessons.isEmpty()) {
        layout->addWidget(
            new EmptyNote(QStringLiteral("calendar_month"),
                          tx(QStringLiteral("No lessons for you today in the timetable."),
                             QStringLiteral("لا حصص لك اليوم في البرنامج."))));
    } else {
        auto *lessonsCard = card(nullptr, 6);
        for (const auto &value : lessons) {
            const auto lesson = value.toObject();
            const auto startsAt = lesson.value(QStringLiteral("starts_at"));
            // A lesson without a starts_at string is labelled by its period, e.g. period 3 gives
            // "Lesson 3".
            const QString time =
                startsAt.isString()
                    ? startsAt.toString()
                    : tx(QStringLiteral("Lesson "), QStringLiteral("الحصة ")) +
                          QString::number(lesson.value(QStringLiteral("period")).toInteger());
            auto *label = new QLabel(time);
            // A time reads left to right in both languages.
            label->setLayoutDirection(Qt::LeftToRight);
            label->setAlignment(Qt::AlignCenter);
            label->setFixedWidth(scaled(52));
            label->setWordWrap(true);
            styleText(label, 14, 700);
            // Only a lesson whose section_id matches one of the teacher's sections can open a
            // register and show that section's TakenDot; any other lesson is a plain row.
            const auto section =
                sectionWithId(sections, lesson.value(QStringLiteral("section_id")));
            std::function<void()> tap;
            if (section) {
                const qint64 id = lesson.value(QStringLiteral("section_id")).toInteger();
                // The name passed on is the lesson's "section" text, not the matched section's
                // "name" field.
                const QString name = lesson.value(QStringLiteral("section")).toString();
                tap = [this, id, name] { _open(id, name); };
            }
            auto *row = new TodayRow(label, lesson.value(QStringLiteral("subject")).toString(),
                                     lesson.value(QStringLiteral("section")).toString(), QColor(),
                                     section ? new TakenDot(section) : nullptr, tap);
            lessonsCard->layout()->addWidget(row);
            _lessonRows << row;
        }
        layout->addWidget(lessonsCard);
    }

    layout->addWidget(new SectionTitle(tx(QStringLiteral("My classes"), QStringLiteral("صفوفي"))));
    auto *classesCard = card(nullptr, 6);
    // Read on each render; a theme change re-renders, so the subtitle inks follow the theme.
    const bool dark = PelorinShades::current().isDark;
    for (const auto &value : sections) {
        const auto section = value.toObject();
        const bool taken = section.value(QStringLiteral("taken")) == QJsonValue(true);
        const qint64 absent = section.value(QStringLiteral("absent")).toInteger();
        QString subtitle = taken ? registerTaken() : registerNotTaken();
        // The absent count is added only to taken registers with at least one absence, e.g. taken
        // with 3 absent reads "Register taken · 3 absent".
        if (taken && absent > 0)
            subtitle += QStringLiteral(" · ") +
                        tx(QStringLiteral("%1 absent"), QStringLiteral("%1 غائب")).arg(absent);
        const qint64 id = section.value(QStringLiteral("id")).toInteger();
        const QString name = section.value(QStringLiteral("name")).toString();
        // Every class row is tappable and ends in a chevron, unlike lesson rows, which need a
        // matching section.
        auto *row = new TodayRow(new IconTile(QStringLiteral("groups")), name, subtitle,
                                 readable(taken ? kTakenInk : kNotTakenInk, dark), new Chevron,
                                 [this, id, name] { _open(id, name); });
        classesCard->layout()->addWidget(row);
        _classRows << row;
    }
    layout->addWidget(classesCard);
    Q_EMIT rendered();
}

// ---- TeacherToday

TeacherToday::TeacherToday(Session &session, Outbox &outbox, QWidget *parent)
    : QWidget(parent),
      _session(session),
      _outbox(outbox),
      _lastWaiting(outbox.waiting()),
      _note(new OfflineNote(QString(), this)),
      _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(12);
    _layout->addWidget(_note);
    // Each change of the waiting count redraws the note; _onWaiting also rebuilds the body when
    // the count falls.
    connect(&outbox, &Outbox::waitingChanged, this, [this](int waiting) { _onWaiting(waiting); });
    onLanguage(this, [this] { _renderNote(); });
    _buildBody();
    outbox.count(&session);
    _renderNote();
    // Sending what waits starts as soon as the block exists; the coroutine runs on without being
    // awaited here.
    _flush();
}

// A flush that ends without an ApiException rebuilds the body, if the block still exists, so the
// taken marks can show what was sent. A failed flush leaves the body as it is.
QCoro::Task<> TeacherToday::_flush() {
    QPointer<TeacherToday> self(this);
    auto task = _outbox.flush(&_session);
    bool done = true;
    try {
        co_await task;
    } catch (const ApiException &) {
        done = false;
    }
    if (done && self) _raiseVersion();
}

void TeacherToday::_onWaiting(int waiting) {
    // Something was sent: the "taken" marks may have changed.
    if (waiting < _lastWaiting) _raiseVersion();
    // Stored so that the next signal compares against this count; a rise, such as a register
    // queued offline, only redraws the note.
    _lastWaiting = waiting;
    _renderNote();
}

void TeacherToday::_raiseVersion() {
    // Each version discards the body and builds a new one, which shows the cache and fetches
    // again.
    ++_version;
    _buildBody();
}

void TeacherToday::_buildBody() {
    // The old body is hidden now and deleted later. The open callback holds a QPointer, so a tap
    // that arrives after this block is gone does nothing.
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    QPointer<TeacherToday> self(this);
    _body = new TodayBody(
        _session,
        [self](qint64 id, QString name) {
            if (self) self->open(id, std::move(name));
        },
        this);
    _layout->addWidget(_body);
    Q_EMIT rebuilt();
}

void TeacherToday::_renderNote() {
    const int waiting = _outbox.waiting();
    _note->setVisible(waiting != 0);
    // With 2 writes waiting, the note reads "2 waiting to be sent".
    _note->setText(tx(QStringLiteral("%1 waiting to be sent"), QStringLiteral("%1 بانتظار الإرسال"))
                       .arg(waiting));
}

void TeacherToday::open(qint64 sectionId, QString sectionName) {
    _openTask(sectionId, std::move(sectionName));
}

// Pushes the register on the stack of the PelorinApp that holds this block. Without one, the page
// is shown as its own window in this block's layout direction and is deleted when closed.
QCoro::Task<> TeacherToday::_openTask(qint64 sectionId, QString sectionName) {
    QPointer<TeacherToday> self(this);
    auto *page = new RegisterScreen(_session, _outbox, sectionId, std::move(sectionName));
    if (auto *app = PelorinApp::of(this)) {
        app->push(page);
    } else {
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setLayoutDirection(layoutDirection());
        page->resize(720, 640);
        page->show();
    }
    // Suspends until the page object is destroyed, then rebuilds the body so the class's taken
    // mark is fetched fresh.
    co_await nextSignal(page, &QObject::destroyed);
    if (self) _raiseVersion();
}

}  // namespace pelorin
