#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::totp {

inline constexpr int kStepSeconds = 30;
inline constexpr int kDigits = 6;

// The code for the time step containing unixTime (HMAC-SHA1, as authenticator apps use).
[[nodiscard]] std::string code(const std::vector<unsigned char> &secret, std::int64_t unixTime,
                               int digits = kDigits);

// The time step whose code matches, looking one step either side of now, or nothing.
[[nodiscard]] std::optional<std::int64_t> matchingStep(const std::vector<unsigned char> &secret,
                                                       std::int64_t unixTime,
                                                       const std::string &candidate);

[[nodiscard]] std::vector<unsigned char> newSecret();
[[nodiscard]] std::string base32(const std::vector<unsigned char> &secret);

}  // namespace pelorin::totp
