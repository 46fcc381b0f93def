/*
 * Polls the server for conversations and announcements, compares them with what earlier passes
 * saw, and shows each new item as a system toast. start creates one timer that calls check every
 * period. check skips while a pass runs and forgets the memory when signed out. _pass fetches the
 * lists that the session's screens allow and hands them to newAlerts, and _show puts the resulting
 * alerts on screen one at a time. The _checking and _showing flags keep passes and toasts from
 * overlapping.
 */
#include "desktop/desktop_alerts.h"

#include "core/api.h"
#include "core/push.h"
#include "core/session.h"
#include "core/signal_wait.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

#include <exception>

namespace pelorin {

namespace {

constexpr auto kApplicationName = "Pelorin.App";

// A member that should be a number: whole numbers only, anything else counts as absent.
std::optional<qint64> wholeNumber(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    return qint64(value.toDouble());
}

// Ids are numbers on the wire; held as text so that a server sending "7" and 7 alike still works.
QString idText(const QJsonValue &value) {
    // A number 7 and the text "7" both give "7"; anything else, including a missing id, gives
    // "null", so all such items share one key.
    if (const auto number = wholeNumber(value)) return QString::number(*number);
    if (value.isString()) return value.toString();
    return QStringLiteral("null");
}

QString textOf(const QJsonValue &value) {
    return value.isString() ? value.toString() : QString();
}

QString countOf(const std::optional<QJsonArray> &list) {
    return list ? QString::number(list->size()) : QStringLiteral("null");
}

void log(const QString &line) {
    qInfo().noquote() << line;
}

}  // namespace

// The place is written as compact JSON, e.g. DesktopAlert(Title, {"url":"/announcements"}).
QString DesktopAlert::toString() const {
    return QStringLiteral("DesktopAlert(") + title + QStringLiteral(", ") +
           QString::fromUtf8(QJsonDocument(place).toJson(QJsonDocument::Compact)) +
           QStringLiteral(")");
}

void AlertMemory::forget() {
    unread.clear();
    seenNews.clear();
    primed = false;
}

std::vector<DesktopAlert> newAlerts(AlertMemory &memory, const std::optional<QJsonArray> &news,
                                    const std::optional<QJsonArray> &conversations) {
    std::vector<DesktopAlert> alerts;
    // The count is recorded for every conversation, primed or not, so the first pass only learns
    // the state. Example: a stored count of 2 and a new count of 3 for id 7 gives an alert for
    // /messages/7, while a drop to 1 just stores 1. Conversations marked mine never alert.
    if (conversations) {
        for (const auto &item : *conversations) {
            const QJsonObject conversation = item.toObject();
            const QString id = idText(conversation.value("id"));
            const qint64 count = wholeNumber(conversation.value("unread")).value_or(0);
            const auto known = memory.unread.find(id);
            const qint64 before = known == memory.unread.end() ? 0 : known->second;
            memory.unread[id] = count;
            if (memory.primed && count > before && conversation.value("mine") != QJsonValue(true)) {
                alerts.push_back({textOf(conversation.value("with").toObject().value("name")),
                                  textOf(conversation.value("last")),
                                  QJsonObject{{"url", QStringLiteral("/messages/") + id}}});
            }
        }
    }
    if (news) {
        for (const auto &item : *news) {
            const QJsonObject announcement = item.toObject();
            // insert reports true only the first time an id is seen, so each announcement alerts
            // at most once, and never when it is marked read.
            const bool fresh = memory.seenNews.insert(idText(announcement.value("id"))).second;
            if (memory.primed && fresh && announcement.value("read") != QJsonValue(true)) {
                alerts.push_back({textOf(announcement.value("title")),
                                  textOf(announcement.value("body")),
                                  QJsonObject{{"url", QStringLiteral("/announcements")}}});
            }
        }
    }
    // Set even when both lists were absent.
    memory.primed = true;
    return alerts;
}

DesktopAlerts::DesktopAlerts(Session &session, PushOpened &opened, Notifier *notifier,
                             QObject *parent)
    : QObject(parent), _session(session), _opened(&opened), _notifier(notifier) {}

void DesktopAlerts::setPeriod(std::chrono::milliseconds period) {
    _period = period;
    // Before start the period is only stored, and it is used when the timer is created.
    if (_timer) _timer->setInterval(period);
}

void DesktopAlerts::start() {
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(_period);
        connect(_timer, &QTimer::timeout, this, [this] { check(); });
        _timer->start();
    }
    // Runs a pass now as well, without waiting a full period; the returned task is not awaited
    // here.
    check();
}

QCoro::Task<> DesktopAlerts::check() {
    if (_checking) co_return;
    if (!_session.token() || !_session.screen(QStringLiteral("desktop-alerts"))) {
        // Signing in again must start unprimed, or the first pass would alert old news.
        _memory.forget();
        co_return;
    }
    // _checking stays set across the awaits, so a timer tick or another call in the meantime
    // returns at once.
    _checking = true;
    auto pass = _pass();
    co_await pass;
    _checking = false;
    Q_EMIT passEnded();
}

QCoro::Task<> DesktopAlerts::_pass() {
    try {
        std::optional<QJsonArray> conversations;
        std::optional<QJsonArray> news;
        // A list whose screen is not allowed stays an empty optional, so newAlerts leaves that
        // side of the memory unchanged.
        if (_session.screen(QStringLiteral("messages"))) {
            auto request = _session.api().get(QStringLiteral("messages"));
            const QJsonObject answer = co_await request;
            conversations = answer.value("conversations").toArray();
        }
        if (_session.screen(QStringLiteral("announcements"))) {
            auto request = _session.api().get(QStringLiteral("announcements"));
            const QJsonObject answer = co_await request;
            news = answer.value("announcements").toArray();
        }
        const auto alerts = newAlerts(_memory, news, conversations);
        log(QStringLiteral("Desktop alerts: %1 threads, %2 news, %3 new")
                .arg(countOf(conversations), countOf(news))
                .arg(alerts.size()));
        // Toasts are awaited one by one. If one throws, the loop ends and the rest of this pass's
        // alerts are dropped, though the memory has already learnt them.
        for (const auto &alert : alerts) {
            auto shown = _show(alert);
            co_await shown;
        }
    } catch (const ApiException &error) {
        log(QStringLiteral("Desktop alerts: Failure.") + failureName(error.failure));
    } catch (const std::exception &error) {
        log(QStringLiteral("Desktop alerts failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> DesktopAlerts::test() {
    DesktopAlert alert{QStringLiteral("بيلورين"), QStringLiteral("الإشعارات تعمل على هذا الحاسوب."),
                       QJsonObject{}};
    // The empty place makes clicking this toast do nothing.
    auto shown = _show(std::move(alert));
    co_await shown;
}

QCoro::Task<> DesktopAlerts::_show(DesktopAlert alert) {
    if (!_notifier) co_return;
    // One toast at a time, also when the test alert meets a pass that is still showing.
    while (_showing) co_await nextSignal(this, &DesktopAlerts::toastDone);
    _showing = true;
    std::exception_ptr failure;
    try {
        // The notifier is set up once, on the first toast. If initialize throws, _notifierReady
        // stays false and the next toast tries again.
        if (!_notifierReady) {
            auto ready = _notifier->initialize(QString::fromLatin1(kApplicationName));
            co_await ready;
            _notifierReady = true;
        }
        Toast toast;
        toast.title = alert.title;
        toast.body = alert.body;
        // The click handler holds a QPointer copy of _opened, so a click after PushOpened is gone
        // does nothing.
        toast.onClick = [opened = _opened, place = alert.place] {
            if (!place.isEmpty() && opened) opened->set(QJsonObject(place));
        };
        auto shown = _notifier->show(std::move(toast));
        co_await shown;
    } catch (...) {
        failure = std::current_exception();
    }
    _showing = false;
    Q_EMIT toastDone();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace pelorin
