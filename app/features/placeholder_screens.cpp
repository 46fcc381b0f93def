/*
 * Maps a place name to its first widget. The school, login and first-password screens come wrapped
 * in NarrowOnDesktop, and any other name, home included, gives a home screen. placesWith wraps
 * makePlace in a factory that gives the home place the caller's outbox and launcher.
 */
#include "features/placeholder_screens.h"

#include "core/outbox.h"
#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "desktop/route.h"
#include "core/school_code.h"
#include "features/auth/first_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "features/onboarding/school_screen.h"

namespace pelorin {

namespace {

QWidget *homePlace(PelorinApp &app, Outbox &outbox, Launcher *launcher) {
    return new HomeScreen(app.session(), app.display(), app.pushOpened(), outbox, launcher);
}

// Places made without the program's services (tests, the gallery) share this outbox.
Outbox &standaloneOutbox() {
    // Created on the first call and never deleted, so every home screen built by makePlace shares
    // it until the program exits.
    static auto *outbox = new Outbox;
    return *outbox;
}

}  // namespace

QWidget *makePlace(const QString &place, PelorinApp &app) {
    if (place == places::school)
        return new NarrowOnDesktop(new SchoolScreen(
            app.session(), [](QString url) { return lookUpSchool(url); }));
    if (place == places::login) return new NarrowOnDesktop(new LoginScreen(app.session()));
    if (place == places::firstPassword)
        return new NarrowOnDesktop(new FirstPasswordScreen(app.session()));
    // Unknown place names also fall through to here and get a home screen with no launcher.
    return homePlace(app, standaloneOutbox(), nullptr);
}

PlaceFactory placesWith(Outbox &outbox, Launcher *launcher) {
    // The factory keeps only this pointer, so the outbox must outlive every use of the factory.
    Outbox *kept = &outbox;
    return [kept, launcher](const QString &place, PelorinApp &app) -> QWidget * {
        if (place == places::home) return homePlace(app, *kept, launcher);
        return makePlace(place, app);
    };
}

}  // namespace pelorin
