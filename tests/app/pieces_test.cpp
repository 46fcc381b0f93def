/*
 * Checks small display widgets and the theme's text scaling: the count badge's capped text and
 * widening, the avatar's initial, and the skeleton's pulse under reduced motion. It also checks
 * how a chosen text size feeds textFactor, fontFor, the application font and toolbarFor. Reduced
 * motion and the applied theme are global, so the scale test sets the theme back to 1.0 at its
 * end.
 */
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"
#include "widgets/skeleton.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace pelorin;

TEST(CountBadge, ShowsTheCountUpTo99AndThen99Plus) {
    const std::vector<std::pair<int, QString>> cases{{0, "0"}, {7, "7"}, {99, "99"}, {100, "99+"}, {1500, "99+"}};
    for (const auto &[count, text] : cases) {
        CountBadge badge(count);
        EXPECT_EQ(badge.text(), text) << count;
        EXPECT_EQ(badge.accessibleName(), text) << count;
    }
    // Going from 99 to 100 turns two characters into "99+", so the size hint must widen once
    // setCount runs. Only changing the text would not pass.
    CountBadge badge(99);
    const int narrow = badge.sizeHint().width();
    badge.setCount(100);
    EXPECT_GT(badge.sizeHint().width(), narrow);
}

TEST(Avatar, ShowsTheFirstCharacterOrNothing) {
    EXPECT_EQ(Avatar(QStringLiteral("هدى")).initial(), QStringLiteral("ه"));
    // Leading spaces are skipped before the first character is taken. An empty name gives an empty
    // initial, not a space.
    EXPECT_EQ(Avatar(QStringLiteral("  Sami")).initial(), QStringLiteral("S"));
    EXPECT_EQ(Avatar(QString()).initial(), QString());
}

TEST(Skeleton, PulsesOnlyWhenMotionIsAllowed) {
    setReducedMotion(false);
    {
        Skeleton pulsing(5, true);
        pulsing.show();
        EXPECT_TRUE(pulsing.pulsing());
    }
    // With motion reduced, the skeleton never starts pulsing, stays fully opaque and still names
    // itself as loading in the active language.
    setReducedMotion(true);
    Skeleton still(5, true);
    still.show();
    EXPECT_FALSE(still.pulsing());
    EXPECT_DOUBLE_EQ(still.opacity(), 1.0);
    EXPECT_EQ(still.accessibleName(), tx("Loading", QStringLiteral("جارٍ التحميل")));
}

TEST(TextScale, TheChosenSizeScalesEverythingAndStopsAt16Times) {
    struct Case {
        double chosen;
        double factor;
        int body;     // 15 designed
        int toolbar;  // 56 plus what 48 grows by
    };
    // The chosen size stops at 1.6, so 2.0 gives factor 1.6. Body is 15 × factor rounded: 18, 21,
    // 24. Toolbar is 56 plus 48 × (factor − 1) rounded: 65.6 gives 66, 75.2 gives 75, 84.8 gives
    // 85.
    const std::vector<Case> cases{{1.0, 1.0, 15, 56}, {1.2, 1.2, 18, 66}, {1.4, 1.4, 21, 75}, {2.0, 1.6, 24, 85}};
    for (const auto &c : cases) {
        applyTheme(*qApp, false, c.chosen);
        EXPECT_DOUBLE_EQ(textFactor(), c.factor) << c.chosen;
        EXPECT_EQ(fontFor(TextStyle::body).pixelSize(), c.body) << c.chosen;
        EXPECT_EQ(QApplication::font().pixelSize(), c.body) << c.chosen;
        EXPECT_EQ(toolbarFor(), c.toolbar) << c.chosen;
    }
    // Restores the designed sizes so later tests do not inherit the last case's 1.6 factor.
    applyTheme(*qApp, false, 1.0);
}
