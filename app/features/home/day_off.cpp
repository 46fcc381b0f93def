/*
 * Shows the bus days off from the "bus/day-off" record. daysOff turns the record into a list, and
 * DayOffBanner draws one row per day on an amber panel and hides itself when the list is empty.
 * DayOffBlock first shows a copy cached today, then fetches, stores and swaps in a fresh banner.
 */
#include "features/home/day_off.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/session.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace pelorin {

namespace {
const QString kPath = QStringLiteral("bus/day-off");
}  // namespace

QList<DayOff> daysOff(const QJsonObject &record) {
    QList<DayOff> out;
    for (const auto &value : record.value(QStringLiteral("days_off")).toArray()) {
        // Entries that are not objects are skipped; a missing reason becomes an empty text.
        if (!value.isObject()) continue;
        const QJsonObject object = value.toObject();
        DayOff day{object.value(QStringLiteral("reason")).toString(), std::nullopt};
        const QJsonValue buses = object.value(QStringLiteral("buses"));
        // `buses` stays empty unless "buses" is an array. An empty array gives an empty list,
        // which still shows the "Only these buses: " line with no names.
        if (buses.isArray()) {
            QStringList names;
            for (const auto &name : buses.toArray()) names << name.toString();
            day.buses = names;
        }
        out << day;
    }
    return out;
}

DayOffBanner::DayOffBanner(QList<DayOff> days, QWidget *parent)
    : QFrame(parent), _days(std::move(days)) {
    setObjectName(QStringLiteral("dayOffBanner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    // An empty banner drops its margins and hides so it takes no space; paintEvent also draws
    // nothing for it.
    if (_days.isEmpty()) {
        layout->setContentsMargins(0, 0, 0, 0);
        hide();
        return;
    }
    for (const DayOff &day : _days) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *icon = new QLabel(this);
        icon->setPixmap(symbolPixmap(QStringLiteral("event_busy"), readable(palette::brown), 22,
                                     false, devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new InkLabel(tx(QStringLiteral("No buses today"), QStringLiteral("لا باصات اليوم")),
                                   [] { return readable(palette::brown); }, this);
        title->setFont(fontFor(TextStyle::label));
        texts->addWidget(title);
        if (!day.reason.isEmpty()) {
            auto *reason = new QLabel(day.reason, this);
            reason->setWordWrap(true);
            texts->addWidget(reason);
        }
        if (day.buses) {
            auto *only = mutedLabel(tx(QStringLiteral("Only these buses: "), QStringLiteral("لهذه الباصات فقط: ")) +
                                        day.buses->join(QStringLiteral("، ")),
                                    this);
            only->setObjectName(QStringLiteral("onlyBuses"));
            texts->addWidget(only);
        }
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
}

void DayOffBanner::paintEvent(QPaintEvent *) {
    if (_days.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(palette::amber, 0.5), 1));
    painter.setBrush(withAlpha(palette::amber, 0.14));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

DayOffBlock::DayOffBlock(Session &session, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto copy = session.storage().readCache(kPath);
    // The cached copy is used only when it was stored on the clock's today; an older copy or none
    // shows an empty, hidden banner until the fetch answers.
    if (copy && copy->at.date() == clock().today()) _show(copy->data);
    else _show({});
    _load(&session);
}

void DayOffBlock::_show(const QJsonObject &record) {
    auto *next = new DayOffBanner(daysOff(record), this);
    // replaceWidget keeps the banner's place in the layout, and the old banner is deleted right
    // away.
    if (_banner) {
        layout()->replaceWidget(_banner, next);
        delete _banner;
    } else {
        layout()->addWidget(next);
    }
    _banner = next;
    // The whole block is hidden while there are no days off.
    setVisible(!_banner->days().isEmpty());
}

QCoro::Task<> DayOffBlock::_load(Session *session) {
    // The block may be destroyed while a request or cache write is pending, so `self` is checked
    // after each await before anything is touched.
    QPointer<DayOffBlock> self(this);
    std::optional<QJsonObject> answer;
    // A failed request leaves `answer` empty, so the banner already shown stays and nothing is
    // written to the cache.
    try {
        auto fetching = session->api().get(kPath);
        answer = co_await fetching;
    } catch (const ApiException &) {
    }
    if (!answer || !self) co_return;
    // The fresh record is written to the cache before it is shown, so a later open on the same day
    // starts from it.
    auto storing = session->storage().writeCache(kPath, *answer);
    co_await storing;
    if (self) self->_show(*answer);
}

}  // namespace pelorin
