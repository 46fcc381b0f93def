/*
 * Keeps tokens in a plain map and routes channel calls to handlers registered by name; a call on a
 * channel with no handler throws MissingPlugin inside the task, so it surfaces where the task is
 * awaited.
 */
#include "core/platform.h"

namespace pelorin {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    auto it = _values.find(key);
    if (it == _values.end()) co_return std::nullopt;
    co_return it->second;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value) {
    _values[key] = value;
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key) {
    _values.erase(key);
    co_return;
}

QCoro::Task<QVariant> PlatformChannels::invoke(QString channel, QString method, QVariant arguments) {
    auto it = _handlers.find(channel);
    if (it == _handlers.end()) throw MissingPlugin(channel);
    co_return it->second(method, arguments);
}

void PlatformChannels::setHandler(const QString &channel, Handler handler) {
    // An empty handler removes the channel, so later calls on it throw MissingPlugin again.
    if (handler)
        _handlers[channel] = std::move(handler);
    else
        _handlers.erase(channel);
}

}  // namespace pelorin
