/*
 * Maps text-size and appearance choices to and from their stored names, caps the combined text
 * scale, holds the chosen display settings and saves them through Storage. It also counts screens
 * that ask for capture protection, so the host hears only about the first acquire and the last
 * release.
 */
#include "core/display.h"

#include "core/platform.h"
#include "core/storage.h"

#include <algorithm>

namespace pelorin {

double textSizeFactor(TextSize size) {
    switch (size) {
    case TextSize::normal: return 1.0;
    case TextSize::large: return 1.2;
    case TextSize::larger: return 1.4;
    }
    return 1.0;
}

QString textSizeName(TextSize size) {
    switch (size) {
    case TextSize::normal: return QStringLiteral("normal");
    case TextSize::large: return QStringLiteral("large");
    case TextSize::larger: return QStringLiteral("larger");
    }
    return QStringLiteral("normal");
}

QString appearanceName(Appearance appearance) {
    switch (appearance) {
    case Appearance::automatic: return QStringLiteral("auto");
    case Appearance::light: return QStringLiteral("light");
    case Appearance::dark: return QStringLiteral("dark");
    }
    return QStringLiteral("auto");
}

TextSize textSizeFromName(const QString &name) {
    for (auto size : {TextSize::normal, TextSize::large, TextSize::larger})
        if (textSizeName(size) == name) return size;
    return TextSize::normal;
}

Appearance appearanceFromName(const QString &name) {
    for (auto appearance : {Appearance::automatic, Appearance::light, Appearance::dark})
        if (appearanceName(appearance) == name) return appearance;
    return Appearance::automatic;
}

// Example: size 16 with system 1.5 and chosen 1.4 gives min(33.6, 25.6) = 25.6, the 1.6 cap.
double PelorinTextScaler::scale(double size) const {
    return std::min(size * _system * _chosen, size * kMaxFactor);
}

double PelorinTextScaler::factor() const { return std::min(_system * _chosen, kMaxFactor); }

// A missing setting becomes an empty name, which the FromName lookups turn into normal and
// automatic.
Display::Display(Storage &storage, QObject *parent)
    : QObject(parent), _storage(storage),
      _text(textSizeFromName(storage.textSizeName().value_or(QString()))),
      _appearance(appearanceFromName(storage.appearanceName().value_or(QString()))) {}

// changed is emitted before the write is awaited, so the screen updates even while saving is slow.
QCoro::Task<> Display::setText(TextSize size) {
    _text = size;
    Q_EMIT changed();
    co_await _storage.setTextSize(textSizeName(size));
}

QCoro::Task<> Display::setAppearance(Appearance appearance) {
    _appearance = appearance;
    Q_EMIT changed();
    co_await _storage.setAppearance(appearanceName(appearance));
}

void CaptureProtection::acquire() {
    if (++_count == 1) _tell(QStringLiteral("on"));
}

void CaptureProtection::release() {
    // An unmatched release is ignored, so the count never goes below zero.
    if (_count == 0) return;
    if (--_count == 0) _tell(QStringLiteral("off"));
}

// The coroutine lambda takes its arguments by value, so its frame holds its own pointer and state
// string; only MissingPlugin and PlatformError are swallowed.
void CaptureProtection::_tell(const QString &state) {
    if (!_channels) return;
    // Fire and forget: a host that cannot protect the screen changes nothing for the user.
    [](PlatformChannels *channels, QString state) -> QCoro::Task<> {
        try {
            co_await channels->invoke(QStringLiteral("pelorin/secure"), state);
        } catch (const MissingPlugin &) {
        } catch (const PlatformError &) {
        }
    }(_channels, state);
}

}  // namespace pelorin
