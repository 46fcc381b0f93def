#pragma once
// Where a clicked notification leads.

#include <QJsonObject>
#include <QObject>
#include <QCoroTask>

#include <optional>

namespace pelorin {

class Session;

enum class PushPlace { message, marks, staffLeave, bus, news, events, home };

struct PushReading {
    PushPlace place = PushPlace::home;
    std::optional<qint64> child;
    std::optional<qint64> thread;
    bool operator==(const PushReading &) const = default;
};

[[nodiscard]] PushReading pushPlace(const QJsonObject &place);

// The last clicked place, shared by the whole program: the alerts set it, the home screen takes it.
class PushOpened final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] const std::optional<QJsonObject> &value() const { return _value; }
    void set(std::optional<QJsonObject> place);
    // Answers the place and clears it.
    std::optional<QJsonObject> take();

Q_SIGNALS:
    void changed();

private:
    std::optional<QJsonObject> _value;
};

// Push messages do not exist on the desktop: starting registers nothing and stores no token.
class Push final {
public:
    explicit Push(Session &session) : _session(session) {}
    QCoro::Task<> start() { co_return; }

private:
    [[maybe_unused]] Session &_session;
};

}  // namespace pelorin
