#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pelorin {

struct LimiterPolicy {
    int accountFailures = 5;  // wrong passwords or codes in a row for one account
    int accountLockSeconds = 300;
    int addressFailures = 50;  // a school's staff may share one address: keep this wide
    int addressLockSeconds = 900;
    int windowSeconds = 900;  // failures older than this are forgotten
};

// Failed sign-ins per account and per client address, in memory: a restart forgets them,
// which costs an attacker a restart they cannot cause.
class Limiter final {
public:
    explicit Limiter(LimiterPolicy policy) : _policy(policy) {}

    // Seconds left to wait (0 when a try is allowed now).
    [[nodiscard]] int waitFor(const std::string &account, const std::string &address,
                              std::int64_t now);
    void failed(const std::string &account, const std::string &address, std::int64_t now);
    void succeeded(const std::string &account);

private:
    struct Entry {
        int failures = 0;
        std::int64_t firstAt = 0;
        std::int64_t lockedUntil = 0;
    };
    static int waitIn(std::unordered_map<std::string, Entry> &map, const std::string &key,
                      std::int64_t now);
    void count(std::unordered_map<std::string, Entry> &map, const std::string &key,
               std::int64_t now, int limit, int lockSeconds);

    LimiterPolicy _policy;
    std::mutex _mutex;
    std::unordered_map<std::string, Entry> _accounts;
    std::unordered_map<std::string, Entry> _addresses;
};

}  // namespace pelorin
