/*
 * Holds the server's shared runtime parts and the errors that handlers raise. Each error factory
 * pairs an HTTP status with an English and an Arabic message. Settings keeps a mutex-guarded copy
 * of the settings table that reload() refreshes and set() writes through. Context wires config,
 * database, secrets, settings, limiter and hashing slots together, and answers today() from a
 * fixed day or the clock.
 */
#include "http/context.hpp"

#include "http/errors.hpp"

#include <chrono>
#include <iostream>
#include <stdexcept>

namespace pelorin {

ApiError badRequest(Text message) {
    return ApiError(400, std::move(message));
}
ApiError unauthorized() {
    return ApiError(401, {"Please sign in again.", "يرجى تسجيل الدخول من جديد."});
}
ApiError refused() {
    return ApiError(403, {"You may not open this.", "لا تملك صلاحية فتح هذا."});
}
ApiError notOffered() {
    return ApiError(404, {"This is not offered here.", "هذا غير متاح هنا."});
}
// An empty English text counts as no message and is replaced by the generic 422 one.
ApiError invalid(FieldErrors errors, Text message) {
    if (message.en.empty())
        message = {"Some fields need attention.", "بعض الحقول تحتاج إلى تصحيح."};
    return ApiError(422, std::move(message), std::move(errors));
}
// The same text serves as the overall message and as the field's only error.
ApiError invalidField(const std::string &field, Text text) {
    Text message = text;
    return ApiError(422, std::move(message), FieldErrors{{field, {std::move(text)}}});
}
ApiError codeNeeded(Text message) {
    return ApiError(409, std::move(message));
}
ApiError mustChangePassword() {
    return ApiError(423, {"Choose your own password first.", "اختر كلمة مرور خاصة بك أولاً."});
}
// Only this factory and busy pass a retry-after value.
ApiError tooMany(int retryAfterSeconds) {
    return ApiError(
        429,
        {"Too many tries. Wait a minute and try again.", "محاولات كثيرة. انتظر دقيقة ثم حاول."}, {},
        retryAfterSeconds);
}
ApiError tooLarge() {
    return ApiError(413, {"The request is too large.", "الطلب أكبر من المسموح."});
}
ApiError busy(int retryAfterSeconds) {
    return ApiError(503,
                    {"The server is busy. Try again in a moment.", "الخادم مشغول. حاول بعد لحظات."},
                    {}, retryAfterSeconds);
}

std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Settings::Settings(Db &db) : _db(db) {}

// Reads the whole table into a local map, then swaps it in under the lock. Readers never see a
// half-filled map, and the lock is not held during the query. Keys deleted from the table also
// vanish from the cache.
void Settings::reload() {
    auto conn = _db.conn();
    std::map<std::string, std::string> values;
    auto q = conn.query("SELECT key, value FROM settings");
    while (q.step()) values[q.text(0)] = q.text(1);
    std::lock_guard lock(_mutex);
    _values = std::move(values);
}

std::string Settings::get(const std::string &key, const std::string &fallback) const {
    std::lock_guard lock(_mutex);
    const auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

// A missing key and an empty value both give fallback. Only "1" or "true" are true, so "yes" reads
// as false.
bool Settings::flag(const std::string &key, bool fallback) const {
    const auto value = get(key);
    if (value.empty()) return fallback;
    return value == "1" || value == "true";
}

// Writes the row first, upserting on key, then updates the cache. The connection is released
// before the lock is taken, and if the write throws the cache stays unchanged.
void Settings::set(const std::string &key, const std::string &value) {
    {
        auto conn = _db.conn();
        conn.run(
            "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = "
            "excluded.value",
            key, value);
    }
    std::lock_guard lock(_mutex);
    _values[key] = value;
}

// Members are built in declaration order, so config is filled first and db reads
// config.workerThreads rather than the moved-from cfg. A badly written fixed day throws from the
// constructor.
Context::Context(ServerConfig cfg, const std::filesystem::path &dbPath, int hashSlots)
    : config(std::move(cfg)),
      db(dbPath, config.workerThreads + 4),
      secrets(config.dataDir / "secret.key"),
      settings(db),
      limiter(config.limits),
      hashing(hashSlots) {
    setToday(config.today);
}

// The lock covers only the fixed day; the clock is read outside it.
DayNumber Context::today() const {
    {
        std::lock_guard lock(_todayMutex);
        if (_fixedToday) return *_fixedToday;
    }
    return localDayOf(now());
}

// The day is parsed before locking. An empty day clears the fixed day, so today() follows the
// clock again.
void Context::setToday(const std::string &day) {
    std::optional<DayNumber> fixed;
    if (!day.empty()) {
        fixed = parseDay(day);
        if (!fixed) throw std::invalid_argument("today must be a date written yyyy-MM-dd: " + day);
    }
    std::lock_guard lock(_todayMutex);
    _fixedToday = fixed;
}

// One lock for every line, so output from concurrent handlers never interleaves; each line is
// flushed at once.
void Context::log(const std::string &line) {
    std::lock_guard lock(_logMutex);
    auto &out = config.log ? *config.log : std::cerr;
    out << line << '\n';
    out.flush();
}

}  // namespace pelorin
