#pragma once
// Whole-state PUT writes made without a connection wait here and are sent later.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QCoroTask>

namespace pelorin {

class Session;

class Outbox final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int waiting READ waiting NOTIFY waitingChanged)
public:
    explicit Outbox(QObject *parent = nullptr) : QObject(parent) {}

    // True when the write reached the server, false when it was kept for later. Any failure but a
    // missing connection reaches the caller and nothing is kept.
    QCoro::Task<bool> put(Session *session, QString path, QJsonObject body);
    // Sends what waits, in the store's key order. Only one flush runs at a time.
    QCoro::Task<> flush(Session *session);
    int count(Session *session);

    [[nodiscard]] int waiting() const { return _waiting; }
    [[nodiscard]] bool flushing() const { return _flushing; }

Q_SIGNALS:
    void waitingChanged(int waiting);
    // A write reached the server (a light haptic tap where the machine has one).
    void sent();

private:
    void _setWaiting(int waiting);

    int _waiting = 0;
    bool _flushing = false;
};

}  // namespace pelorin
