/*
 * Runs the teacher's marks-entry screen: pick a class, subject and term, type each student's mark
 * for every component, and save the whole sheet. A load asks the server for a marks record,
 * falling back to the last cached one; _show fills a map of texts, overlaying marks still queued
 * in the outbox, and _render rebuilds the whole list of student cards, each with a BoxGrid of
 * boxes kept in _boxes under a "student:component" key. Every edit goes through _edited, which
 * re-checks that box with markProblem and re-totals the student. Saving checks all boxes, then
 * sends one body through the outbox, which may keep it for later when offline. Server field errors
 * come back as per-box messages in _serverProblems, cleared when that box is edited or the next
 * save starts.
 */
#include "features/teacher/marks_entry_screen.h"

#include "core/api.h"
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

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

// Space in pixels between boxes, both across and down; boxesPerRow counts the same gap when
// deciding how many boxes fit.
constexpr int kGap = 8;
// Width a box is sized from before scaled() is applied; place() then stretches the boxes to fill
// the row.
constexpr double kBoxWidth = 72;
// One cache entry serves every selection, so the cache holds whichever sheet loaded last; it is
// also the base of every request path.
const QString kCacheKey = QStringLiteral("teacher/marks");

QString fixRedBoxes() {
    return tx(QStringLiteral("Fix the red boxes first."),
              QStringLiteral("صحّح الخانات الحمراء أولاً."));
}

// Ids arrive as JSON numbers; anything else, including null or a missing key, gives no id.
std::optional<qint64> idOf(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    return value.toInteger();
}

// One line in the muted ink, cut with an ellipsis when too long.
class ElidedLabel final : public QLabel {
public:
    // An Ignored width lets a long component name shrink with its cell instead of widening it; the
    // tooltip still carries the whole name.
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr) : QLabel(text, parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(mutedText());
        painter.setFont(font());
        // Elides to the current width on each paint, so a resize shows more or less of the name.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), int(Qt::AlignVCenter | Qt::AlignLeading) | Qt::TextSingleLine,
                         shown);
    }
};

// The boxes of one student: as many per row as fit, all of one width, 8 apart.
class BoxGrid final : public QWidget {
public:
    // Height-for-width lets the parent layout ask for a taller grid when a narrow width forces
    // more rows.
    explicit BoxGrid(QWidget *parent = nullptr) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Cells are positioned by hand in place(), not by a layout, so adding one only records it and
    // reparents it.
    void add(QWidget *cell) {
        cell->setParent(this);
        _cells << cell;
    }
    [[nodiscard]] int columns() const {
        return boxesPerRow(width(), scaled(kBoxWidth), int(_cells.size()));
    }
    bool hasHeightForWidth() const override { return true; }
    // Rows are the cell count divided by boxes per row, rounded up: 5 cells at 3 per row give 2
    // rows, so the height is 2 × cell height + 8.
    int heightForWidth(int width) const override {
        const int perRow = boxesPerRow(width, scaled(kBoxWidth), int(_cells.size()));
        const int rows = (int(_cells.size()) + perRow - 1) / perRow;
        return rows == 0 ? 0 : rows * cellHeight() + (rows - 1) * kGap;
    }
    // The hint assumes a 400-pixel width only to give some height; the real height comes from
    // heightForWidth at the actual width.
    QSize sizeHint() const override { return {int(scaled(kBoxWidth)), heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {int(scaled(kBoxWidth)), 0}; }
    // Called when a cell's height changes, such as a problem line shown or hidden: updateGeometry
    // makes the parent ask heightForWidth again, and place() resizes the cells at once.
    void relayout() {
        updateGeometry();
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // All cells take the height of the tallest, so one shown problem line makes every row of the
    // grid taller.
    int cellHeight() const {
        int height = 0;
        for (auto *cell : _cells) height = std::max(height, cell->sizeHint().height());
        return height;
    }
    void place() {
        if (_cells.isEmpty()) return;
        const int perRow = columns();
        // Cells share the width left after the gaps: 248 pixels at 3 per row give (248 − 16) / 3 =
        // 77 each, never below 1.
        const int cellWidth = std::max(1, (width() - (perRow - 1) * kGap) / perRow);
        const int height = cellHeight();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _cells.size(); ++i) {
            const int row = i / perRow, column = i % perRow;
            int x = column * (cellWidth + kGap);
            // In a right-to-left layout x is mirrored: with width 248 and cells of 77, the first
            // column lands at 248 − 0 − 77 = 171.
            if (rtl) x = width() - x - cellWidth;
            _cells[i]->setGeometry(x, row * (height + kGap), cellWidth, height);
        }
    }
    QList<QWidget *> _cells;
};

}  // namespace

// ---- the rules

ParsedMark parseMark(const QString &text) {
    // Blank text is an accepted empty box with no value, so saving sends null for it and the total
    // skips it.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {true, std::nullopt};
    QString western;
    western.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        // Both Arabic-Indic digit ranges map to ASCII digits, and the Arabic decimal separator and
        // the comma both become a dot, so "12,5" reads as 12.5.
        if (u >= 0x0660 && u <= 0x0669)
            western += QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            western += QChar(u'0' + (u - 0x06F0));
        else if (u == 0x066B || u == u',')
            western += QLatin1Char('.');
        else
            western += c;
    }
    // Plain decimal notation only: no sign, no exponent, no spaces inside.
    static const QRegularExpression decimal(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!decimal.match(western).hasMatch()) return {false, std::nullopt};
    bool ok = false;
    const double value = western.toDouble(&ok);
    // A digit string long enough to overflow a double is refused rather than kept as infinity.
    if (!ok || !std::isfinite(value)) return {false, std::nullopt};
    return {true, value};
}

// Two decimals, then trailing zeros and a trailing dot are dropped: 12.5 → "12.50" → "12.5", 10 →
// "10.00" → "10", 0 → "0.00" → "0".
QString formatMark(double value) {
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    QString text = QString::number(value, 'f', 2);
    const auto match = trailing.match(text);
    if (match.hasMatch()) text.remove(match.capturedStart(), match.capturedLength());
    return text;
}

// Server marks may be numbers or numeric strings; null, missing or non-numeric values give an
// empty text, which shows as a blank box.
QString formatMark(const QJsonValue &value) {
    if (value.isDouble()) return formatMark(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok) return formatMark(number);
    }
    return {};
}

// The local checks come first, so while a box's text breaks them it shows "Numbers only" or the
// limit message; the server's message shows only once the text passes both.
std::optional<QString> markProblem(const QString &text, const QJsonValue &max,
                                   const std::optional<QString> &serverProblem) {
    const auto parsed = parseMark(text);
    if (!parsed.accepted) return tx(QStringLiteral("Numbers only"), QStringLiteral("أرقام فقط"));
    // A max that is not a number counts as 0, so any value above zero is reported as above it; an
    // empty box never is.
    const double limit = max.isDouble() ? max.toDouble() : 0.0;
    if (parsed.value && *parsed.value > limit)
        return tx(QStringLiteral("Above "), QStringLiteral("أعلى من ")) + formatMark(limit);
    return serverProblem;
}

// How many boxes fit, counting one gap after each: width 400 and boxes of 72 give floor(408 / 80)
// = 5. The result is kept between 1 and the component count, so 3 components still give 3 per row,
// and a very narrow width gives 1.
int boxesPerRow(double width, double boxWidth, int components) {
    const int fit = int(std::floor((width + kGap) / (boxWidth + kGap)));
    return std::clamp(fit, 1, std::max(1, components));
}

// Sums only texts that parse to a value: "5", "", "x", "7.5" give 12.5. With no such text the
// result is empty, which hides the student's total.
std::optional<double> marksTotal(const QStringList &texts) {
    std::optional<double> total;
    for (const auto &text : texts) {
        const auto parsed = parseMark(text);
        if (parsed.accepted && parsed.value) total = total.value_or(0.0) + *parsed.value;
    }
    return total;
}

// Only the ids given are added: section 3 and term 2 with no subject give
// "teacher/marks?section=3&term=2", and none at all give the cache key alone, leaving the choice
// to the server.
QString marksPath(std::optional<qint64> section, std::optional<qint64> subject,
                  std::optional<qint64> term) {
    QStringList query;
    if (section) query << QStringLiteral("section=") + QString::number(*section);
    if (subject) query << QStringLiteral("subject=") + QString::number(*subject);
    if (term) query << QStringLiteral("term=") + QString::number(*term);
    return query.isEmpty() ? kCacheKey
                           : kCacheKey + QLatin1Char('?') + query.join(QLatin1Char('&'));
}

// Reads the number after the first dot of a server field name: "marks.4.mark" and "marks.4" both
// give 4. No dot, a non-number, or an index outside 0 to entries − 1 gives nothing, so such errors
// are attached to no box.
std::optional<int> markEntryOfField(const QString &field, int entries) {
    const int first = field.indexOf(QLatin1Char('.'));
    if (first < 0) return std::nullopt;
    const int second = field.indexOf(QLatin1Char('.'), first + 1);
    const QString part = field.mid(first + 1, second < 0 ? -1 : second - first - 1);
    bool ok = false;
    const int index = part.toInt(&ok);
    if (!ok || index < 0 || index >= entries) return std::nullopt;
    return index;
}

// ---- the screen

MarksEntryScreen::MarksEntryScreen(Session &session, Outbox &outbox, QWidget *parent)
    : QWidget(parent), _session(session), _outbox(outbox) {
    setObjectName(QStringLiteral("scaffold"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(8);
    _title = addPageBar(this, layout).title;
    _progress = new QProgressBar(this);
    // A range of 0 to 0 draws a busy bar; it is shown only while a load is running.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(3);
    _progress->setVisible(false);
    layout->addWidget(_progress);

    // Page 0 is the skeleton, page 1 the failed note and page 2 the scroll area; _render switches
    // between them by these indices, so the order of the addWidget calls matters.
    _pages = new QStackedWidget(this);
    _pages->addWidget(new Skeleton(5, true, _pages));
    // Retry clears the failure and renders first, which brings the skeleton back while a load
    // starts with no selection.
    _failedNote = new EmptyNote(QStringLiteral("cloud_off"), couldNotLoadText(), [this] {
        _failed = false;
        _render();
        _startLoad(std::nullopt, std::nullopt, std::nullopt);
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
    _pages->addWidget(_scroll);
    layout->addWidget(_pages, 1);

    _saveButton = filledButton(QString(), this);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    layout->addWidget(_saveButton);

    // The waiting count follows the outbox as it sends or keeps sheets.
    connect(&outbox, &Outbox::waitingChanged, this, [this] { _renderWaiting(); });
    // Leaving the screen asks for confirmation only while there are unsaved edits.
    new LeaveGuard(this, [this] { return _dirty; });
    onLanguage(this, [this] { _render(); });
    onTheme(this, [this] { _render(); });
    // The first load passes no ids, so the server picks the class, subject and term.
    _startLoad(std::nullopt, std::nullopt, std::nullopt);
}

// Key shape is "student:component": student 12 and component 3 give "12:3". _boxes,
// _serverProblems and the text maps all use it.
QString MarksEntryScreen::_key(qint64 student, qint64 component) {
    return QString::number(student) + QLatin1Char(':') + QString::number(component);
}

// Unlike marksPath, this always carries all three ids of the loaded sheet, so one sheet always
// gives one path; it is both the outbox target and the key for looking up queued marks in _show.
// An id missing from the data becomes 0.
QString MarksEntryScreen::outboxPath() const {
    if (!_data) return {};
    const auto id = [this](const char *name) {
        return QString::number(_data->value(QLatin1String(name)).toInteger());
    };
    return kCacheKey + QStringLiteral("?section=") + id("section") + QStringLiteral("&subject=") +
           id("subject") + QStringLiteral("&term=") + id("term");
}

QLineEdit *MarksEntryScreen::box(qint64 studentId, qint64 componentId) const {
    const auto it = _boxes.find(_key(studentId, componentId));
    return it == _boxes.end() ? nullptr : it->second.edit;
}

std::optional<QString> MarksEntryScreen::problem(qint64 studentId, qint64 componentId) const {
    const auto it = _boxes.find(_key(studentId, componentId));
    if (it == _boxes.end()) return std::nullopt;
    return _problem(it->second);
}

// Empty when the box is unknown or its problem line is hidden, so it reports what is drawn rather
// than what _problem would compute now.
QString MarksEntryScreen::problemText(qint64 studentId, qint64 componentId) const {
    const auto it = _boxes.find(_key(studentId, componentId));
    return it == _boxes.end() || it->second.problem->isHidden() ? QString()
                                                                : it->second.problem->text();
}

QString MarksEntryScreen::totalText(qint64 studentId) const {
    const auto it = _totals.find(studentId);
    return it == _totals.end() || it->second->isHidden() ? QString() : it->second->text();
}

// The grid's current column count, taken from its present width; 0 for a student with no grid.
int MarksEntryScreen::columnsOf(qint64 studentId) const {
    const auto it = _grids.find(studentId);
    return it == _grids.end() ? 0 : static_cast<BoxGrid *>(it->second)->columns();
}

// Texts of every empty note in the current list, found by searching the widget tree.
QStringList MarksEntryScreen::notes() const {
    QStringList texts;
    if (_list)
        for (auto *note : _list->findChildren<EmptyNote *>()) texts << note->text();
    return texts;
}

// Passes along the server message stored for this box, if any; markProblem shows it only when the
// local checks pass.
std::optional<QString> MarksEntryScreen::_problem(const Box &box) const {
    const auto it = _serverProblems.find(_key(box.student, box.component));
    return markProblem(box.edit->text(), box.max,
                       it == _serverProblems.end() ? std::nullopt : std::optional(it->second));
}

// Starts the load coroutine without waiting for it; its outcome shows up through the widgets and
// the changed signal.
void MarksEntryScreen::_startLoad(std::optional<qint64> section, std::optional<qint64> subject,
                                  std::optional<qint64> term) {
    _load(section, subject, term);
}

QCoro::Task<> MarksEntryScreen::_load(std::optional<qint64> section, std::optional<qint64> subject,
                                      std::optional<qint64> term) {
    // Both pointers are checked after every co_await, because the screen or the session may be
    // destroyed while the request is out.
    QPointer<MarksEntryScreen> self(this);
    // The session outlives every screen in the program; a test may end it sooner.
    QPointer<Session> session(&_session);
    _loading = true;
    _progress->setVisible(true);
    const QString path = marksPath(section, subject, term);
    std::optional<QJsonObject> result;
    // Any ApiException is treated as a failed load with no result; other exceptions are not caught
    // here.
    try {
        auto task = session->api().get(path);
        result = co_await task;
    } catch (const ApiException &) {
    }
    if (!self || !session) co_return;
    if (result) {
        // The cache is written under the single key, whatever the selection, before the sheet is
        // shown.
        auto writing = session->storage().writeCache(kCacheKey, *result);
        co_await writing;
        if (!self || !session) co_return;
        _show(*result);
    } else if (!_data) {
        // The last selection's copy, whatever it was, beats an empty screen.
        if (const auto cached = session->storage().readCache(kCacheKey))
            _show(cached->data);
        else {
            _failed = true;
            _render();
        }
    } else {
        // A failed switch keeps the current sheet on screen; bumping _version and re-filling the
        // pickers puts the combo boxes back on the sheet's own class, subject and term.
        ++_version;
        _renderPickers();
        SnackBar::show(this, couldNotLoadText());
    }
    _loading = false;
    _progress->setVisible(false);
    Q_EMIT changed();
}

void MarksEntryScreen::_show(const QJsonObject &record) {
    // Everything from the previous sheet is dropped first, including server messages and the
    // unsaved flag; the new record replaces it whole.
    _boxes.clear();
    _serverProblems.clear();
    _data = record;
    _failed = false;
    _dirty = false;
    std::map<QString, QString> texts;
    const auto components = record.value(QStringLiteral("components")).toArray();
    for (const auto &studentValue : record.value(QStringLiteral("students")).toArray()) {
        const auto student = studentValue.toObject();
        const auto marks = student.value(QStringLiteral("marks")).toObject();
        for (const auto &componentValue : components) {
            const auto component = componentValue.toObject();
            // Marks are looked up by the component id as a string, since JSON object keys are
            // strings.
            const QString id = QString::number(component.value(QStringLiteral("id")).toInteger());
            texts[_key(student.value(QStringLiteral("id")).toInteger(), id.toLongLong())] =
                formatMark(marks.value(id));
        }
    }
    // Marks saved without a connection win over the server's until they are sent.
    if (const auto queued = _session.storage().queued(outboxPath())) {
        for (const auto &value : queued->value(QStringLiteral("marks")).toArray()) {
            const auto entry = value.toObject();
            const QString key = _key(entry.value(QStringLiteral("student_id")).toInteger(),
                                     entry.value(QStringLiteral("component_id")).toInteger());
            // Only keys already in the server's sheet take a queued mark; queued entries for
            // students or components not in this sheet are ignored.
            if (texts.contains(key)) texts[key] = formatMark(entry.value(QStringLiteral("mark")));
        }
    }
    // _render builds empty boxes because _boxes was just cleared; the texts are set afterwards,
    // and each box and total is drawn again with them.
    _render();
    for (auto &[key, box] : _boxes) {
        box.edit->setText(texts[key]);
        _renderBox(box);
    }
    for (const auto &[student, label] : _totals) _renderTotal(student);
    Q_EMIT changed();
}

void MarksEntryScreen::_pick(std::optional<qint64> section, std::optional<qint64> subject,
                             std::optional<qint64> term) {
    // When the teacher refuses to drop unsaved edits, the combo box already shows the new choice;
    // re-filling the pickers with a new _version puts it back.
    if (!_mayLeave()) {
        ++_version;
        _renderPickers();
        return;
    }
    const auto current = [this](const char *name) {
        return _data ? idOf(_data->value(QLatin1String(name))) : std::nullopt;
    };
    const bool newSection = section.has_value();
    // Choices not given fall back to the loaded sheet's ids.
    const auto chosenSection = section ? section : current("section");
    // A new class gets the server's subject for it.
    const auto chosenSubject = newSection ? std::nullopt : (subject ? subject : current("subject"));
    const auto chosenTerm = term ? term : current("term");
    _startLoad(chosenSection, chosenSubject, chosenTerm);
}

bool MarksEntryScreen::_mayLeave() {
    return !_dirty || confirmLeave(this);
}

void MarksEntryScreen::_save() {
    // Nothing happens before a sheet has loaded or while a save is running.
    if (!_data || _saving) return;
    const auto students = _data->value(QStringLiteral("students")).toArray();
    const auto components = _data->value(QStringLiteral("components")).toArray();
    for (const auto &studentValue : students) {
        for (const auto &componentValue : components) {
            const QString key =
                _key(studentValue.toObject().value(QStringLiteral("id")).toInteger(),
                     componentValue.toObject().value(QStringLiteral("id")).toInteger());
            const auto it = _boxes.find(key);
            // Boxes still holding a server message are skipped, since _problem would return that
            // message and block every resend; only local problems stop the save.
            if (it == _boxes.end() || _serverProblems.contains(key)) continue;
            if (_problem(it->second)) {
                SnackBar::show(this, fixRedBoxes());
                return;
            }
        }
    }
    _saveTask();
}

QCoro::Task<> MarksEntryScreen::_saveTask() {
    QPointer<MarksEntryScreen> self(this);
    // The session outlives every screen in the program; a test may end it sooner.
    QPointer<Session> session(&_session);
    Outbox *outbox = &_outbox;
    // marks and keys are filled in the same order, so index N of the sent list matches keys[N]
    // when the server names a field such as "marks.N".
    QJsonArray marks;
    QList<QString> keys;
    const auto students = _data->value(QStringLiteral("students")).toArray();
    const auto components = _data->value(QStringLiteral("components")).toArray();
    for (const auto &studentValue : students) {
        const qint64 student = studentValue.toObject().value(QStringLiteral("id")).toInteger();
        for (const auto &componentValue : components) {
            const qint64 component =
                componentValue.toObject().value(QStringLiteral("id")).toInteger();
            const QString key = _key(student, component);
            const auto it = _boxes.find(key);
            // A box that is blank, missing or not a number sends a null mark.
            const auto parsed = parseMark(it == _boxes.end() ? QString() : it->second.edit->text());
            marks.append(QJsonObject{
                {QStringLiteral("student_id"), student},
                {QStringLiteral("component_id"), component},
                {QStringLiteral("mark"), parsed.value ? QJsonValue(*parsed.value) : QJsonValue()}});
            keys << key;
        }
    }
    const QJsonObject body{
        {QStringLiteral("section_id"), _data->value(QStringLiteral("section"))},
        {QStringLiteral("subject_id"), _data->value(QStringLiteral("subject"))},
        {QStringLiteral("term_id"), _data->value(QStringLiteral("term"))},
        {QStringLiteral("marks"), marks},
    };
    const QString path = outboxPath();
    _saving = true;
    // Old server messages are cleared and every box redrawn before sending, so only errors from
    // this save show afterwards.
    _serverProblems.clear();
    for (const auto &[key, box] : _boxes) _renderBox(box);
    setButtonBusy(_saveButton, true);
    Q_EMIT changed();

    std::optional<bool> sent;
    FieldErrors errors;
    QString sendError;
    try {
        // A true result means the saved message and false the offline message; an ApiException
        // instead brings per-field errors and the text for the snack bar.
        auto task = outbox->put(session.data(), path, body);
        sent = co_await task;
    } catch (const ApiException &failure) {
        errors = failure.errors;
        sendError = apiError(isEnglish() ? QStringLiteral("en") : QStringLiteral("ar"), failure);
    }
    // Only the screen is checked here, since nothing below uses the session.
    if (!self) co_return;
    if (sent) {
        _dirty = false;
        SnackBar::show(
            this,
            *sent ? tx(QStringLiteral("The marks are saved."), QStringLiteral("حُفظت العلامات."))
                  : tx(QStringLiteral(
                           "No internet: the marks are kept on the phone and sent once connected."),
                       QStringLiteral("لا إنترنت: حُفظت العلامات على الهاتف وتُرسل عند الاتصال.")));
    } else {
        bool landed = false;
        // Each field error is mapped to its box through keys; only the first message of each field
        // is kept.
        for (const auto &[field, messages] : errors) {
            const auto index = markEntryOfField(field, int(keys.size()));
            if (!index || messages.isEmpty()) continue;
            _serverProblems[keys[*index]] = messages.first();
            landed = true;
        }
        for (const auto &[key, box] : _boxes) _renderBox(box);
        // When no error could be placed on a box, the API's own message is shown, in the current
        // language.
        SnackBar::show(this, landed ? fixRedBoxes() : sendError);
    }
    _saving = false;
    setButtonBusy(_saveButton, false);
    Q_EMIT changed();
}

// Typing in a box marks the sheet unsaved and drops that box's server message, so the red line
// goes away once the teacher changes the value.
void MarksEntryScreen::_edited(const QString &key) {
    _dirty = true;
    _serverProblems.erase(key);
    const auto it = _boxes.find(key);
    if (it == _boxes.end()) return;
    _renderBox(it->second);
    _renderTotal(it->second.student);
    Q_EMIT changed();
}

void MarksEntryScreen::_renderBox(const Box &box) {
    const auto problem = _problem(box);
    const auto &shades = PelorinShades::current();
    // A box with any problem gets a faint red fill; the rest use the sand fill of the current
    // theme.
    const QColor fill = problem ? withAlpha(QColor(0xE0, 0x44, 0x3A), 0.15) : shades.sandFill;
    box.edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(%1, %2, %3, %4); font-size: %5px; "
                       "font-weight: 700; }")
            .arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue())
            .arg(fill.alphaF())
            .arg(scaled(18)));
    const bool shown = problem.has_value();
    // The problem line is touched only when its visibility or text changes, because each change
    // resizes the cell and forces the grid to lay out again.
    if (box.problem->isHidden() == shown || box.problem->text() != problem.value_or(QString())) {
        box.problem->setText(problem.value_or(QString()));
        box.problem->setVisible(shown);
        // The problem label sits in a cell whose parent is the BoxGrid; the cast finds that grid
        // to recompute its row heights.
        if (auto *grid = dynamic_cast<BoxGrid *>(box.problem->parentWidget()->parentWidget()))
            grid->relayout();
    }
}

// The total is rebuilt from the student's box texts each time, so it follows edits without keeping
// a running sum.
void MarksEntryScreen::_renderTotal(qint64 student) {
    const auto it = _totals.find(student);
    if (it == _totals.end()) return;
    QStringList texts;
    for (const auto &[key, box] : _boxes)
        if (box.student == student) texts << box.edit->text();
    const auto total = marksTotal(texts);
    it->second->setText(total ? formatMark(*total) : QString());
    it->second->setVisible(total.has_value());
}

void MarksEntryScreen::_renderWaiting() {
    if (!_waitingNote) return;
    const int waiting = _outbox.waiting();
    // Hidden when nothing waits; otherwise it shows the outbox's waiting count.
    _waitingNote->setVisible(waiting != 0);
    _waitingNote->setText(
        tx(QStringLiteral("%1 waiting to be sent"), QStringLiteral("%1 بانتظار الإرسال"))
            .arg(waiting));
}

void MarksEntryScreen::_renderPickers() {
    // Skipped until a sheet has loaded and _render has made the combo boxes.
    if (!_data || !_sectionChooser) return;
    const auto &data = *_data;
    // The identity joins _version with the three ids, so bumping _version changes it even when the
    // selection stays the same.
    const QString identity = QStringLiteral("%1:%2:%3:%4")
                                 .arg(_version)
                                 .arg(data.value(QStringLiteral("section")).toInteger())
                                 .arg(data.value(QStringLiteral("subject")).toInteger())
                                 .arg(data.value(QStringLiteral("term")).toInteger());
    _pickersIdentity = identity;
    const auto fill = [&](QComboBox *chooser, const char *list, const char *current) {
        // Signals are blocked while the combo box is cleared and refilled, so these programmatic
        // changes reach no connected handler.
        const QSignalBlocker block(chooser);
        chooser->clear();
        const auto choices = data.value(QLatin1String(list)).toArray();
        int selected = -1;
        const auto currentId = idOf(data.value(QLatin1String(current)));
        for (const auto &value : choices) {
            const auto choice = value.toObject();
            const qint64 id = choice.value(QStringLiteral("id")).toInteger();
            if (currentId && *currentId == id) selected = chooser->count();
            chooser->addItem(choice.value(QStringLiteral("name")).toString(), id);
        }
        // When the current id is not among the choices, the index stays -1 and the combo box shows
        // no selection.
        chooser->setCurrentIndex(selected);
        // An empty list leaves the combo box disabled.
        chooser->setEnabled(!choices.isEmpty());
    };
    fill(_sectionChooser, "sections", "section");
    fill(_subjectChooser, "subjects", "subject");
    fill(_termChooser, "terms", "term");
}

// Runs after every load and on each language or theme change, rebuilding the whole list from
// _data.
void MarksEntryScreen::_render() {
    _title->setText(tx(QStringLiteral("Enter marks"), QStringLiteral("إدخال العلامات")));
    _saveButton->setText(tx(QStringLiteral("Save the marks"), QStringLiteral("حفظ العلامات")));
    _saveButton->setAccessibleName(_saveButton->text());
    _failedNote->setText(couldNotLoadText());
    if (!_data) {
        // Before any sheet exists, only the skeleton or the failed page can show, and there is
        // nothing to save.
        _pages->setCurrentIndex(_failed ? 1 : 0);
        _saveButton->setVisible(false);
        Q_EMIT changed();
        return;
    }
    // Texts typed so far survive a rebuild (a switch of language or theme).
    std::map<QString, QString> texts;
    QString focused;
    for (const auto &[key, box] : _boxes) {
        texts[key] = box.edit->text();
        if (box.edit->hasFocus()) focused = key;
    }
    // The scroll position is read before the old list is replaced and restored once the new one is
    // set.
    const int keep = _scroll->verticalScrollBar()->value();
    // Only the maps are cleared here; the old widgets go when setWidget replaces the scroll area's
    // widget.
    _boxes.clear();
    _totals.clear();
    _grids.clear();

    const auto &data = *_data;
    const auto &shades = PelorinShades::current();
    _list = new QWidget;
    auto *list = new QVBoxLayout(_list);
    list->setContentsMargins(0, 4, 0, 16);
    list->setSpacing(12);

    // The waiting note and the pickers are rebuilt with the list, which is why _renderWaiting and
    // _renderPickers run right after each is made.
    _waitingNote = new OfflineNote(QString(), _list);
    list->addWidget(_waitingNote);
    _renderWaiting();

    _pickers = new QWidget(_list);
    auto *pickers = new QVBoxLayout(_pickers);
    pickers->setContentsMargins(0, 0, 0, 0);
    pickers->setSpacing(8);
    const auto chooser = [this](const QString &label, QComboBox **out) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        auto *caption = new QLabel(label);
        setKind(caption, "fieldLabel");
        auto *combo = new QComboBox;
        combo->setAccessibleName(label);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(6);
        caption->setBuddy(combo);
        column->addWidget(caption);
        column->addWidget(combo);
        *out = combo;
        return column;
    };
    pickers->addLayout(
        chooser(tx(QStringLiteral("Class"), QStringLiteral("الصف")), &_sectionChooser));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(8);
    pair->addLayout(
        chooser(tx(QStringLiteral("Subject"), QStringLiteral("المادة")), &_subjectChooser), 1);
    pair->addLayout(chooser(tx(QStringLiteral("Term"), QStringLiteral("الفصل")), &_termChooser), 1);
    pickers->addLayout(pair);
    list->addWidget(_pickers);
    _renderPickers();
    const auto chosen = [this](QComboBox *combo, const char *current, int which) {
        // activated fires only for choices made by the user. Choosing the id already loaded does
        // nothing; any other id goes into the slot picked by which (0 section, 1 subject, 2 term),
        // with the other two left empty.
        connect(combo, &QComboBox::activated, this, [this, combo, current, which](int index) {
            const auto id = combo->itemData(index).toLongLong();
            const auto now = idOf(_data->value(QLatin1String(current)));
            if (now && *now == id) return;
            std::optional<qint64> section, subject, term;
            (which == 0 ? section : which == 1 ? subject : term) = id;
            _pick(section, subject, term);
        });
    };
    chosen(_sectionChooser, "section", 0);
    chosen(_subjectChooser, "subject", 1);
    chosen(_termChooser, "term", 2);

    const auto students = data.value(QStringLiteral("students")).toArray();
    const auto components = data.value(QStringLiteral("components")).toArray();
    // A null or missing subject means the sheet came with no subject for this class.
    const bool hasSubject = !data.value(QStringLiteral("subject")).isNull() &&
                            !data.value(QStringLiteral("subject")).isUndefined();
    // No classes at all takes priority over no subject; students are listed only when both exist.
    if (data.value(QStringLiteral("sections")).toArray().isEmpty()) {
        list->addWidget(new EmptyNote(
            QStringLiteral("school"),
            tx(QStringLiteral("You have no classes yet."), QStringLiteral("لا صفوف لك بعد."))));
    } else if (!hasSubject) {
        list->addWidget(new EmptyNote(QStringLiteral("school"),
                                      tx(QStringLiteral("You have no subjects in this class."),
                                         QStringLiteral("لا مواد لك في هذا الصف."))));
    } else {
        const auto fullMark = data.value(QStringLiteral("fullMark"));
        if (!fullMark.isNull() && !fullMark.isUndefined()) {
            auto *line = new QLabel(
                tx(QStringLiteral("Full mark %1 · pass %2"),
                   QStringLiteral("العلامة الكاملة %1 · النجاح %2"))
                    .arg(formatMark(fullMark), formatMark(data.value(QStringLiteral("passMark")))));
            styleText(line, 14, 600, shades.mutedInk);
            list->addWidget(line);
        }
        // An empty class still gets its pickers and this note, but no cards and, further down, no
        // save button.
        if (students.isEmpty())
            list->addWidget(new EmptyNote(QStringLiteral("groups"),
                                          tx(QStringLiteral("No students in this class."),
                                             QStringLiteral("لا طلاب في هذا الصف."))));
        QList<QLineEdit *> order;
        for (const auto &studentValue : students) {
            const auto student = studentValue.toObject();
            const qint64 studentId = student.value(QStringLiteral("id")).toInteger();
            const QString name = student.value(QStringLiteral("name")).toString();
            auto *studentCard = card(nullptr, 14);
            auto *cardLayout = static_cast<QVBoxLayout *>(studentCard->layout());
            cardLayout->setSpacing(10);
            auto *head = new QHBoxLayout;
            auto *nameLabel = new QLabel(name);
            nameLabel->setTextFormat(Qt::PlainText);
            nameLabel->setWordWrap(true);
            styleText(nameLabel, 15, 600);
            auto *total = new QLabel;
            styleText(total, 18, 800);
            head->addWidget(nameLabel, 1);
            head->addWidget(total);
            cardLayout->addLayout(head);
            _totals[studentId] = total;
            auto *grid = new BoxGrid;
            for (const auto &componentValue : components) {
                const auto component = componentValue.toObject();
                const qint64 componentId = component.value(QStringLiteral("id")).toInteger();
                const QString componentName = component.value(QStringLiteral("name")).toString();
                const QJsonValue max = component.value(QStringLiteral("max"));
                auto *cell = new QWidget;
                auto *cellLayout = new QVBoxLayout(cell);
                cellLayout->setContentsMargins(0, 0, 0, 0);
                cellLayout->setSpacing(4);
                auto *caption = new ElidedLabel(componentName);
                styleText(caption, 12, 500);
                auto *edit = new QLineEdit;
                edit->setAlignment(Qt::AlignCenter);
                // The placeholder shows the component's maximum, such as "of 20", while the box is
                // empty.
                edit->setPlaceholderText(tx(QStringLiteral("of "), QStringLiteral("من ")) +
                                         formatMark(max));
                edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                edit->setAccessibleName(name + QStringLiteral("، ") + componentName);
                auto *problem = new QLabel;
                problem->setWordWrap(true);
                styleText(problem, 12, 600, shades.stopText);
                problem->setVisible(false);
                cellLayout->addWidget(caption);
                cellLayout->addWidget(edit);
                cellLayout->addWidget(problem);
                grid->add(cell);
                const QString key = _key(studentId, componentId);
                // Texts typed before the rebuild are put back by key; a key not seen before starts
                // empty.
                edit->setText(texts.count(key) ? texts[key] : QString());
                _boxes.insert_or_assign(key, Box{studentId, componentId, max, edit, problem});
                connect(edit, &QLineEdit::textEdited, this, [this, key] { _edited(key); });
                // order collects boxes across all students in display order, so Return in one
                // student's last box moves to the next student's first.
                order << edit;
            }
            cardLayout->addWidget(grid);
            _grids[studentId] = grid;
            list->addWidget(studentCard);
        }
        // "Next" moves on to the following box.
        for (int i = 0; i + 1 < order.size(); ++i) {
            QLineEdit *next = order[i + 1];
            connect(order[i], &QLineEdit::returnPressed, next, [next] {
                next->setFocus(Qt::TabFocusReason);
                next->selectAll();
            });
        }
    }
    list->addStretch();
    _scroll->setWidget(_list);
    _scroll->verticalScrollBar()->setValue(keep);
    _pages->setCurrentIndex(2);
    // Saving is offered only when there are students and a subject.
    _saveButton->setVisible(!students.isEmpty() && hasSubject);
    // A rebuild during a save keeps the new button showing busy.
    setButtonBusy(_saveButton, _saving);
    // Boxes and totals are drawn once the new widgets exist, then focus returns to the box that
    // had it; an empty key matches no box.
    for (const auto &[key, box] : _boxes) _renderBox(box);
    for (const auto &[student, label] : _totals) _renderTotal(student);
    if (const auto it = _boxes.find(focused); it != _boxes.end()) it->second.edit->setFocus();
    Q_EMIT changed();
}

}  // namespace pelorin
