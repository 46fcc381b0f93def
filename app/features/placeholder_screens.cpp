#include "features/placeholder_screens.h"

#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "desktop/route.h"
#include "core/school_code.h"
#include "features/auth/first_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/onboarding/school_screen.h"
#include "features/settings/display_settings.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/language_button.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pelorin {

namespace {

QWidget *scrollingPage(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

QWidget *displayPage(PelorinApp &app) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("scaffold"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 8, 16, 16);
    auto *bar = new QHBoxLayout;
    PelorinApp *root = &app;
    auto *back = iconButton(QStringLiteral("arrow_back"), QString(), page);
    QObject::connect(back, &QPushButton::clicked, page, [root] { root->stack()->requestClose(); });
    auto *title = new QLabel(page);
    setKind(title, "title");
    bar->addWidget(back);
    bar->addWidget(title, 1);
    layout->addLayout(bar);
    layout->addWidget(new DisplaySettingsCard(app.display(), page));
    layout->addStretch();
    onLanguage(page, [back, title] {
        const QString label = tx(QStringLiteral("Back"), QStringLiteral("رجوع"));
        back->setToolTip(label);
        back->setAccessibleName(label);
        // The arrow points towards the reading start.
        back->setIcon(symbol(QStringLiteral("arrow_back"), PelorinShades::current().inkText));
        title->setText(tx(QStringLiteral("Display"), QStringLiteral("العرض")));
    });
    return page;
}

QWidget *homePlace(PelorinApp &app) {
    Session *session = &app.session();
    PelorinApp *root = &app;

    auto *home = new QWidget;
    auto *homeLayout = new QVBoxLayout(home);
    homeLayout->setContentsMargins(16, 24, 16, 16);
    homeLayout->setSpacing(12);
    auto *hello = headline(QString(), home);
    auto *school = mutedLabel(QString(), home);
    homeLayout->addWidget(hello);
    homeLayout->addWidget(school);
    auto *info = card(home);
    auto *infoText = new QLabel(info);
    infoText->setWordWrap(true);
    info->layout()->addWidget(infoText);
    auto *open = outlinedButton(QString(), info);
    info->layout()->addWidget(open);
    static_cast<QVBoxLayout *>(info->layout())->setAlignment(open, Qt::AlignLeading);
    QObject::connect(open, &QPushButton::clicked, home, [root] { root->push(displayPage(*root)); });
    homeLayout->addWidget(info);
    homeLayout->addStretch();

    auto *me = new QWidget;
    auto *meLayout = new QVBoxLayout(me);
    meLayout->setContentsMargins(16, 24, 16, 16);
    meLayout->setSpacing(12);
    auto *meName = headline(QString(), me);
    meLayout->addWidget(meName);
    meLayout->addWidget(new DisplaySettingsCard(app.display(), me));
    auto *signOut = outlinedButton(QString(), me);
    QObject::connect(signOut, &QPushButton::clicked, me, [session] { session->signOut(); });
    meLayout->addWidget(signOut, 0, Qt::AlignLeading);
    meLayout->addStretch();

    auto render = [=] {
        const QString name = session->user().value(QStringLiteral("name")).toString();
        hello->setText(name.isEmpty() ? tx(QStringLiteral("Welcome"), QStringLiteral("أهلاً بك"))
                                      : tx(QStringLiteral("Hello, "), QStringLiteral("مرحباً، ")) + name);
        school->setText(session->schoolName().value_or(QString()));
        infoText->setText(tx(QStringLiteral("Your school's pages appear here."),
                             QStringLiteral("تظهر صفحات مدرستك هنا.")));
        open->setText(tx(QStringLiteral("Display"), QStringLiteral("العرض")));
        meName->setText(name);
        signOut->setText(tx(QStringLiteral("Sign out"), QStringLiteral("تسجيل الخروج")));
    };
    onLanguage(home, render);
    QObject::connect(session, &Session::changed, home, render);

    QList<Destination> destinations{
        {QStringLiteral("home"), [] { return tx(QStringLiteral("Home"), QStringLiteral("الرئيسية")); }},
        {QStringLiteral("person"), [] { return tx(QStringLiteral("Me"), QStringLiteral("أنا")); }},
    };
    return new TabsFrame({scrollingPage(home), scrollingPage(me)}, destinations);
}

}  // namespace

QWidget *makePlace(const QString &place, PelorinApp &app) {
    if (place == places::school)
        return new NarrowOnDesktop(new SchoolScreen(
            app.session(), [](QString url) { return lookUpSchool(url); }));
    if (place == places::login) return new NarrowOnDesktop(new LoginScreen(app.session()));
    if (place == places::firstPassword)
        return new NarrowOnDesktop(new FirstPasswordScreen(app.session()));
    return homePlace(app);
}

}  // namespace pelorin
