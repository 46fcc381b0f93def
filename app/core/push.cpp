/*
 * Reads where a clicked notification leads from its JSON payload, and holds the last clicked
 * payload until one reader takes it.
 */
#include "core/push.h"

#include <QRegularExpression>

namespace pelorin {

namespace {

// Accepts a JSON number only when it is whole, and a string that parses as an integer after
// trimming: 3.0 gives 3, 3.5 and "x" give nothing, " 42 " gives 42.
std::optional<qint64> wholeNumber(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == double(qint64(number))) return qint64(number);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok) return number;
    }
    return std::nullopt;
}

}  // namespace

PushReading pushPlace(const QJsonObject &place) {
    QString path = QStringLiteral("/");
    if (place.value("url").isString()) path = place.value("url").toString().section(u'?', 0, 0);
    const auto child = wholeNumber(place.value("child"));
    const QString type = place.value("type").toString();

    // A message thread path wins over the type: url "/messages/17?a=1" becomes path "/messages/17"
    // and gives thread 17; the type "marks" is checked before the other paths.
    static const QRegularExpression thread(QStringLiteral("^/messages/(\\d+)$"));
    if (const auto match = thread.match(path); match.hasMatch())
        return {PushPlace::message, std::nullopt, match.captured(1).toLongLong()};
    if (type == QLatin1String("marks")) return {PushPlace::marks, child, std::nullopt};
    if (type == QLatin1String("staff-leave")) return {PushPlace::staffLeave, std::nullopt, std::nullopt};
    if (path == QLatin1String("/bus")) return {PushPlace::bus, child, std::nullopt};
    if (path == QLatin1String("/announcements")) return {PushPlace::news, std::nullopt, std::nullopt};
    if (path == QLatin1String("/events")) return {PushPlace::events, std::nullopt, std::nullopt};
    return {PushPlace::home, child, std::nullopt};
}

void PushOpened::set(std::optional<QJsonObject> place) {
    _value = std::move(place);
    Q_EMIT changed();
}

std::optional<QJsonObject> PushOpened::take() {
    // Moving leaves the optional engaged with an emptied object, so it is reset to make the next
    // take answer nothing.
    auto place = std::move(_value);
    _value.reset();
    return place;
}

}  // namespace pelorin
