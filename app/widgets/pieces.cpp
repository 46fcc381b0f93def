/*
 * Builds the small shared widgets and helpers that screens are assembled from: labels, badges,
 * avatars, icon tiles, the busy spinner, buttons, text fields, pills, big numbers and choice
 * chips. Most painted pieces read theme tokens in paintEvent, so a theme switch only needs a
 * repaint. onLanguage attaches a watcher object that reruns a callback on each language change.
 * Buttons get their look from a kind property that setKind assigns, and setButtonBusy swaps a
 * button's text for a spinner and puts the text back later.
 */
#include "widgets/pieces.h"

#include "l10n/app_localizations.h"
#include "core/display.h"
#include "theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

const QString kBrandLetter = QStringLiteral("ب");

class LanguageWatch final : public QObject {
public:
    // The watcher is a child of its owner, so it is deleted with the owner, and it runs the
    // callback once immediately so the first texts are already right.
    LanguageWatch(QWidget *owner, std::function<void()> render)
        : QObject(owner), _render(std::move(render)) {
        owner->installEventFilter(this);
        _render();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::LanguageChange) _render();
        // Returning false passes the event on to the owner.
        return false;
    }

private:
    std::function<void()> _render;
};

}  // namespace

void onLanguage(QWidget *owner, std::function<void()> render) {
    new LanguageWatch(owner, std::move(render));
}

QColor mutedText() { return PelorinShades::current().mutedInk; }

int toolbarFor() {
    // Example: if the text factor scales 48 to 60, grown is 12 and the toolbar height is 68; text
    // that shrinks never gives less than 56.
    const double grown = PelorinTextScaler(1.0, textFactor()).scale(48.0) - 48.0;
    return std::max(56, int(std::lround(56 + grown)));
}

SectionTitle::SectionTitle(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setKind(this, "sectionTitle");
    setWordWrap(true);
}

SectionLabel::SectionLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setKind(this, "sectionLabel");
    setWordWrap(true);
}

QLabel *mutedLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    setKind(label, "muted");
    label->setWordWrap(true);
    return label;
}

QLabel *headline(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    setKind(label, "headline");
    label->setWordWrap(true);
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

// ---- CountBadge

CountBadge::CountBadge(int count, QWidget *parent) : QWidget(parent), _count(count) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(textFor(count));
}

QString CountBadge::textFor(int count) {
    // Example: 99 shows "99", while 100 and above show "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString CountBadge::text() const { return textFor(_count); }

void CountBadge::setCount(int count) {
    _count = count;
    setAccessibleName(text());
    // The width depends on the number of digits, so the layout is asked to recompute it.
    updateGeometry();
    update();
}

QSize CountBadge::sizeHint() const {
    QFont font = fontFor(TextStyle::caption);
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(text()) + 12;
    const int height = QFontMetrics(font).height() + 4;
    // The width is never less than the height, so a single digit gives a circle instead of a
    // narrow pill.
    return {std::max(width, height), height};
}

void CountBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::red);
    // A radius of half the height rounds the ends into semicircles.
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    QFont font = fontFor(TextStyle::caption);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Avatar

Avatar::Avatar(const QString &name, int size, QWidget *parent)
    : QWidget(parent), _name(name), _size(size) {
    setFixedSize(size, size);
    setAccessibleName(name);
}

void Avatar::setName(const QString &name) {
    _name = name;
    setAccessibleName(name);
    update();
}

QString Avatar::initial() const {
    const QString trimmed = _name.trimmed();
    // An empty or blank name gives an empty initial, leaving a plain mint circle.
    if (trimmed.isEmpty()) return {};
    // A letter outside the basic plane is two UTF-16 units.
    return trimmed.at(0).isHighSurrogate() ? trimmed.left(2) : trimmed.left(1);
}

void Avatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::mint);
    painter.drawEllipse(rect());
    painter.setPen(palette::brandTeal);
    // Example: a size of 40 passes 16 to brandFont.
    painter.setFont(brandFont(int(_size * 0.42), QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, initial());
}

// ---- IconTile

IconTile::IconTile(const QString &icon, QWidget *parent) : IconTile(icon, QColor(), QColor(), parent) {}

IconTile::IconTile(const QString &icon, const QColor &colour, const QColor &fill, QWidget *parent)
    : QWidget(parent), _icon(icon), _colour(colour), _fill(fill) {
    setFixedSize(44, 44);
}

void IconTile::paintEvent(QPaintEvent *) {
    const auto &shades = PelorinShades::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An invalid fill or colour, as the one-argument constructor passes, falls back to the theme
    // tokens at paint time.
    painter.setBrush(_fill.isValid() ? _fill : shades.tileFill);
    painter.drawRoundedRect(rect(), 12, 12);
    const QPixmap icon = symbolPixmap(_icon, _colour.isValid() ? _colour : shades.accent, 24, false,
                                      devicePixelRatioF());
    // The 24-pixel icon drawn at 10,10 sits centred in the 44-pixel tile.
    painter.drawPixmap(10, 10, icon);
}

// ---- BrandMark

BrandMark::BrandMark(int size, QWidget *parent) : QWidget(parent), _size(size) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("بيلورين"));
}

void BrandMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::brandTeal);
    // The corner radius grows with the mark: a size of 50 gives 14.
    painter.drawRoundedRect(rect(), _size * 0.28, _size * 0.28);
    painter.setPen(Qt::white);
    painter.setFont(brandFont(int(_size * 0.5), QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, kBrandLetter);
}

// ---- BusyDot

BusyDot::BusyDot(QWidget *parent, int size, double lineWidth)
    : QWidget(parent), _size(size), _line(lineWidth), _turn(new QVariantAnimation(this)) {
    setFixedSize(size, size);
    _turn->setStartValue(0.0);
    _turn->setEndValue(360.0);
    _turn->setDuration(1000);
    // A loop count of -1 repeats the turn, one full circle per second, until it is stopped.
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setAccessibleName(tx(QStringLiteral("Loading"), QStringLiteral("جارٍ التحميل")));
}

void BusyDot::showEvent(QShowEvent *) {
    // The animation runs only while the dot is visible, and not at all when reduced motion is
    // asked for.
    if (!reducedMotion()) _turn->start();
}

void BusyDot::hideEvent(QHideEvent *) { _turn->stop(); }

void BusyDot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = _colour.isValid() ? _colour : PelorinShades::current().onStrong;
    QPen pen(colour, _line);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Insetting the box by the pen width keeps the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(_line, _line, -_line, -_line);
    if (reducedMotion()) {
        // With reduced motion, a still 300° arc is drawn; Qt arc angles are in sixteenths of a
        // degree.
        painter.drawArc(box, 0, 300 * 16);
        return;
    }
    const double angle = _turn->currentValue().toDouble();
    // Negating the angle turns the 270° arc clockwise, since Qt counts positive angles
    // counter-clockwise.
    painter.drawArc(box, int(-angle * 16), 270 * 16);
}

// ---- Buttons

namespace {

QPushButton *button(const char *kind, const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    setKind(b, kind);
    b->setCursor(Qt::PointingHandCursor);
    // Turning auto-default off keeps the Enter key in a dialog from pressing these buttons.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QPushButton *filledButton(const QString &text, QWidget *parent) {
    auto *b = button("filled", text, parent);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QPushButton *textButton(const QString &text, QWidget *parent) { return button("text", text, parent); }

QPushButton *outlinedButton(const QString &text, QWidget *parent) {
    return button("outlined", text, parent);
}

QPushButton *iconButton(const QString &icon, const QString &tooltip, QWidget *parent) {
    auto *b = button("icon", QString(), parent);
    b->setIcon(symbol(icon, PelorinShades::current().inkText));
    b->setIconSize({24, 24});
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}

void setButtonBusy(QPushButton *b, bool busy) {
    // The spinner and its layout are created on the first busy call and reused on later ones.
    auto *spinner = b->findChild<ButtonSpinner *>(QString(), Qt::FindDirectChildrenOnly);
    if (busy) {
        if (!spinner) {
            spinner = new ButtonSpinner(b);
            auto *layout = new QHBoxLayout(b);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(spinner, 0, Qt::AlignCenter);
        }
        // The text is saved only when nothing is saved yet, so a second busy call does not
        // overwrite it with the empty text.
        if (b->property("idleText").isNull()) b->setProperty("idleText", b->text());
        const QString label = b->property("idleText").toString();
        // Screen readers keep the label while the visible text is empty.
        b->setAccessibleName(label);
        b->setText(QString());
        spinner->setColour(b->palette().color(QPalette::ButtonText));
        spinner->show();
        b->setEnabled(false);
    } else {
        if (spinner) spinner->hide();
        if (!b->property("idleText").isNull()) {
            b->setText(b->property("idleText").toString());
            // Clearing the saved text lets the next busy call save the current text again.
            b->setProperty("idleText", QVariant());
        }
        b->setEnabled(true);
    }
}

QFrame *card(QWidget *parent, int padding) {
    auto *frame = new QFrame(parent);
    setKind(frame, "card");
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(10);
    return frame;
}

QFrame *divider(QWidget *parent) {
    auto *frame = new QFrame(parent);
    setKind(frame, "divider");
    return frame;
}

// ---- TextField

TextField::TextField(QWidget *parent)
    : QWidget(parent), _label(new QLabel(this)), _edit(new QLineEdit(this)), _error(new QLabel(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    setKind(_label, "fieldLabel");
    setKind(_error, "fieldError");
    _error->setWordWrap(true);
    _error->hide();
    _label->setBuddy(_edit);
    layout->addWidget(_label);
    layout->addWidget(_edit);
    layout->addWidget(_error);
}

void TextField::setLabel(const QString &label) {
    _label->setText(label);
    _edit->setAccessibleName(label);
}

void TextField::setError(const QString &error) {
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    // The error property is for the style sheet to read, and repolish makes the style apply its
    // change at once.
    _edit->setProperty("error", !error.isEmpty());
    _edit->setAccessibleDescription(error);
    repolish(_edit);
}

QString TextField::error() const { return _error->text(); }

// ---- Pill

Pill::Pill(const QString &text, const QColor &colour, QWidget *parent) : QLabel(text, parent) {
    setContentsMargins(10, 3, 10, 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont font = fontFor(TextStyle::bodySmall);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setColour(colour);
}

void Pill::setColour(const QColor &colour) {
    _colour = colour;
    update();
}

void Pill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The background is the status colour at 12% opacity, with the text in the readable variant
    // that paintEvent reads for the current theme.
    painter.setBrush(withAlpha(_colour, 0.12));
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    // The ink is read at paint time so that a theme switch only repaints.
    painter.setPen(readable(_colour));
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignCenter, text());
}

// ---- BigNumber

// ---- InkLabel

InkLabel::InkLabel(const QString &text, std::function<QColor()> ink, QWidget *parent)
    : QLabel(text, parent), _ink(std::move(ink)) {}

void InkLabel::setInk(std::function<QColor()> ink) {
    _ink = std::move(ink);
    update();
}

void InkLabel::paintEvent(QPaintEvent *event) {
    // With no ink function the label paints as a normal QLabel; otherwise the text is drawn here
    // with the label's alignment, and with wrapping when enabled.
    if (!_ink) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(_ink());
    painter.setFont(font());
    int flags = int(alignment());
    if (wordWrap()) flags |= Qt::TextWordWrap;
    painter.drawText(contentsRect(), flags, text());
}

BigNumber::BigNumber(const QString &value, const QString &caption, QWidget *parent)
    : BigNumber(value, caption, QColor(), parent) {}

BigNumber::BigNumber(const QString &value, const QString &caption, const QColor &colour,
                     QWidget *parent)
    : QWidget(parent), _colour(colour), _value(new InkLabel(value, {}, this)),
      _caption(mutedLabel(caption, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QFont font = fontFor(TextStyle::display);
    font.setPixelSize(scaled(32));
    _value->setFont(font);
    // The ink is recomputed on each paint through readable, so the number follows theme switches;
    // without a colour the label keeps its default look.
    if (colour.isValid()) _value->setInk([colour] { return readable(colour); });
    _value->setAlignment(Qt::AlignCenter);
    _caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(_value);
    layout->addWidget(_caption);
    // The accessible name is built from the values given at construction.
    setAccessibleName(value + QLatin1Char(' ') + caption);
}

void BigNumber::setValue(const QString &value) { _value->setText(value); }
void BigNumber::setCaption(const QString &caption) { _caption->setText(caption); }
QString BigNumber::value() const { return _value->text(); }
QString BigNumber::caption() const { return _caption->text(); }

// ---- ChoiceChips

ChoiceChips::ChoiceChips(QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The trailing stretch keeps the chips packed at the start of the row.
    layout->addStretch();
    _group.setExclusive(true);
    // With an exclusive group, a click checks one chip and unchecks the others, and the chip's id,
    // its index, is emitted.
    connect(&_group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT chosen(id); });
}

// Existing chips are relabelled and reused; new chips get their index as id and are inserted
// before the trailing stretch.
void ChoiceChips::setChoices(const QStringList &labels) {
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    for (int i = 0; i < labels.size(); ++i) {
        if (i >= _chips.size()) {
            auto *chip = button("chip", QString(), this);
            chip->setCheckable(true);
            _group.addButton(chip, i);
            layout->insertWidget(i, chip);
            _chips.push_back(chip);
        }
        _chips[i]->setText(labels[i]);
        _chips[i]->setAccessibleName(labels[i]);
    }
}

void ChoiceChips::setSelected(int index) {
    // An index outside the chips is ignored.
    if (index >= 0 && index < _chips.size()) _chips[index]->setChecked(true);
}

// The group answers -1 while no chip is checked.
int ChoiceChips::selected() const { return _group.checkedId(); }

// QList::value gives a null pointer for an index out of range.
QPushButton *ChoiceChips::chip(int index) const { return _chips.value(index); }

}  // namespace pelorin
