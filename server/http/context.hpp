#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <semaphore>
#include <string>

#include "auth/crypto.hpp"
#include "auth/limiter.hpp"
#include "db/db.hpp"
#include "http/dates.hpp"

namespace pelorin {

// Seconds since the epoch. Injectable so that tests can move time (TOTP steps, lock-outs).
using Clock = std::function<std::int64_t()>;
[[nodiscard]] std::int64_t systemNow();

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8470;  // 0 picks a free port
    std::filesystem::path dataDir;
    bool demo = false;
    std::string publicUrl;  // defaults to http://host:port once bound
    Clock clock = systemNow;
    // "yyyy-MM-dd": the school's today, fixed (--today, PELORIN_TODAY). Empty: the local date
    // of the clock.
    std::string today;
    std::ostream *log = nullptr;  // defaults to std::cerr
    LimiterPolicy limits{};
    // Sized for one school: see the README section on threads and keep-alive.
    int workerThreads = 256;
    int keepAliveSeconds = 1;
    int keepAliveMaxRequests = 100;
    int readTimeoutSeconds = 5;
    int maxHashesAtOnce = 0;  // 0: one per processor core, at least 2
};

// School-wide switches kept in the settings table, cached in memory.
class Settings final {
public:
    explicit Settings(Db &db);
    [[nodiscard]] std::string get(const std::string &key, const std::string &fallback = {}) const;
    [[nodiscard]] bool flag(const std::string &key, bool fallback) const;
    void set(const std::string &key, const std::string &value);
    void reload();

private:
    Db &_db;
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _values;
};

namespace setting {
inline constexpr const char *schoolName = "school.name";
inline constexpr const char *schoolNameEn = "school.name_en";
inline constexpr const char *schoolCode = "school.code";
inline constexpr const char *appEnabled = "app.enabled";
inline constexpr const char *studentAppEnabled = "app.students";
inline constexpr const char *english = "feature.core.english";
}  // namespace setting

// Everything a handler may reach: one per running server.
struct Context {
    ServerConfig config;
    Db db;
    Secrets secrets;
    Settings settings;
    Limiter limiter;
    std::counting_semaphore<64> hashing;
    std::string publicUrl;

    Context(ServerConfig cfg, const std::filesystem::path &dbPath, int hashSlots);
    [[nodiscard]] std::int64_t now() const { return config.clock(); }
    // The school's today: the fixed day when one is set, else the local date of now().
    [[nodiscard]] DayNumber today() const;
    [[nodiscard]] std::string todayText() const { return formatDay(today()); }
    // Moves the fixed day (empty: follow the clock again); for tests that cross days.
    void setToday(const std::string &day);
    void log(const std::string &line);

private:
    std::mutex _logMutex;
    mutable std::mutex _todayMutex;
    std::optional<DayNumber> _fixedToday;
};

}  // namespace pelorin
