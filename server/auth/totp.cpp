/*
 * Computes and checks time-based one-time codes through liboath: each call into the library first
 * runs a one-time library start, code derives the digits for a Unix time, matchingStep tries the
 * steps around that time, and new secrets are 20 random bytes that users see in base32.
 */
#include "auth/totp.hpp"

#include <liboath/oath.h>

#include <mutex>
#include <stdexcept>

#include "auth/crypto.hpp"

namespace pelorin::totp {

namespace {
void ensureInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // If the start throws, the once_flag stays unset, so the next call tries again.
        if (oath_init() != OATH_OK) throw std::runtime_error("liboath could not start");
    });
}
}  // namespace

std::string code(const std::vector<unsigned char> &secret, std::int64_t unixTime, int digits) {
    ensureInit();
    char out[16] = {};
    const int rc = oath_totp_generate(reinterpret_cast<const char *>(secret.data()), secret.size(),
                                      static_cast<time_t>(unixTime), kStepSeconds, 0,
                                      static_cast<unsigned>(digits), out);
    if (rc != OATH_OK) throw std::runtime_error(std::string("TOTP: ") + oath_strerror(rc));
    return out;
}

std::optional<std::int64_t> matchingStep(const std::vector<unsigned char> &secret,
                                         std::int64_t unixTime, const std::string &candidate) {
    if (candidate.size() != static_cast<size_t>(kDigits)) return std::nullopt;
    std::optional<std::int64_t> found;
    // Every step is tried, match or not, so the time taken says nothing about which one matched.
    for (int offset = -1; offset <= 1; ++offset) {
        const std::int64_t at = unixTime + offset * kStepSeconds;
        // The earliest matching offset wins, and the answer is a step number: a match at time 90
        // gives step 3.
        if (equalConstantTime(code(secret, at), candidate) && !found) found = at / kStepSeconds;
    }
    return found;
}

std::vector<unsigned char> newSecret() {
    return randomBytes(20);
}

std::string base32(const std::vector<unsigned char> &secret) {
    ensureInit();
    char *out = nullptr;
    size_t len = 0;
    if (oath_base32_encode(reinterpret_cast<const char *>(secret.data()), secret.size(), &out,
                           &len) != OATH_OK)
        throw std::runtime_error("base32");
    std::string s(out, len);
    free(out);
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
}

}  // namespace pelorin::totp
