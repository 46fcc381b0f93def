/*
 * Draws one child's panel: a rounded teal card with a lettered circle, the name, the class line
 * and, when showToday is set, a row for today's attendance. The constructor seeds that row from
 * the attendance cache, but only from a copy written today. It then always starts _load, which
 * fetches the same path, writes the answer back to the cache and sets _today and _known, or sets
 * _failed when the fetch throws. _render rebuilds the row from those fields, and changed is
 * emitted after each load.
 */
#include "features/child/child_hero.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/session.h"
#include "features/child/child_rules.h"
#include "features/child/child_screens.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// Side of the lettered circle in pixels, fixed in both directions.
constexpr int kInitial = 52;

// A mint circle with the first letter, kept out of the accessibility tree.
class Initial final : public QWidget {
public:
    Initial(const QString &letter, QWidget *parent) : QWidget(parent), _letter(letter) {
        setFixedSize(kInitial, kInitial);
        setAccessibleName(QString());
        // Mouse events pass through the circle to the panel beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::mint);
        painter.drawEllipse(rect());
        painter.setPen(palette::brandTeal);
        painter.setFont(brandFont(24, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, _letter);
    }

private:
    QString _letter;
};

// The placeholder of the status line: a circle and a bar, pale teal at 25 %.
class StatusPlaceholder final : public QWidget {
public:
    explicit StatusPlaceholder(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("placeholder"));
        // 24 for the circle, 10 for the gap and 140 for the bar give 174 by 24 pixels.
        setFixedSize(24 + 10 + 140, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette::paleTeal, 0.25));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Right to left, the circle sits at the right edge (x 150 of 174) and the bar at x 0. Left
        // to right, the circle is at 0 and the bar at 34, past the circle and the gap.
        painter.drawEllipse(QRect(rtl ? width() - 24 : 0, 0, 24, 24));
        painter.drawRoundedRect(QRect(rtl ? 0 : 34, 4, 140, 16), 8, 8);
    }
};

}  // namespace

QString ChildHero::classLine(const QJsonObject &child) {
    const QString grade = child.value(QStringLiteral("grade")).toString();
    // With no grade there is no line at all, even if a section is set. Grade "5" with section "B"
    // gives "5 · Section B" in English.
    if (grade.isEmpty()) return {};
    const QString section = child.value(QStringLiteral("section")).toString();
    if (section.isEmpty()) return grade;
    return grade + tx(QStringLiteral(" · Section "), QStringLiteral(" · الشعبة ")) + section;
}

ChildHero::ChildHero(Session &session, QJsonObject child, bool showToday, QWidget *parent)
    : QWidget(parent), _child(std::move(child)), _showToday(showToday) {
    setObjectName(QStringLiteral("childHero"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    // The letter comes from first_name, falling back to the full name; if both are empty, the
    // circle has no letter.
    QString letterSource = _child.value(QStringLiteral("first_name")).toString();
    if (letterSource.isEmpty()) letterSource = _child.value(QStringLiteral("name")).toString();
    row->addWidget(new Initial(letterSource.left(1), this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    _name = new QLabel(_child.value(QStringLiteral("name")).toString(), this);
    _name->setObjectName(QStringLiteral("heroName"));
    _name->setFont(fontFor(TextStyle::title));
    _name->setStyleSheet(QStringLiteral("color: white;"));
    _name->setWordWrap(true);
    texts->addWidget(_name);
    _class = new QLabel(this);
    _class->setObjectName(QStringLiteral("heroClass"));
    _class->setStyleSheet(QStringLiteral("color: #B9DCD3;"));
    _class->setWordWrap(true);
    texts->addWidget(_class);
    _line = new QWidget(this);
    auto *lineLayout = new QHBoxLayout(_line);
    lineLayout->setContentsMargins(0, 6, 0, 0);
    lineLayout->setSpacing(8);
    texts->addWidget(_line);
    row->addLayout(texts, 1);

    if (_showToday) {
        const QString path = ChildPage::pathFor(_child, QStringLiteral("attendance"));
        const auto copy = session.storage().readCache(path);
        // Only a copy written today counts, so an earlier day's status never shows. A copy whose
        // "today" is not a string still marks the day known, and it then reads as not in yet.
        if (copy && copy->at.date() == clock().today()) {
            const QJsonValue value = copy->data.value(QStringLiteral("today"));
            if (value.isString()) _today = value.toString();
            _known = true;
        }
        // The fetch runs even after a cache hit, so a fresh answer replaces the cached status.
        _load(&session, path);
    }
    onLanguage(this, [this] { _render(); });
}

qint64 ChildHero::childId() const { return _child.value(QStringLiteral("id")).toInteger(); }

bool ChildHero::showsPlaceholder() const { return _showToday && !_known && !_failed; }

QString ChildHero::statusText() const {
    if (!_showToday || !_known) return {};
    return todayStatus(_today).label;
}

QCoro::Task<> ChildHero::_load(Session *session, QString path) {
    QPointer<ChildHero> self(this);
    std::optional<QJsonObject> answer;
    try {
        auto fetching = session->api().get(path);
        answer = co_await fetching;
    } catch (const ApiException &) {
    }
    // A panel that went meanwhile takes nothing: its session may be gone with it.
    if (!self) co_return;
    if (answer) {
        // The answer is written to the cache before it is shown. That write is awaited too, so
        // self is checked again after it.
        auto storing = session->storage().writeCache(path, *answer);
        co_await storing;
        if (!self) co_return;
    }
    if (answer) {
        const QJsonValue value = answer->value(QStringLiteral("today"));
        self->_today = value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
        self->_known = true;
    } else {
        // A failed fetch after a cache hit leaves _known true, so the cached status stays on
        // screen.
        self->_failed = true;
    }
    self->_render();
    Q_EMIT self->changed();
}

void ChildHero::_render() {
    const QString line = classLine(_child);
    _class->setText(line);
    _class->setVisible(!line.isEmpty());
    // The row's old widgets are deleted and rebuilt on every render, so new language text and
    // state replace the old pieces.
    auto *layout = static_cast<QHBoxLayout *>(_line->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget()) delete item->widget();
        delete item;
    }
    // The row hides when today is not wanted, or when nothing is known and the fetch failed. While
    // the status is unknown and the fetch is still running, the placeholder shows.
    if (!_showToday || (!_known && _failed)) {
        _line->hide();
        return;
    }
    _line->show();
    if (!_known) {
        layout->addWidget(new StatusPlaceholder(_line));
    } else {
        // Every known state, including absent or not yet recorded, uses the check icon, coloured
        // and worded by todayStatus.
        const StatusLook look = todayStatus(_today);
        auto *icon = new QLabel(_line);
        icon->setPixmap(symbolPixmap(QStringLiteral("check_circle"), look.colour, 22, true,
                                     devicePixelRatioF()));
        auto *text = new QLabel(look.label, _line);
        text->setObjectName(QStringLiteral("todayStatus"));
        text->setFont(fontFor(TextStyle::label));
        text->setStyleSheet(QStringLiteral("color: white;"));
        layout->addWidget(icon);
        layout->addWidget(text, 1);
    }
}

void ChildHero::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::brandTeal);
    // The card is painted here, under the child widgets, with corner radius 26 over the whole
    // widget.
    painter.drawRoundedRect(rect(), 26, 26);
}

}  // namespace pelorin
