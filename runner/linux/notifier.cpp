/*
 * Sends desktop toasts over D-Bus and routes a click on one back to the handler that came with it.
 * The session bus is taken on first use and the ActionInvoked and NotificationClosed signals are
 * subscribed to once it is connected. Each shown toast with a click handler is kept in a map by
 * the id the service answers, until it is clicked or closed. Failures are reported once and the
 * toast is lost.
 */
#include "linux/notifier.h"

#include "core/signal_wait.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

namespace pelorin {

namespace {

constexpr auto kService = "org.freedesktop.Notifications";
constexpr auto kPath = "/org/freedesktop/Notifications";
constexpr auto kInterface = "org.freedesktop.Notifications";
// The action a notification service reports when the toast itself is clicked.
constexpr auto kDefaultAction = "default";
// Let the notification service choose how long a toast stays.
constexpr int kServerTimeout = -1;

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(std::optional<QDBusConnection> bus, QObject *parent)
    : QObject(parent), _bus(std::move(bus)) {}

// Until a connected bus is seen, the subscription is tried again on each call, so a bus that comes
// up later is still listened to.
QDBusConnection &FreedesktopNotifier::_connection() {
    if (!_bus) _bus = QDBusConnection::sessionBus();
    if (!_listening && _bus->isConnected()) {
        _listening = true;
        _bus->connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                      QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
                      SLOT(_actionInvoked(uint, QString)));
        _bus->connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                      QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"), this,
                      SLOT(_closed(uint, uint)));
    }
    return *_bus;
}

QCoro::Task<> FreedesktopNotifier::initialize(QString applicationName) {
    // The service has nothing to set up; the name goes with every notification.
    _applicationName = std::move(applicationName);
    _connection();
    co_return;
}

QCoro::Task<> FreedesktopNotifier::show(Toast toast) {
    QDBusConnection &bus = _connection();
    if (!bus.isConnected()) {
        _dropped(QStringLiteral("no session bus"));
        co_return;
    }
    const QString name =
        _applicationName.isEmpty() ? QCoreApplication::applicationName() : _applicationName;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The arguments follow Notify's order: replaces id 0 asks for a new toast, the icon is left
    // empty, the actions list holds id and label pairs (here one pair with an empty label), and no
    // hints are given.
    call << name << uint(0) << QString() << toast.title << toast.body
         << QStringList{QString::fromLatin1(kDefaultAction), QString()} << QVariantMap()
         << kServerTimeout;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // A call that is already finished will not signal again, so waiting only happens while it is
    // pending.
    if (!watcher->isFinished()) co_await nextSignal(watcher, &QDBusPendingCallWatcher::finished);
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        _dropped(reply.error().message());
        co_return;
    }
    // The reply is the id the service gave the toast; toasts without a handler are not kept.
    if (toast.onClick) _clicks[reply.value()] = std::move(toast.onClick);
}

void FreedesktopNotifier::_actionInvoked(uint id, const QString &action) {
    // Ids not in the map, such as toasts shown without a handler, are ignored below.
    if (action != QLatin1String(kDefaultAction)) return;
    const auto found = _clicks.find(id);
    if (found == _clicks.end()) return;
    // A toast is clicked once; taken out before running, so the handler may show the next one.
    auto onClick = std::move(found->second);
    _clicks.erase(found);
    onClick();
}

void FreedesktopNotifier::_closed(uint id, uint) {
    // Any closing reason, dismissal or expiry alike, drops the handler.
    _clicks.erase(id);
}

void FreedesktopNotifier::_dropped(const QString &why) {
    // Only the first failure is logged for the life of this notifier.
    if (_told) return;
    _told = true;
    qDebug().noquote() << "System notifications unavailable:" << why;
}

}  // namespace pelorin
