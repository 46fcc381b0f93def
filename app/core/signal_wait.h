#pragma once
// `co_await nextSignal(sender, &Sender::signal)` waits for the next emission of a signal.
// QCoro's own signal awaiter touches its state after resuming the coroutine, which may already
// have finished and freed it; this one resumes as the very last thing its slot does. Qt keeps the
// slot object alive for the duration of the call, so nothing it owns is freed under it.

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <memory>

namespace pelorin {

template <typename Sender, typename Signal>
class SignalAwaiter {
public:
    SignalAwaiter(Sender *sender, Signal signal) : _sender(sender), _signal(signal) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(_sender, _signal, _sender,
                                       [waiting, connection](const auto &...) {
                                           QObject::disconnect(*connection);
                                           waiting.resume();
                                       });
    }
    void await_resume() const noexcept {}

private:
    Sender *_sender;
    Signal _signal;
};

// A sender destroyed before it emits leaves the waiting coroutine suspended for good (its frame
// is leaked, never resumed on freed memory).
template <typename Sender, typename Signal>
SignalAwaiter<Sender, Signal> nextSignal(Sender *sender, Signal signal) {
    return {sender, signal};
}

}  // namespace pelorin
