/*
 * Supplies the program's current clock, the real one unless a test installs another, and a sleep
 * that waits on a single-shot timer inside the event loop.
 */
#include "core/clock.h"

#include <QTimer>
#include <QCoroTimer>

namespace pelorin {

namespace {
Clock realClock;
Clock *current = &realClock;
}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

QCoro::Task<> Clock::sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

Clock &clock() { return *current; }

void setClock(Clock *replacement) { current = replacement ? replacement : &realClock; }

}  // namespace pelorin
