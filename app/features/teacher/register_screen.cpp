/*
 * Runs an attendance register for either a class's students or the staff: RegisterState holds the
 * list of people and each person's status, AttendanceRegister builds and drives the screen around
 * it, and RegisterScreen and StaffRegisterScreen only choose the kind and the key. On opening,
 * today's cached copy and any queued register for today are laid over the state, then a network
 * load follows; after the load the queued entry is applied again, so statuses that are still
 * waiting to be sent win over the server's. Each choice marks the screen dirty, and saving puts
 * the whole register through the outbox, then closes the page.
 */
#include "features/teacher/register_screen.h"

#include "widgets/pull_to_refresh.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/outbox.h"
#include "core/session.h"
#include "features/teacher/page_frame.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/dialogs.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"
#include "widgets/skeleton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace pelorin {

namespace {

// Passed to PullToRefresh as the pull that triggers a reload.
constexpr int kPullThreshold = 240;
// The status of anyone the register holds no status for.
const QString kPresent = QStringLiteral("present");

}  // namespace

// ---- RegisterState

QString RegisterState::listKey() const {
    return _kind == RegisterKind::students ? QStringLiteral("students") : QStringLiteral("staff");
}

QString RegisterState::idKey() const {
    return _kind == RegisterKind::students ? QStringLiteral("student_id")
                                           : QStringLiteral("staff_id");
}

// The position of each choice here is also its chip index: _choose maps a chip index back to a
// key, and _renderChips maps a key to an index. The staff set has "leave" where the class set has
// "excused".
QList<StatusChoice> RegisterState::choices() const {
    if (_kind == RegisterKind::students)
        return {
            {kPresent, QStringLiteral("Present"), QStringLiteral("حاضر"), QColor(0x1F, 0x9D, 0x63)},
            {QStringLiteral("absent"), QStringLiteral("Absent"), QStringLiteral("غائب"),
             QColor(0xE0, 0x44, 0x3A)},
            {QStringLiteral("late"), QStringLiteral("Late"), QStringLiteral("متأخر"),
             QColor(0xE8, 0x89, 0x1C)},
            {QStringLiteral("excused"), QStringLiteral("Excused"), QStringLiteral("بعذر"),
             QColor(0x2F, 0x6F, 0xE4)},
        };
    return {
        {kPresent, QStringLiteral("Present"), QStringLiteral("حاضر"), QColor(0x17, 0x78, 0x4B)},
        {QStringLiteral("absent"), QStringLiteral("Absent"), QStringLiteral("غائب"),
         QColor(0xB4, 0x2A, 0x22)},
        {QStringLiteral("late"), QStringLiteral("Late"), QStringLiteral("متأخر"),
         QColor(0x9A, 0x54, 0x10)},
        {QStringLiteral("leave"), QStringLiteral("On leave"), QStringLiteral("في إجازة"),
         QColor(0x1F, 0x55, 0xB8)},
    };
}

void RegisterState::apply(const QJsonObject &record) {
    _people = record.value(listKey()).toArray();
    // Only a JSON true counts; a missing field or the string "true" leaves `taken` false.
    _taken = record.value(QStringLiteral("taken")) == QJsonValue(true);
    for (const auto &value : *_people) {
        const auto person = value.toObject();
        const auto status = person.value(QStringLiteral("status"));
        // A missing or non-string status becomes present. This overwrites any status already held
        // for the id, including one from a queued entry, which is why callers apply the queued
        // entry after this.
        _statuses[person.value(QStringLiteral("id")).toInteger()] =
            status.isString() ? status.toString() : kPresent;
    }
}

void RegisterState::applyWaiting(const QJsonObject &entry) {
    // Queued records name people by the register's id key (student_id or staff_id), not by the
    // "id" of the server's list.
    for (const auto &value : entry.value(QStringLiteral("records")).toArray()) {
        const auto record = value.toObject();
        _statuses[record.value(idKey()).toInteger()] =
            record.value(QStringLiteral("status")).toString();
    }
}

bool RegisterState::isOfDay(const std::optional<QJsonObject> &entry, const QString &date) {
    // No entry gives false; the date is compared as text against the screen's `_date`.
    return entry && entry->value(QStringLiteral("date")).toString() == date;
}

void RegisterState::allPresent() {
    for (const auto &value : people()) {
        const auto person = value.toObject();
        // People on leave keep whatever status they had.
        if (person.value(QStringLiteral("on_leave")) == QJsonValue(true)) continue;
        _statuses[person.value(QStringLiteral("id")).toInteger()] = kPresent;
    }
}

QString RegisterState::status(qint64 id) const {
    const auto it = _statuses.find(id);
    // An id with no stored status reads as present.
    return it == _statuses.end() ? kPresent : it->second;
}

RegisterCounts RegisterState::counts() const {
    RegisterCounts counts;
    // Counts run over the status map, not the people list; statuses other than present, absent and
    // late, such as excused or leave, fall into none of the counts.
    for (const auto &[id, status] : _statuses) {
        if (status == kPresent)
            ++counts.present;
        else if (status == QLatin1String("absent"))
            ++counts.absent;
        else if (status == QLatin1String("late"))
            ++counts.late;
    }
    return counts;
}

QJsonObject RegisterState::saved(const QString &date) const {
    QJsonArray records;
    // Each person in the list gets a record, and anyone never touched is sent as present.
    for (const auto &value : people()) {
        const auto person = value.toObject();
        const qint64 id = person.value(QStringLiteral("id")).toInteger();
        const QString status = this->status(id);
        QJsonObject record{{idKey(), id}, {QStringLiteral("status"), status}};
        const auto note = person.value(QStringLiteral("note"));
        // The class register keeps an empty note the server gave; the staff register drops it.
        const bool echo = _kind == RegisterKind::students
                              ? note.isString()
                              : note.isString() && !note.toString().isEmpty();
        // A note goes only with a non-present status. For an absent person whose note is "", the
        // class register sends "note": "" and the staff register sends none.
        if (status != kPresent && echo) record.insert(QStringLiteral("note"), note);
        records.append(record);
    }
    return {{QStringLiteral("date"), date}, {QStringLiteral("records"), records}};
}

// ---- AttendanceRegister

AttendanceRegister::AttendanceRegister(Session &session, Outbox &outbox, RegisterKind kind,
                                       QString key, QString sectionName, QWidget *parent)
    : QWidget(parent),
      _session(session),
      _outbox(outbox),
      _state(kind),
      _key(std::move(key)),
      _sectionName(std::move(sectionName)),
      _date(serverDate(clock().today())) {
    setObjectName(QStringLiteral("scaffold"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(8);
    const auto bar = addPageBar(this, layout);
    _title = bar.title;
    if (kind == RegisterKind::staff) {
        auto *refresh = iconButton(QStringLiteral("refresh"), QString(), this);
        // The bar is the first item addPageBar put into `layout`, so the refresh button lands
        // after the title; adding anything to `layout` before the bar would break this cast.
        static_cast<QHBoxLayout *>(layout->itemAt(0)->layout())->addWidget(refresh);
        connect(refresh, &QPushButton::clicked, this, [this] { _startLoad(); });
        onLanguage(refresh, [refresh] {
            const QString label = tx(QStringLiteral("Refresh"), QStringLiteral("تحديث"));
            refresh->setToolTip(label);
            refresh->setAccessibleName(label);
            refresh->setIcon(symbol(QStringLiteral("refresh"), PelorinShades::current().inkText));
        });
    }

    _pages = new QStackedWidget(this);
    // The page order is fixed: 0 is the skeleton, 1 the failure note, 2 the list. _render switches
    // between them by these numbers.
    _pages->addWidget(new Skeleton(5, true, _pages));
    _failedNote = new EmptyNote(QStringLiteral("cloud_off"), couldNotLoadText(), [this] {
        // Clearing `_failed` and rendering before the load brings back the skeleton while the
        // retry is in flight, since no data has been applied yet.
        _failed = false;
        _render();
        _startLoad();
    });
    auto *failedPage = new QWidget(_pages);
    auto *failedLayout = new QVBoxLayout(failedPage);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    failedLayout->addWidget(_failedNote);
    failedLayout->addStretch();
    _pages->addWidget(failedPage);
    _scroll = new QScrollArea(_pages);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Pulling the list down (scrolling up past its top) loads the staff register again.
    if (_state.kind() == RegisterKind::staff)
        new PullToRefresh(_scroll, [this] { _startLoad(); }, kPullThreshold);
    _pages->addWidget(_scroll);
    layout->addWidget(_pages, 1);

    _saveButton = filledButton(QString(), this);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    layout->addWidget(_saveButton);

    // Leaving with unsaved choices goes through the guard, which reads `_dirty` each time it is
    // asked.
    new LeaveGuard(this, [this] { return _dirty; });
    onLanguage(this, [this] { _render(); });
    onTheme(this, [this] { _render(); });
    // This comes last because _render touches every widget built above.
    _open();
}

QString AttendanceRegister::titleText() const {
    return _title->text();
}

QString AttendanceRegister::countsText() const {
    return _counts ? _counts->text() : QString();
}

ChoiceChips *AttendanceRegister::chipsOf(qint64 id) const {
    const auto it = _chips.find(id);
    return it == _chips.end() ? nullptr : it->second;
}

void AttendanceRegister::_open() {
    auto &storage = _session.storage();
    const auto cached = storage.readCache(_key);
    // Only today's copy: yesterday's register says nothing about who came today.
    if (cached && cached->at.toLocalTime().date() == clock().now().toLocalTime().date())
        _state.apply(cached->data);
    // A register still waiting in the outbox for today overrides the cached statuses.
    if (const auto waiting = storage.queued(_key); RegisterState::isOfDay(waiting, _date))
        _state.applyWaiting(*waiting);
    _render();
    _startLoad();
}

void AttendanceRegister::_startLoad() {
    // The task is not kept; the coroutine runs until its first suspension and then finishes on its
    // own.
    _load();
}

QCoro::Task<> AttendanceRegister::_load() {
    // The screen can be deleted while the coroutine waits, so `self` is checked before members are
    // touched after each co_await.
    QPointer<AttendanceRegister> self(this);
    // The session outlives every screen in the program; a test may end it sooner.
    QPointer<Session> session(&_session);
    const QString key = _key;
    // Only the staff register asks the outbox to flush before fetching, and the flush is not
    // awaited.
    if (_state.kind() == RegisterKind::staff) _outbox.flush(session);
    std::optional<QJsonObject> result;
    try {
        auto task = session->api().get(key);
        result = co_await task;
    } catch (const ApiException &) {
    }
    // An ApiException leaves `result` empty and lands here. The failure page appears only when no
    // data has been applied yet; with cached data on screen the failure passes silently.
    if (!result) {
        if (self && !_state.applied()) {
            _failed = true;
            _render();
        }
        co_return;
    }
    if (!session) co_return;
    // The cache is written before the screen is checked, so a screen closed during the request
    // still leaves a fresh copy for next time.
    auto writing = session->storage().writeCache(key, *result);
    co_await writing;
    if (!self || !session) co_return;
    _failed = false;
    _state.apply(*result);
    // The queued entry is applied again because apply has just replaced its statuses with the
    // server's.
    if (const auto waiting = session->storage().queued(key); RegisterState::isOfDay(waiting, _date))
        _state.applyWaiting(*waiting);
    _render();
}

void AttendanceRegister::_choose(qint64 id, int index) {
    const auto choices = _state.choices();
    // An index outside the choices is ignored and leaves the screen clean.
    if (index < 0 || index >= choices.size()) return;
    _state.setStatus(id, choices[index].key);
    _dirty = true;
    // Only the counts are redrawn; the chip the user pressed already shows the choice.
    _renderCounts();
    Q_EMIT changed();
}

void AttendanceRegister::_allPresentClicked() {
    _dirty = true;
    _state.allPresent();
    // Setting every person at once can change chips the user did not press, so the chips are
    // redrawn as well.
    _renderChips();
    _renderCounts();
    Q_EMIT changed();
}

void AttendanceRegister::_save() {
    // Saving does nothing before any data is shown or while a save is already running, so a second
    // press cannot queue the register twice.
    if (!_state.applied() || _saving) return;
    _saveTask();
}

QCoro::Task<> AttendanceRegister::_saveTask() {
    QPointer<AttendanceRegister> self(this);
    _saving = true;
    setButtonBusy(_saveButton, true);
    Q_EMIT changed();
    // The session outlives every screen in the program; a test may end it sooner.
    QPointer<Session> session(&_session);
    Outbox *outbox = &_outbox;
    const QString key = _key;
    // The body is taken now; choices made while the save runs are not part of it.
    const QJsonObject body = _state.saved(_date);
    std::optional<bool> sent;
    QString error;
    try {
        auto task = outbox->put(session.data(), key, body);
        sent = co_await task;
    } catch (const ApiException &failure) {
        // The message is written in the language in force when the failure arrives.
        error = apiError(isEnglish() ? QStringLiteral("en") : QStringLiteral("ar"), failure);
    }
    if (!self) co_return;
    _saving = false;
    setButtonBusy(_saveButton, false);
    // An empty `sent` means the put threw: the error is shown, `_dirty` stays true and the screen
    // stays open for another try.
    if (!sent) {
        SnackBar::show(this, error);
        Q_EMIT changed();
        co_return;
    }
    _dirty = false;
    // `*sent` true means the register reached the server; false means the outbox kept it to send
    // later. Both count as saved.
    SnackBar::show(this, *sent
                             ? tx(QStringLiteral("Register saved."), QStringLiteral("حُفظ الحضور."))
                             : tx(QStringLiteral("No internet: kept on the phone, and sent by "
                                                 "itself once connected."),
                                  QStringLiteral("لا إنترنت: حُفظ على الهاتف وسيُرسل تلقائياً "
                                                 "عند الاتصال.")));
    Q_EMIT changed();
    // closePage skips the leave guard; `_dirty` is already false here in any case.
    closePage(this);
}

void AttendanceRegister::_render() {
    const bool staff = _state.kind() == RegisterKind::staff;
    _title->setText(staff ? tx(QStringLiteral("Staff attendance"), QStringLiteral("دوام الكادر"))
                          : _sectionName);
    _saveButton->setText(tx(QStringLiteral("Save the register"), QStringLiteral("حفظ الحضور")));
    _saveButton->setAccessibleName(_saveButton->text());
    _failedNote->setText(couldNotLoadText());
    // Before any data the screen shows the skeleton or, after a failed load, the failure note, and
    // hides the save button.
    if (!_state.applied()) {
        _pages->setCurrentIndex(_failed ? 1 : 0);
        _saveButton->setVisible(false);
        Q_EMIT changed();
        return;
    }
    const auto people = _state.people();
    const auto &shades = PelorinShades::current();
    // The whole list is rebuilt below, so the scroll position is read first and restored after the
    // new list is in place.
    const int keep = _scroll->verticalScrollBar()->value();
    // The old chips belong to the list being replaced, so their pointers are dropped before new
    // ones are made.
    _chips.clear();
    _list = new QWidget;
    auto *list = new QVBoxLayout(_list);
    list->setContentsMargins(0, 4, 0, 16);
    list->setSpacing(12);
    if (staff)
        list->addWidget(mutedLabel(
            tx(QStringLiteral("Mark who came today and who is absent or late, then save."),
               QStringLiteral("علّم من حضر اليوم ومن غاب أو تأخّر، ثم احفظ."))));
    auto *countsRow = new QHBoxLayout;
    // A fresh label on each render; _renderCounts does nothing until the first render has made
    // one.
    _counts = new QLabel;
    styleText(_counts, 15, 700);
    _allPresent = textButton(tx(QStringLiteral("All present"), QStringLiteral("الكل حاضر")));
    connect(_allPresent, &QPushButton::clicked, this, [this] { _allPresentClicked(); });
    countsRow->addWidget(_counts, 1);
    countsRow->addWidget(_allPresent);
    list->addLayout(countsRow);
    if (_state.taken()) {
        auto *taken =
            new QLabel(tx(QStringLiteral("Register taken"), QStringLiteral("أُخذ الحضور")));
        styleText(taken, 14, 600, readable(palette::green, shades.isDark));
        list->addWidget(taken);
    }
    if (people.isEmpty())
        list->addWidget(
            new EmptyNote(QStringLiteral("groups"),
                          staff ? tx(QStringLiteral("No staff working on this day."),
                                     QStringLiteral("لا يوجد موظفون يعملون في هذا اليوم."))
                                : tx(QStringLiteral("No students in this class."),
                                     QStringLiteral("لا طلاب في هذا الصف."))));
    const auto choices = _state.choices();
    QStringList labels;
    // Labels follow the choice order, so chip i stands for choices[i].
    for (const auto &choice : choices) labels << tx(choice.english, choice.arabic);
    for (const auto &value : people) {
        const auto person = value.toObject();
        const qint64 id = person.value(QStringLiteral("id")).toInteger();
        auto *box = card(nullptr, 14);
        auto *boxLayout = static_cast<QVBoxLayout *>(box->layout());
        boxLayout->setSpacing(8);
        auto *nameRow = new QHBoxLayout;
        auto *name = new QLabel(person.value(QStringLiteral("name")).toString());
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        styleText(name, 16, 600);
        nameRow->addWidget(name, 1);
        if (person.value(QStringLiteral("on_leave")) == QJsonValue(true)) {
            auto *leave = new QLabel(tx(QStringLiteral("On leave"), QStringLiteral("في إجازة")));
            styleText(leave, 13, 600, readable(palette::blue, shades.isDark));
            nameRow->addWidget(leave);
        }
        boxLayout->addLayout(nameRow);
        const QString job = person.value(QStringLiteral("job")).toString();
        if (staff && !job.isEmpty()) {
            auto *jobLine = mutedLabel(job);
            jobLine->setTextFormat(Qt::PlainText);
            boxLayout->addWidget(jobLine);
        }
        auto *chips = new ChoiceChips;
        chips->setChoices(labels);
        for (int i = 0; i < choices.size(); ++i) {
            const QColor colour = choices[i].colour;
            // Each chip, when checked, takes its status colour with white text.
            chips->chip(i)->setStyleSheet(
                QStringLiteral("QPushButton:checked { background: %1; border-color: %1; color: "
                               "white; }")
                    .arg(colour.name()));
        }
        // The id is captured by value, so each card's chips report for their own person.
        connect(chips, &ChoiceChips::chosen, this, [this, id](int index) { _choose(id, index); });
        boxLayout->addWidget(chips);
        _chips[id] = chips;
        list->addWidget(box);
    }
    list->addStretch();
    // QScrollArea deletes the widget it held before, taking the old cards and chips with it.
    _scroll->setWidget(_list);
    _scroll->verticalScrollBar()->setValue(keep);
    _pages->setCurrentIndex(2);
    // With nobody in the list there is nothing to save, so the button is hidden.
    _saveButton->setVisible(!people.isEmpty());
    // A rebuild during a save, such as one from a language or theme change, keeps the button's
    // busy look.
    setButtonBusy(_saveButton, _saving);
    _renderChips();
    _renderCounts();
    Q_EMIT changed();
}

void AttendanceRegister::_renderChips() {
    const auto choices = _state.choices();
    for (const auto &[id, chips] : _chips) {
        // A status that matches no choice leaves that person's chips as they were.
        const QString status = _state.status(id);
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].key == status) chips->setSelected(i);
    }
}

void AttendanceRegister::_renderCounts() {
    if (!_counts) return;
    const auto counts = _state.counts();
    const auto number = [](int value) { return QString::number(value); };
    _counts->setText(tx(QStringLiteral("%1 present · %2 absent · %3 late"),
                        QStringLiteral("%1 حاضر · %2 غائب · %3 متأخر"))
                         .arg(number(counts.present), number(counts.absent), number(counts.late)));
}

void AttendanceRegister::keyPressEvent(QKeyEvent *event) {
    // F5 reloads only the staff register; for a class register the key goes on to QWidget.
    if (event->key() == Qt::Key_F5 && _state.kind() == RegisterKind::staff) {
        _startLoad();
        return;
    }
    QWidget::keyPressEvent(event);
}


// ---- the twins

QString RegisterScreen::pathFor(qint64 sectionId) {
    // Gives "teacher/attendance/12" for section 12; the same string serves as the API path, the
    // cache key and the outbox key.
    return QStringLiteral("teacher/attendance/") + QString::number(sectionId);
}

RegisterScreen::RegisterScreen(Session &session, Outbox &outbox, qint64 sectionId,
                               QString sectionName, QWidget *parent)
    : AttendanceRegister(session, outbox, RegisterKind::students, pathFor(sectionId),
                         std::move(sectionName), parent),
      _sectionId(sectionId) {}

// The staff register has one fixed key and no section name; its title comes from _render instead.
StaffRegisterScreen::StaffRegisterScreen(Session &session, Outbox &outbox, QWidget *parent)
    : AttendanceRegister(session, outbox, RegisterKind::staff, QStringLiteral("staff-attendance"),
                         QString(), parent) {}

}  // namespace pelorin
