/*
 * Draws notes that stand in for or sit above content. OfflineNote paints an amber rounded panel
 * with an icon and text, re-colouring itself when the application palette changes. OfflineBanner
 * keeps the copy's time and rebuilds its text on every language change. EmptyNote is a card with
 * an icon tile, a message and an optional retry button that is labelled in the active language.
 */
#include "widgets/notes.h"

#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace pelorin {

OfflineNote::OfflineNote(const QString &text, QWidget *parent)
    : QFrame(parent), _icon(new QLabel(this)), _text(new QLabel(text, this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(10);
    _icon->setFixedSize(20, 20);
    _text->setWordWrap(true);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    layout->addWidget(_text, 1);
    setAccessibleName(text);
    _text->setAccessibleName(text);
    _tint();
}

void OfflineNote::setText(const QString &text) {
    _text->setText(text);
    setAccessibleName(text);
    _text->setAccessibleName(text);
}

QString OfflineNote::text() const { return _text->text(); }

void OfflineNote::_tint() {
    const QColor ink = statusInk(palette::amber);
    // The cached ink skips rebuilding the pixmap and style sheet when a palette change leaves the
    // colour the same.
    if (ink == _ink) return;
    _ink = ink;
    // The icon pixmap is made at the widget's device pixel ratio, so it stays sharp on
    // high-density screens.
    _icon->setPixmap(symbolPixmap(QStringLiteral("cloud_off"), ink, 20, false, devicePixelRatioF()));
    _text->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(ink.name()));
}

void OfflineNote::changeEvent(QEvent *event) {
    // The theme installs a new application palette when it switches.
    if (event->type() == QEvent::PaletteChange) _tint();
    QFrame::changeEvent(event);
}

void OfflineNote::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The panel uses 15% amber behind the ink, with 14-pixel rounded corners.
    painter.setBrush(withAlpha(palette::amber, 0.15));
    painter.drawRoundedRect(rect(), 14, 14);
}

OfflineBanner::OfflineBanner(const QDateTime &at, QWidget *parent)
    : OfflineNote(textFor(at), parent), _at(at) {
    // The callback also runs immediately, which sets the same text a second time.
    onLanguage(this, [this] { setText(textFor(_at)); });
}

void OfflineBanner::setTime(const QDateTime &at) {
    _at = at;
    setText(textFor(at));
}

QString OfflineBanner::textFor(const QDateTime &at) {
    const QString time = formatDate(at, QStringLiteral("Hm"));
    return tx(QStringLiteral("Offline. Data from "), QStringLiteral("غير متصل، بيانات الساعة ")) + time;
}

QString couldNotLoadText() {
    return tx(QStringLiteral("Could not load. Check the internet."),
              QStringLiteral("تعذّر التحميل. تحقّق من الإنترنت."));
}

EmptyNote::EmptyNote(const QString &icon, const QString &text, std::function<void()> retry,
                     QWidget *parent)
    : QFrame(parent), _text(new QLabel(text, this)) {
    setKind(this, "card");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 28, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(new IconTile(icon, this), 0, Qt::AlignHCenter);
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    setKind(_text, "muted");
    layout->addWidget(_text);
    if (retry) {
        // The button starts without text; the language callback below labels it at once and
        // relabels it after every language change.
        _retry = outlinedButton(QString(), this);
        // The retry function is captured by copy, so it keeps working after the constructor's
        // argument is gone.
        connect(_retry, &QPushButton::clicked, this, [retry] { retry(); });
        layout->addWidget(_retry, 0, Qt::AlignHCenter);
    }
    onLanguage(this, [this] {
        if (_retry) {
            const QString label = tx(QStringLiteral("Try again"), QStringLiteral("إعادة المحاولة"));
            _retry->setText(label);
            _retry->setAccessibleName(label);
        }
    });
    setAccessibleName(text);
}

void EmptyNote::setText(const QString &text) {
    _text->setText(text);
    setAccessibleName(text);
}

QString EmptyNote::text() const { return _text->text(); }

}  // namespace pelorin
