#pragma once
// The desktop has no push messages: once a minute the program looks for new messages and news
// itself and shows each new one as a system notification. Clicking one opens its place.

#include "core/platform.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QTimer;

namespace pelorin {

class PushOpened;
class Session;

struct DesktopAlert {
    QString title;
    QString body;
    // Handed to the notification routing when the toast is clicked; empty for the test alert.
    QJsonObject place;

    // "DesktopAlert(title, {place})", for logs.
    [[nodiscard]] QString toString() const;
    bool operator==(const DesktopAlert &) const = default;
};

// What earlier passes saw. Lives in memory only: a new run, or a new sign-in, starts unprimed.
struct AlertMemory {
    // Conversation id (as text) → the unread count seen last time.
    std::map<QString, qint64> unread;
    std::set<QString> seenNews;
    // False until a complete pass has learnt the current state; an unprimed pass alerts nothing.
    bool primed = false;

    void forget();
};

// The alerts to show for one pass, in order (conversations first); learns what it saw.
// A list that was not asked for is nothing.
[[nodiscard]] std::vector<DesktopAlert> newAlerts(AlertMemory &memory,
                                                  const std::optional<QJsonArray> &news,
                                                  const std::optional<QJsonArray> &conversations);

class DesktopAlerts final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultPeriod{60000};

    // `notifier` may be null (no system notifications here): alerts are then only logged.
    DesktopAlerts(Session &session, PushOpened &opened, Notifier *notifier,
                  QObject *parent = nullptr);

    // Starts polling (a second call adds no second timer) and checks at once.
    void start();
    // One pass; a pass asked for while another runs returns at once.
    QCoro::Task<> check();
    // The test notification of "--alert-test".
    QCoro::Task<> test();

    // The polling period; tests shorten it instead of waiting a minute.
    void setPeriod(std::chrono::milliseconds period);
    [[nodiscard]] std::chrono::milliseconds period() const { return _period; }

    [[nodiscard]] const AlertMemory &memory() const { return _memory; }
    [[nodiscard]] bool checking() const { return _checking; }

Q_SIGNALS:
    // A pass ran to its end (also one that failed); skipped passes do not count.
    void passEnded();
    // Internal: a toast finished showing, the next may go.
    void toastDone();

private:
    QCoro::Task<> _pass();
    QCoro::Task<> _show(DesktopAlert alert);

    Session &_session;
    QPointer<PushOpened> _opened;
    Notifier *_notifier;
    AlertMemory _memory;
    QTimer *_timer = nullptr;
    std::chrono::milliseconds _period = kDefaultPeriod;
    bool _checking = false;
    bool _showing = false;
    bool _notifierReady = false;
};

}  // namespace pelorin
