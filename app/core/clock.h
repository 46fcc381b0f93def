#pragma once
// "Now", "today" and every wait of the program come from here, so a test can set the time and
// run a 3-second retry or a 60-second poll instantly and exactly.

#include <QDate>
#include <QDateTime>
#include <QCoroTask>

#include <chrono>

namespace pelorin {

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual QDateTime now() const;
    [[nodiscard]] QDate today() const { return now().date(); }
    [[nodiscard]] qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Completes after `duration` without blocking the event loop.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration);
};

// The program's clock. Never null; the real one unless a test installed another.
[[nodiscard]] Clock &clock();
// Installs `replacement` (not owned; null restores the real clock).
void setClock(Clock *replacement);

}  // namespace pelorin
