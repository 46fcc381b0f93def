/*
 * Tests the localization layer and the theme: phrase order, supported locales, date and plural
 * formatting, colour helpers, theme switching, and embedded fonts and icons. These are plain gtest
 * cases with no fixture. The theme switch changes global application state through applyTheme and
 * ends by switching back to light.
 */
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "theme/tokens.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace pelorin;

TEST(Localizations, PhrasesKeepTheValueFirst) {
    AppLocalizationsEn en;
    AppLocalizationsAr ar;
    // In both languages the value comes first and the phrase follows it.
    EXPECT_EQ(en.knVsLastWeek("+12%"), "+12% vs last week");
    EXPECT_EQ(en.knVsLastMonth("-3"), "-3 vs last month");
    EXPECT_EQ(ar.knVsLastWeek("+12%"), QStringLiteral("+12% عن الأسبوع الماضي"));
    EXPECT_EQ(ar.knVsLastMonth("-3"), QStringLiteral("-3 عن الشهر الماضي"));
}

// Locale names match by language whether they use an underscore or a hyphen. Loading an
// unsupported language throws invalid_argument with a fixed message prefix.
TEST(Localizations, OnlyArabicAndEnglishLoad) {
    EXPECT_TRUE(AppLocalizations::isSupported("ar_EG"));
    EXPECT_TRUE(AppLocalizations::isSupported("en-GB"));
    EXPECT_FALSE(AppLocalizations::isSupported("iw"));
    EXPECT_EQ(AppLocalizations::load("en_US")->localeName(), "en");
    try {
        (void)AppLocalizations::load("fr");
        FAIL() << "French loaded";
    } catch (const std::invalid_argument &error) {
        EXPECT_TRUE(QString(error.what()).startsWith(
            "AppLocalizations.delegate failed to load unsupported locale"));
    }
}

TEST(Localizations, DatesAndPluralsFollowTheLanguage) {
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 7));
    // Hours, month names and weekday names follow the given language, including Arabic-Indic
    // digits in Arabic. fromServerDate keeps only the date part of an ISO timestamp.
    EXPECT_EQ(formatDateIn("en", when, "Hm"), "14:07");
    EXPECT_EQ(formatDateIn("en", when, "MMMd"), "Mar 5");
    EXPECT_EQ(formatDateIn("en", when, "EEEE"), "Thursday");
    EXPECT_EQ(formatDateIn("ar", when, "EEEE"), QStringLiteral("الخميس"));
    EXPECT_EQ(formatDateIn("ar", when, "Hm"), QStringLiteral("١٤:٠٧"));
    EXPECT_EQ(serverDate(QDate(2026, 3, 5)), "2026-03-05");  // Western digits in any language
    EXPECT_EQ(fromServerDate("2026-03-05T10:00:00Z"), QDate(2026, 3, 5));

    // Each row gives n with its English and Arabic categories: English only tells one from other,
    // while Arabic uses zero, one, two, few, many and other.
    const std::vector<std::tuple<double, PluralCategory, PluralCategory>> cases{
        {0, PluralCategory::other, PluralCategory::zero}, {1, PluralCategory::one, PluralCategory::one},
        {2, PluralCategory::other, PluralCategory::two},  {5, PluralCategory::other, PluralCategory::few},
        {11, PluralCategory::other, PluralCategory::many}, {100, PluralCategory::other, PluralCategory::other},
    };
    for (const auto &[n, en, ar] : cases) {
        EXPECT_EQ(pluralCategory("en", n), en) << n;
        EXPECT_EQ(pluralCategory("ar", n), ar) << n;
    }
}

// readable lightens colours for dark backgrounds (brandTeal becomes mint) and leaves them
// unchanged on light. statusInk mixes 0.30 toward black on light and 0.35 toward white on dark.
TEST(Tokens, ReadableAndStatusInkFollowTheTheme) {
    EXPECT_EQ(readable(palette::brandTeal, true), palette::mint);
    EXPECT_EQ(readable(palette::brown, true), mix(palette::brown, Qt::white, 0.45));
    EXPECT_EQ(readable(palette::brandTeal, false), palette::brandTeal);
    EXPECT_EQ(readable(palette::brown, false), palette::brown);
    EXPECT_NE(statusInk(palette::amber, false), statusInk(palette::amber, true));
    EXPECT_EQ(statusInk(palette::amber, false), mix(palette::amber, Qt::black, 0.30));
    EXPECT_EQ(statusInk(palette::amber, true), mix(palette::amber, Qt::white, 0.35));

    const auto light = PelorinShades::forTheme(false);
    const auto dark = PelorinShades::forTheme(true);
    EXPECT_EQ(light.accent, QColor("#0C3A38"));
    EXPECT_EQ(dark.accent, QColor("#5FD3B5"));
    EXPECT_EQ(dark.onStrong, QColor("#0C3A38"));
    EXPECT_EQ(light.sandFill, QColor("#E9E3D6"));
}

// One applyTheme call updates both the tokens read through PelorinShades::current and the
// application palette.
TEST(Theme, SwitchingToDarkChangesEveryTokenAtOnce) {
    applyTheme(*qApp, true, 1.0);
    EXPECT_TRUE(PelorinShades::current().isDark);
    EXPECT_EQ(PelorinShades::current().inkText, QColor("#F2EFE8"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor("#0F1514"));
    applyTheme(*qApp, false, 1.0);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor("#F5F1E8"));
}

TEST(Theme, TheBrandFontsAndIconsAreEmbedded) {
    loadFonts();
    EXPECT_TRUE(QFontInfo(brandFont(15)).family().contains("IBM Plex Sans Arabic"));
    QFont latin;
    latin.setFamily("PlexLatin");
    EXPECT_TRUE(QFontInfo(latin).family().startsWith("IBM Plex Sans"));
    const QImage icon = symbolPixmap("home", Qt::red, 24).toImage();
    int red = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) red += qRed(icon.pixel(x, y)) > 200 && qAlpha(icon.pixel(x, y)) > 200;
    EXPECT_GT(red, 20);
}
