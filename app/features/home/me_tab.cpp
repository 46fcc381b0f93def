/*
 * Builds the account tab: a card with the signed-in user's name and contact line, then the display
 * settings card, then three buttons for language, the web system and signing out. The constructor
 * lays out empty widgets, and _render fills in every text, icon and visibility. _render runs again
 * whenever the session changes or the language switches, so the tab follows both. Signing out
 * first counts this session's waiting writes in the outbox and asks for confirmation only when
 * there are some. The language button flips between Arabic and English through the session.
 */
#include "features/home/me_tab.h"

#include "core/outbox.h"
#include "core/session.h"
#include "features/settings/display_settings.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "widgets/pieces.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

// The count goes through formatNumber and is placed before a fixed sentence, so 3 becomes the
// formatted "3" followed by " not sent to the school yet…" in the active language.
QString signOutQuestion(int count) {
    return formatNumber(count) +
           tx(QStringLiteral(" not sent to the school yet. Signing out deletes them from this phone."),
              QStringLiteral(" لم تُرسل إلى المدرسة بعد. تسجيل الخروج يحذفها من هذا الهاتف."));
}

// The dialog is modal, and exec blocks until it closes. Closing the window without pressing a
// button counts as a rejection, so only "Sign out anyway" gives true.
bool confirmSignOut(QWidget *parent, int count) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("signOutQuestion"));
    dialog.setWindowTitle(tx(QStringLiteral("Pelorin"), QStringLiteral("بيلورين")));
    dialog.setLayoutDirection(activeDirection());
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(20);
    auto *text = new QLabel(signOutQuestion(count), &dialog);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = textButton(tx(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), &dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *confirm = textButton(tx(QStringLiteral("Sign out anyway"), QStringLiteral("الخروج على أي حال")), &dialog);
    confirm->setObjectName(QStringLiteral("signOutAnyway"));
    // The confirm button's text takes the theme's stop colour, the same colour as the sign-out
    // button on the tab.
    confirm->setStyleSheet(QStringLiteral("color: %1;").arg(PelorinShades::current().stopText.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Focus starts on Cancel, the choice that keeps the waiting writes.
    cancel->setFocus();
    return dialog.exec() == QDialog::Accepted;
}

MeTab::MeTab(Session &session, Display &display, Outbox &outbox, std::function<void()> openWeb,
             QWidget *parent)
    : QWidget(parent), _session(session), _outbox(outbox) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(16);
    // Every text is left empty here and supplied by _render.
    _heading = headline(QString(), this);
    layout->addWidget(_heading);

    auto *account = card(this);
    _name = new QLabel(account);
    _name->setObjectName(QStringLiteral("accountName"));
    _name->setFont(fontFor(TextStyle::titleSmall));
    _name->setWordWrap(true);
    _contact = mutedLabel(QString(), account);
    _contact->setObjectName(QStringLiteral("contact"));
    // Phone numbers and addresses read left to right in either language.
    _contact->setLayoutDirection(Qt::LeftToRight);
    _contact->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    _contact->setTextFormat(Qt::PlainText);
    account->layout()->addWidget(_name);
    account->layout()->addWidget(_contact);
    layout->addWidget(account);

    layout->addWidget(new DisplaySettingsCard(display, this));

    auto *actions = card(this, 8);
    _language = textButton(QString(), actions);
    _language->setObjectName(QStringLiteral("language"));
    _web = textButton(QString(), actions);
    _web->setObjectName(QStringLiteral("web"));
    _signOut = textButton(QString(), actions);
    _signOut->setObjectName(QStringLiteral("signOut"));
    // The card's layout is treated as a vertical box so each button can be aligned to the leading
    // edge instead of filling the card's width.
    for (QPushButton *button : {_language, _web, _signOut})
        static_cast<QVBoxLayout *>(actions->layout())->addWidget(button, 0, Qt::AlignLeading);
    layout->addWidget(actions);
    layout->addStretch(1);

    connect(_language, &QPushButton::clicked, this, [this] { _switchLanguage(&_session); });
    // openWeb is copied into the lambda, so the callback stays usable after the constructor
    // returns.
    connect(_web, &QPushButton::clicked, this, [openWeb] { openWeb(); });
    connect(_signOut, &QPushButton::clicked, this, [this] { _signOutClicked(); });
    // A new user record or new grants in the session re-render the tab, which updates the name,
    // the contact line and the language button.
    connect(&session, &Session::changed, this, [this] { _render(); });
    onLanguage(this, [this] { _render(); });
}

void MeTab::_render() {
    const QJsonObject user = _session.user();
    _heading->setText(tx(QStringLiteral("Account"), QStringLiteral("الحساب")));
    _name->setText(user.value(QStringLiteral("name")).toString());
    QStringList contact;
    for (const char *key : {"phone", "email"}) {
        const QString value = user.value(QLatin1String(key)).toString();
        if (!value.isEmpty()) contact << value;
    }
    // The marks keep the line left to right even inside Arabic text.
    _contact->setText(contact.isEmpty() ? QString()
                                        : QChar(0x2066) + contact.join(QStringLiteral(" · ")) + QChar(0x2069));
    _contact->setVisible(!contact.isEmpty());
    // While _session.me() is empty, the language button always shows. Once it is set, the button
    // shows only when the core.english feature is on.
    const bool englishAllowed = !_session.me() || _session.feature(QStringLiteral("core.english"));
    _language->setVisible(englishAllowed);
    // The label names the other language: in English it reads "العربية" and in Arabic "English",
    // so it tells where a click leads.
    _language->setText(tx(QStringLiteral("العربية"), QStringLiteral("English")));
    _language->setIcon(symbol(QStringLiteral("language"), PelorinShades::current().accent));
    _web->setText(tx(QStringLiteral("Open the system on the web"), QStringLiteral("فتح النظام على الويب")));
    _web->setIcon(symbol(QStringLiteral("open_in_new"), PelorinShades::current().accent));
    const QColor stop = PelorinShades::current().stopText;
    _signOut->setText(tx(QStringLiteral("Sign out"), QStringLiteral("تسجيل الخروج")));
    _signOut->setIcon(symbol(QStringLiteral("logout"), stop));
    _signOut->setStyleSheet(QStringLiteral("color: %1;").arg(stop.name()));
}

void MeTab::_signOutClicked() {
    // With 0 waiting writes there is no question and sign-out happens at once. With 2, the dialog
    // names 2, and Cancel leaves the session signed in.
    const int waiting = _outbox.count(&_session);
    if (waiting > 0 && !confirmSignOut(this, waiting)) return;
    _session.signOut();
}

QCoro::Task<> MeTab::_switchLanguage(Session *session) {
    // With no saved locale code the current one is taken as "ar", so the first click goes to
    // English. Any saved code other than "ar" switches to Arabic.
    const QString saved = session->storage().localeCode().value_or(QStringLiteral("ar"));
    auto switching = session->setLocale(saved == QLatin1String("ar") ? QStringLiteral("en")
                                                                     : QStringLiteral("ar"));
    co_await switching;
}

}  // namespace pelorin
