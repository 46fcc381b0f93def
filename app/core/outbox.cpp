#include "core/outbox.h"

#include "core/session.h"

namespace pelorin {

QCoro::Task<bool> Outbox::put(Session *session, QString path, QJsonObject body) {
    QPointer<Outbox> self(this);
    bool offline = false;
    try {
        co_await session->api().put(path, body);
    } catch (const ApiException &error) {
        if (error.failure != Failure::offline) throw;
        offline = true;
    }
    if (offline) {
        // Kept before answering, so a crash right after the answer loses nothing.
        co_await session->storage().queue(path, body);
        if (self) count(session);
        co_return false;
    }
    if (!self) co_return true;
    if (session->storage().queued(path)) co_await session->storage().unqueue(path);
    if (self) {
        count(session);
        Q_EMIT sent();
    }
    co_return true;
}

int Outbox::count(Session *session) {
    const int entries = int(session->storage().outbox().size());
    _setWaiting(entries);
    return entries;
}

QCoro::Task<> Outbox::flush(Session *session) {
    if (_flushing || !session->token()) co_return;
    _flushing = true;
    QPointer<Outbox> self(this);
    const auto entries = session->storage().outbox();
    try {
        for (const auto &[path, body] : entries) {
            try {
                co_await session->api().put(path, body);
            } catch (const ApiException &error) {
                if (error.failure == Failure::offline || error.failure == Failure::unauthorized)
                    break;
                // The server refused this write: it would be refused again, so it goes.
            }
            // A save made while this one was on its way replaced the entry: that newer state has
            // not been sent yet and must stay for the next flush.
            if (session->storage().queued(path) == body) co_await session->storage().unqueue(path);
        }
    } catch (...) {
        if (self) {
            _flushing = false;
            count(session);
        }
        throw;
    }
    if (self) {
        _flushing = false;
        count(session);
    }
}

void Outbox::_setWaiting(int waiting) {
    if (waiting == _waiting) return;
    _waiting = waiting;
    Q_EMIT waitingChanged(waiting);
}

}  // namespace pelorin
