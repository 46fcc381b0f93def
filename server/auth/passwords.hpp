#pragma once

#include <string>
#include <vector>

#include "http/errors.hpp"

namespace pelorin {

inline constexpr size_t kMinPasswordLength = 8;
inline constexpr size_t kMaxPasswordLength = 128;

// Field errors ("password", "password_confirmation") for a password a user chooses;
// empty when it is acceptable. `personal` holds texts it must not be (their phone, e-mail...).
[[nodiscard]] FieldErrors checkNewPassword(const std::string &password,
                                           const std::string &confirmation,
                                           const std::vector<std::string> &personal);

}  // namespace pelorin
