/*
 * Makes the top-bar button that switches to the other language. A click toggles between Arabic and
 * English through the session, and both session changes and language changes re-render the label,
 * the icon and the visibility.
 */
#include "widgets/language_button.h"

#include "core/session.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"

namespace pelorin {

LanguageButton::LanguageButton(Session &session, QWidget *parent)
    : QPushButton(parent), _session(session) {
    setObjectName(QStringLiteral("languageButton"));
    setKind(this, "text");
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // With no saved code, Arabic is assumed, so the first click chooses English.
        const QString saved = _session.storage().localeCode().value_or(QStringLiteral("ar"));
        _session.setLocale(saved == QLatin1String("ar") ? QStringLiteral("en") : QStringLiteral("ar"));
    });
    connect(&session, &Session::changed, this, [this] { _render(); });
    onLanguage(this, [this] { _render(); });
}

void LanguageButton::_render() {
    const bool hidden = _session.me() && !_session.feature(QStringLiteral("core.english"));
    // A widget without a parent is only ever hidden here, because showing it would open it as a
    // separate window.
    if (parentWidget() || hidden) setVisible(!hidden);
    // The other language, named in itself.
    const QString label = isEnglish() ? QStringLiteral("العربية") : QStringLiteral("English");
    setText(label);
    setAccessibleName(label);
    setIcon(symbol(QStringLiteral("language"), PelorinShades::current().accent));
}

}  // namespace pelorin
