#pragma once
// The active language of the program and the one rule by which every screen picks its texts:
// each text is written where it is used as a pair, English first, `tx("Sign in", "تسجيل الدخول")`.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <map>
#include <memory>

namespace pelorin {

class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    [[nodiscard]] virtual QString localeName() const = 0;
    [[nodiscard]] virtual QString knVsLastWeek(const QString &value) const = 0;
    [[nodiscard]] virtual QString knVsLastMonth(const QString &value) const = 0;
    [[nodiscard]] bool isEnglish() const { return localeName() == QLatin1String("en"); }

    // The active localisation; Arabic until the root chooses otherwise.
    [[nodiscard]] static const AppLocalizations &of();
    // Whether a locale such as "en_GB" or "ar-EG" is one of the two (old subtags replaced first).
    [[nodiscard]] static bool isSupported(const QString &locale);
    // The localisation for a supported locale; throws std::invalid_argument for any other.
    [[nodiscard]] static std::unique_ptr<AppLocalizations> load(const QString &locale);
};

class AppLocalizationsAr final : public AppLocalizations {
public:
    [[nodiscard]] QString localeName() const override { return QStringLiteral("ar"); }
    [[nodiscard]] QString knVsLastWeek(const QString &value) const override;
    [[nodiscard]] QString knVsLastMonth(const QString &value) const override;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    [[nodiscard]] QString localeName() const override { return QStringLiteral("en"); }
    [[nodiscard]] QString knVsLastWeek(const QString &value) const override;
    [[nodiscard]] QString knVsLastMonth(const QString &value) const override;
};

// Makes "ar" or "en" the active language (anything but "en" is Arabic). Answers whether it changed.
bool setActiveLanguage(const QString &code);
[[nodiscard]] bool isEnglish();
[[nodiscard]] Qt::LayoutDirection activeDirection();

// The English text when the program speaks English, the Arabic one otherwise.
[[nodiscard]] inline QString tx(const QString &english, const QString &arabic) {
    return isEnglish() ? english : arabic;
}

// Dates and times shown to people, in the active language, from an ICU skeleton such as "Hm",
// "MMMd", "MMMEd", "EEEE", "yMMMd" or "MMMMEEEEd".
[[nodiscard]] QString formatDate(const QDateTime &when, const QString &skeleton);
[[nodiscard]] QString formatDate(const QDate &day, const QString &skeleton);
// The same in an explicit language ("ar" or "en"), for tests and the gallery.
[[nodiscard]] QString formatDateIn(const QString &language, const QDateTime &when,
                                   const QString &skeleton);

// Dates sent to the server: "yyyy-MM-dd" with Western digits, whatever the language.
[[nodiscard]] QString serverDate(const QDate &day);
[[nodiscard]] QDate fromServerDate(const QString &text);

enum class PluralCategory { zero, one, two, few, many, other };
[[nodiscard]] PluralCategory pluralCategory(const QString &language, double count);
[[nodiscard]] PluralCategory pluralCategory(double count);

// The form for `count` in the active language; a missing category falls back to `other`.
struct PluralForms {
    QString other;
    QString zero, one, two, few, many;
};
[[nodiscard]] QString plural(double count, const PluralForms &english, const PluralForms &arabic);

// A whole number written with the active language's digits.
[[nodiscard]] QString formatNumber(qint64 value);

}  // namespace pelorin
