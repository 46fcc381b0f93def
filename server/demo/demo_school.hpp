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

// The day the demo's dated records (registers, homework, leave, days off) were laid out for.
inline constexpr const char *kDemoDaySetting = "demo.day";
// The demo's term of records around the day: attendance, registers, marks, homework, leave,
// buses and a bus day off. Runs inside the seeding transaction.
void seedRecords(Conn &conn, DayNumber today, std::int64_t now);
// On a later day, moves the demo's dated records forward by the days passed, so that "today"
// keeps its register, its homework due and its day off.
void moveToToday(Context &ctx);

// The base32 TOTP secret of the second-factor account (empty when there is none).
[[nodiscard]] std::string secondFactorSecret(Context &ctx);

}  // namespace pelorin::demo
