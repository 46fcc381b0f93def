#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "auth/crypto.hpp"
#include "db/db.hpp"

namespace pelorin {

// Turns on TOTP for a user; answers the secret (base32) to show the user once.
[[nodiscard]] std::string enableTotp(Conn &conn, const Secrets &secrets, std::int64_t userId);
// The user's TOTP secret in base32, or empty when they have none.
[[nodiscard]] std::string totpSecretOf(Conn &conn, const Secrets &secrets, std::int64_t userId);
// Replaces the user's recovery codes; answers the new codes to show the user once.
[[nodiscard]] std::vector<std::string> newRecoveryCodes(Conn &conn, std::int64_t userId,
                                                        int count = 10);

}  // namespace pelorin
