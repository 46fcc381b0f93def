/*
 * Turns raw JSON values from a child's pages into display text and colours: attendance states,
 * marks, results, homework due dates and timetable days. The wording follows the current language
 * through tx, plural and formatDate.
 */
#include "features/child/child_rules.h"

#include "l10n/app_localizations.h"
#include "theme/tokens.h"

#include <cmath>

namespace pelorin {

// Only present, absent and late are matched; any other value, the empty one included, reads as
// Excused in blue.
StatusLook attendanceStatus(const QString &status) {
    if (status == QLatin1String("present"))
        return {tx(QStringLiteral("Present"), QStringLiteral("حاضر")), palette::green};
    if (status == QLatin1String("absent"))
        return {tx(QStringLiteral("Absent"), QStringLiteral("غائب")), palette::red};
    if (status == QLatin1String("late"))
        return {tx(QStringLiteral("Late"), QStringLiteral("متأخر")), palette::brown};
    return {tx(QStringLiteral("Excused"), QStringLiteral("بعذر")), palette::blue};
}

// Here an unknown or missing status does not fall to excused but to "not in yet".
StatusLook todayStatus(const std::optional<QString> &today) {
    const QString status = today.value_or(QString());
    if (status == QLatin1String("present"))
        return {tx(QStringLiteral("Present today"), QStringLiteral("حاضر اليوم")), palette::mint};
    if (status == QLatin1String("absent"))
        return {tx(QStringLiteral("Absent today"), QStringLiteral("غائب اليوم")), palette::coral};
    if (status == QLatin1String("late"))
        return {tx(QStringLiteral("Late today"), QStringLiteral("متأخر اليوم")), palette::orange};
    if (status == QLatin1String("excused"))
        return {tx(QStringLiteral("Excused today"), QStringLiteral("غياب بعذر اليوم")),
                palette::paleTeal};
    return {tx(QStringLiteral("Today's attendance is not in yet"),
               QStringLiteral("لم يُسجَّل حضور اليوم بعد")),
            palette::paleTeal};
}

QString numberText(const QJsonValue &value) {
    // Up to 15 significant digits: 87.5 stays "87.5" and 90 prints as "90" with no decimal point.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
    if (value.isString()) return value.toString();
    return {};
}

QString markText(const QJsonValue &mark) {
    // Null or missing means the mark is not recorded yet. A value that is neither a number nor a
    // string gives empty text.
    if (mark.isNull() || mark.isUndefined())
        return tx(QStringLiteral("Not in yet"), QStringLiteral("لم تُرصد"));
    return numberText(mark);
}

// The year mark wins when present. Otherwise the newest term with a mark wins, walking the terms
// from the end, so marks 70 then null give 70.
QJsonValue headlineMark(const QJsonObject &subject) {
    const QJsonValue year = subject.value(QStringLiteral("year"));
    if (!year.isNull() && !year.isUndefined()) return year;
    const QJsonArray terms = subject.value(QStringLiteral("terms")).toArray();
    for (auto it = terms.end(); it != terms.begin();) {
        --it;
        const QJsonValue mark = (*it).toObject().value(QStringLiteral("mark"));
        if (!mark.isNull() && !mark.isUndefined()) return mark;
    }
    return QJsonValue(QJsonValue::Null);
}

bool headlineFails(const QJsonObject &subject) {
    const QJsonValue headline = headlineMark(subject);
    const QJsonValue pass = subject.value(QStringLiteral("pass"));
    // A subject fails only when both values are numbers: 48 against a pass mark of 50 fails, while
    // a string mark or a missing pass mark never counts as failing.
    if (!headline.isDouble() || !pass.isDouble()) return false;
    return headline.toDouble() < pass.toDouble();
}

QString termName(const QJsonArray &terms, const QJsonValue &termId) {
    for (const auto &term : terms) {
        const QJsonObject object = term.toObject();
        // Ids are compared as JSON values, so the number 3 does not match the string "3".
        if (object.value(QStringLiteral("id")) == termId)
            return object.value(QStringLiteral("name")).toString();
    }
    return {};
}

QString resultText(const QJsonValue &result) {
    const QString value = result.toString();
    if (value == QLatin1String("pass")) return tx(QStringLiteral("Passed"), QStringLiteral("ناجح"));
    if (value == QLatin1String("fail"))
        return tx(QStringLiteral("Not passed"), QStringLiteral("راسب"));
    // Anything but "pass" or "fail", a missing value included, reads as incomplete.
    return tx(QStringLiteral("Marks are not complete yet"), QStringLiteral("لم تكتمل العلامات بعد"));
}

int daysLeft(const QJsonObject &item) {
    const QJsonValue value = item.value(QStringLiteral("days_left"));
    // Days are rounded to whole numbers, and a missing or non-number value counts as 0, which
    // dueLook shows as Today.
    return value.isDouble() ? int(std::lround(value.toDouble())) : 0;
}

DueLook dueLook(int days) {
    if (days < 0) return {tx(QStringLiteral("Past"), QStringLiteral("انتهى")), std::nullopt};
    if (days == 0) return {tx(QStringLiteral("Today"), QStringLiteral("اليوم")), palette::brown};
    if (days == 1) return {tx(QStringLiteral("Tomorrow"), QStringLiteral("غداً")), palette::brown};
    // From two days on, the wording comes from plural forms; Arabic has its own wordings for two
    // and for the few range.
    PluralForms english;
    english.other = QStringLiteral("In {n} days");
    PluralForms arabic;
    arabic.other = QStringLiteral("بعد {n} يوماً");
    arabic.two = QStringLiteral("بعد يومين");
    arabic.few = QStringLiteral("بعد {n} أيام");
    return {plural(days, english, arabic), palette::green};
}

// Earlier items are prepended, so they come out in reverse input order, while coming-up items keep
// their order.
HomeworkSplit splitHomework(const QJsonArray &items) {
    HomeworkSplit split;
    for (const auto &item : items) {
        if (daysLeft(item.toObject()) >= 0)
            split.comingUp.append(item);
        else
            split.earlier.prepend(item);
    }
    return split;
}

int timetableDay(const QDate &today) {
    // Qt counts Monday as 1 and Sunday as 7.
    const int weekday = today.dayOfWeek() % 7;
    // Modulo 7 maps Sunday to 0 and Monday to 1, so Sunday to Thursday become 0 to 4, and Friday
    // (5) and Saturday (6) fall back to 0.
    return weekday <= 4 ? weekday : 0;
}

int shownDay(int selected, const QJsonArray &days) {
    for (const auto &day : days)
        if (day.toInt(-1) == selected) return selected;
    // Keeps the selected day if the list has it; otherwise takes the first listed day, or keeps
    // selected when the list is empty.
    return days.isEmpty() ? selected : days.first().toInt();
}

// 1 January 2023 was a Sunday, so day 0 gives Sunday's name and day 4 Thursday's, matching
// timetableDay.
QString weekdayName(int day) { return formatDate(QDate(2023, 1, 1).addDays(day), QStringLiteral("EEEE")); }

}  // namespace pelorin
