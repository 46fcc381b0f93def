#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "http/context.hpp"

namespace pelorin::demo {

inline constexpr const char *kPasswordVariable = "PELORIN_DEMO_PASSWORD";
inline constexpr const char *kDefaultPassword = "nakheel-demo-2025";
inline constexpr const char *kSchoolCode = "demo";

struct Account {
    std::string role;   // what a tester would call it: "parent of two", "teacher", ...
    std::string login;  // phone, e-mail or student number
    std::string name;
    std::string note;
};

// The accounts of the demo school, as seeded.
[[nodiscard]] const std::vector<Account> &accounts();
inline constexpr const char *kSecondFactorLogin = "admin@nakheel.example";
inline constexpr const char *kTemporaryPasswordLogin = "0790000204";

struct Seeded {
    std::vector<std::string> recoveryCodes;  // known only right after seeding
};

// Fills a new database with the demo school; does nothing when anyone is already there.
[[nodiscard]] bool isEmpty(Context &ctx);
Seeded seed(Context &ctx, const std::string &password);

// The base32 TOTP secret of the second-factor account (empty when there is none).
[[nodiscard]] std::string secondFactorSecret(Context &ctx);

}  // namespace pelorin::demo
