/*
 * Counts failed sign-ins separately per account and per address under one mutex. A key is locked
 * for a fixed time once it reaches its limit within the window. `waitFor` reports the longer of
 * the two locks, and `succeeded` clears only the account's record.
 */
#include "auth/limiter.hpp"

#include <algorithm>

namespace pelorin {

namespace {
constexpr size_t kPruneAbove = 20000;
}

int Limiter::waitIn(std::unordered_map<std::string, Entry> &map, const std::string &key,
                    std::int64_t now) {
    const auto it = map.find(key);
    if (it == map.end() || it->second.lockedUntil <= now) return 0;
    // Example: `lockedUntil` 1300 at now 1000 gives 300 seconds.
    return static_cast<int>(it->second.lockedUntil - now);
}

int Limiter::waitFor(const std::string &account, const std::string &address, std::int64_t now) {
    std::lock_guard lock(_mutex);
    return std::max(waitIn(_accounts, account, now), waitIn(_addresses, address, now));
}

void Limiter::count(std::unordered_map<std::string, Entry> &map, const std::string &key,
                    std::int64_t now, int limit, int lockSeconds) {
    // Pruning runs only above 20000 entries. It drops entries that are unlocked and whose window
    // has passed.
    if (map.size() > kPruneAbove) {
        std::erase_if(map, [&](const auto &kv) {
            return kv.second.lockedUntil <= now && now - kv.second.firstAt > _policy.windowSeconds;
        });
    }
    auto &e = map[key];
    // Failures older than the window restart the count from this one.
    if (e.failures == 0 || now - e.firstAt > _policy.windowSeconds) {
        e.failures = 0;
        e.firstAt = now;
    }
    // Reaching the limit sets the lock and zeroes the count, so another full limit is needed after
    // the lock ends. Example: with 5 allowed at now 1000, lockedUntil becomes 1300.
    if (++e.failures >= limit) {
        e.lockedUntil = now + lockSeconds;
        e.failures = 0;
    }
}

void Limiter::failed(const std::string &account, const std::string &address, std::int64_t now) {
    std::lock_guard lock(_mutex);
    count(_accounts, account, now, _policy.accountFailures, _policy.accountLockSeconds);
    count(_addresses, address, now, _policy.addressFailures, _policy.addressLockSeconds);
}

void Limiter::succeeded(const std::string &account) {
    std::lock_guard lock(_mutex);
    _accounts.erase(account);
}

}  // namespace pelorin
