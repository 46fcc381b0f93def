#pragma once
// Runs a coroutine to its end on a nested event loop and hands back its result or its exception
// (QCoro::waitFor would swallow an exception and wait forever).

#include "core/clock.h"

#include <QEventLoop>
#include <QCoroTask>

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

namespace pelorin::test {

template <typename T>
T run(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> inner, QEventLoop *loop, bool *done,
                          std::exception_ptr *error) -> QCoro::Task<> {
            try {
                co_await inner;
            } catch (...) {
                *error = std::current_exception();
            }
            *done = true;
            loop->quit();
        };
        auto running = wrapper(std::move(task), &loop, &done, &error);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto wrapper = [](QCoro::Task<T> inner, QEventLoop *loop, bool *done,
                          std::exception_ptr *error, std::optional<T> *result) -> QCoro::Task<> {
            try {
                *result = co_await inner;
            } catch (...) {
                *error = std::current_exception();
            }
            *done = true;
            loop->quit();
        };
        auto running = wrapper(std::move(task), &loop, &done, &error, &result);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

// A clock whose time only moves when a test (or a wait) moves it. Waits end at once and are
// recorded, so a test sees exactly how long the code meant to wait.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(7, 30)))
        : _now(std::move(start)) {
        setClock(this);
    }
    ~FakeClock() override { setClock(nullptr); }

    QDateTime now() const override { return _now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        _now = _now.addMSecs(duration.count());
        co_return;
    }
    void set(QDateTime now) { _now = std::move(now); }

    std::vector<std::chrono::milliseconds> sleeps;

private:
    QDateTime _now;
};

}  // namespace pelorin::test
