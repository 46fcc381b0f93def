#pragma once
// The four top-level places and the one rule that moves the user between them.

#include <QString>

#include <optional>

namespace pelorin {

class Session;

namespace places {
inline const QString school = QStringLiteral("/school");
inline const QString login = QStringLiteral("/login");
inline const QString firstPassword = QStringLiteral("/first-password");
inline const QString home = QStringLiteral("/home");
}  // namespace places

// What the rule reads from the session.
struct RouteFacts {
    bool hasSchool = false;
    bool hasToken = false;
    bool mustChangePassword = false;
};

[[nodiscard]] RouteFacts routeFacts(const Session &session);
// The place to move to from `location`, or nothing to stay.
[[nodiscard]] std::optional<QString> pickRoute(const RouteFacts &facts, const QString &location);
[[nodiscard]] std::optional<QString> pickRoute(const Session &session, const QString &location);

// The language the program speaks: "en" only when "en" is saved and either no user record exists
// yet or the school offers English; "ar" otherwise.
[[nodiscard]] QString activeLanguageFor(const Session &session);

}  // namespace pelorin
