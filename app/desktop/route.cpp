/*
 * Decides where the session belongs and which language is active; pickRoute checks school, then
 * sign-in, then first password, and otherwise chooses home.
 */
#include "desktop/route.h"

#include "core/session.h"

namespace pelorin {

RouteFacts routeFacts(const Session &session) {
    return {session.schoolUrl().has_value(), session.token().has_value(),
            session.mustChangePassword()};
}

std::optional<QString> pickRoute(const RouteFacts &facts, const QString &location) {
    QString target = places::home;
    if (!facts.hasSchool)
        target = places::school;
    else if (!facts.hasToken)
        target = places::login;
    else if (facts.mustChangePassword)
        target = places::firstPassword;
    // Nothing when already there, which ends the redirect loop in PelorinApp::_route.
    if (location == target) return std::nullopt;
    return target;
}

std::optional<QString> pickRoute(const Session &session, const QString &location) {
    return pickRoute(routeFacts(session), location);
}

QString activeLanguageFor(const Session &session) {
    const bool savedEnglish = session.storage().localeCode() == QStringLiteral("en");
    // English only when saved as "en" and, once the user is known, the core.english feature allows
    // it; otherwise Arabic.
    const bool allowed = !session.me() || session.feature(QStringLiteral("core.english"));
    return savedEnglish && allowed ? QStringLiteral("en") : QStringLiteral("ar");
}

}  // namespace pelorin
