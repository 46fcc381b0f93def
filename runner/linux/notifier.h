#pragma once
// Toasts through the desktop's notification service (org.freedesktop.Notifications on the session
// bus). A click comes back as the "default" action of the notification's id. Where there is no
// session bus or no notification service, toasts are dropped: notifications are a comfort, never
// a reason to fail.

#include "core/platform.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <map>
#include <optional>

namespace pelorin {

class FreedesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    // Without a connection, the session bus is reached on first use: the program makes its
    // notifier before the application object exists, and the bus wants the application first.
    explicit FreedesktopNotifier(std::optional<QDBusConnection> bus = std::nullopt,
                                 QObject *parent = nullptr);

    QCoro::Task<> initialize(QString applicationName) override;
    QCoro::Task<> show(Toast toast) override;

    // Toasts shown and neither clicked nor closed yet.
    [[nodiscard]] std::size_t pending() const { return _clicks.size(); }

private Q_SLOTS:
    void _actionInvoked(uint id, const QString &action);
    void _closed(uint id, uint reason);

private:
    QDBusConnection &_connection();
    void _dropped(const QString &why);

    std::optional<QDBusConnection> _bus;
    bool _listening = false;
    QString _applicationName;
    std::map<uint, std::function<void()>> _clicks;
    bool _told = false;
};

}  // namespace pelorin
