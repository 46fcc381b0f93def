/*
 * Keeps the active language, one of two static localization objects with Arabic at the start, and
 * formats dates, numbers and plural texts through ICU in that language. setActiveLanguage swaps
 * the pointer that of(), isEnglish and activeDirection read. Any code other than "en" selects
 * Arabic. load and isSupported reduce a locale tag to its primary language first, so region
 * variants resolve. Each ICU helper builds its formatter or rule set on every call. When ICU
 * reports a failure, the helpers fall back to an ISO date, plain digits or the "other" plural
 * form.
 */
#include "l10n/app_localizations.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <QRegularExpression>

#include <stdexcept>

namespace pelorin {

namespace {

AppLocalizationsAr arabic;
AppLocalizationsEn english;
const AppLocalizations *active = &arabic;

// Both sides are UTF-16, so the code units are passed by pointer and length, and the ICU string
// copies them.
icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

// QString copies the ICU buffer, so the result stays valid after the ICU string is gone.
QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Only "en" maps to the United States English locale; every other code gets the Arabic locale.
icu::Locale icuLocale(const QString &language) {
    return language == QLatin1String("en") ? icu::Locale("en", "US") : icu::Locale("ar");
}

// Qt's own language name for deprecated subtags ("iw" → "he"), then the primary subtag alone.
QString primaryLanguage(const QString &locale) {
    // Takes the part before the first hyphen or underscore, lower-cased, then replaces the listed
    // deprecated codes; e.g. "en_GB" gives "en" and "IW-IL" gives "he".
    QString code = locale.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    static const std::map<QString, QString> replaced{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}};
    if (auto it = replaced.find(code); it != replaced.end()) code = it->second;
    return code;
}

}  // namespace

QString AppLocalizationsAr::knVsLastWeek(const QString &value) const {
    return value + QStringLiteral(" عن الأسبوع الماضي");
}
QString AppLocalizationsAr::knVsLastMonth(const QString &value) const {
    return value + QStringLiteral(" عن الشهر الماضي");
}
QString AppLocalizationsEn::knVsLastWeek(const QString &value) const {
    return value + QStringLiteral(" vs last week");
}
QString AppLocalizationsEn::knVsLastMonth(const QString &value) const {
    return value + QStringLiteral(" vs last month");
}

const AppLocalizations &AppLocalizations::of() { return *active; }

bool AppLocalizations::isSupported(const QString &locale) {
    const QString code = primaryLanguage(locale);
    return code == QLatin1String("ar") || code == QLatin1String("en");
}

std::unique_ptr<AppLocalizations> AppLocalizations::load(const QString &locale) {
    const QString code = primaryLanguage(locale);
    if (code == QLatin1String("ar")) return std::make_unique<AppLocalizationsAr>();
    if (code == QLatin1String("en")) return std::make_unique<AppLocalizationsEn>();
    // Any other primary language throws std::invalid_argument carrying the tag exactly as given.
    throw std::invalid_argument(
        ("AppLocalizations.delegate failed to load unsupported locale \"" + locale +
         "\". This is likely an issue with the localizations generation tool.")
            .toStdString());
}

bool setActiveLanguage(const QString &code) {
    const AppLocalizations *next = code == QLatin1String("en")
                                       ? static_cast<const AppLocalizations *>(&english)
                                       : &arabic;
    // Returns whether the language really changed; choosing the active one again returns false and
    // changes nothing.
    if (next == active) return false;
    active = next;
    return true;
}

bool isEnglish() { return active == &english; }

Qt::LayoutDirection activeDirection() { return isEnglish() ? Qt::LeftToRight : Qt::RightToLeft; }

QString formatDateIn(const QString &language, const QDateTime &when, const QString &skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icuLocale(language);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // A failed ICU setup returns the ISO 8601 text instead of a localized one.
    if (U_FAILURE(status)) return when.toString(Qt::ISODate);
    // The skeleton names the wanted fields, and ICU chooses the locale's order and separators for
    // them.
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return when.toString(Qt::ISODate);
    // Shown as the machine's wall clock: the wall time is handed to ICU as if it were UTC, so
    // ICU's own idea of the time zone cannot shift it.
    const QDateTime local = when.toLocalTime();
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    format.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    format.format(UDate(asUtc.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString formatDate(const QDateTime &when, const QString &skeleton) {
    return formatDateIn(AppLocalizations::of().localeName(), when, skeleton);
}

QString formatDate(const QDate &day, const QString &skeleton) {
    // A bare date is formatted as noon of that day in local time.
    return formatDate(QDateTime(day, QTime(12, 0)), skeleton);
}

QString serverDate(const QDate &day) {
    // The C locale keeps the digits ASCII and the pattern fixed whatever the system's locale.
    return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

QDate fromServerDate(const QString &text) {
    // Only the first ten characters are parsed, so a timestamp with a time part still gives its
    // day; text that does not match gives an invalid QDate.
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

PluralCategory pluralCategory(const QString &language, double count) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icuLocale(language), status));
    // If the rules cannot be built, every count falls back to the "other" category.
    if (U_FAILURE(status)) return PluralCategory::other;
    const QString keyword = fromIcu(rules->select(count));
    if (keyword == QLatin1String("zero")) return PluralCategory::zero;
    if (keyword == QLatin1String("one")) return PluralCategory::one;
    if (keyword == QLatin1String("two")) return PluralCategory::two;
    if (keyword == QLatin1String("few")) return PluralCategory::few;
    if (keyword == QLatin1String("many")) return PluralCategory::many;
    return PluralCategory::other;
}

PluralCategory pluralCategory(double count) {
    return pluralCategory(AppLocalizations::of().localeName(), count);
}

QString plural(double count, const PluralForms &englishForms, const PluralForms &arabicForms) {
    // Chooses the form set by the active language and the form by ICU's category. A form left
    // empty falls back to "other", e.g. an Arabic count of 2 with no "two" text uses the "other"
    // text. {n} becomes the count in the active language's digits, with any fraction dropped.
    const PluralForms &forms = isEnglish() ? englishForms : arabicForms;
    const QString *chosen = &forms.other;
    switch (pluralCategory(count)) {
    case PluralCategory::zero: chosen = &forms.zero; break;
    case PluralCategory::one: chosen = &forms.one; break;
    case PluralCategory::two: chosen = &forms.two; break;
    case PluralCategory::few: chosen = &forms.few; break;
    case PluralCategory::many: chosen = &forms.many; break;
    case PluralCategory::other: break;
    }
    QString text = chosen->isEmpty() ? forms.other : *chosen;
    return text.replace(QStringLiteral("{n}"), formatNumber(qint64(count)));
}

QString formatNumber(qint64 value) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icuLocale(AppLocalizations::of().localeName()), status));
    if (U_FAILURE(status)) return QString::number(value);
    // Grouping is off, so 12345 prints with no thousands separator.
    format->setGroupingUsed(false);
    icu::UnicodeString out;
    format->format(int64_t(value), out);
    return fromIcu(out);
}

}  // namespace pelorin
