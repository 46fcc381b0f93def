#pragma once
// The rules by which the child pages read a record: attendance statuses, the headline mark, term
// names, due labels and the homework split, and which school day the timetable opens on.

#include <QColor>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace pelorin {

struct StatusLook {
    QString label;  // in the active language
    QColor colour;
};
// "present", "absent" and "late" have their own look; every other text reads as excused.
[[nodiscard]] StatusLook attendanceStatus(const QString &status);

// The line of today's attendance on the hero cards: text and the colour of its icon.
[[nodiscard]] StatusLook todayStatus(const std::optional<QString> &today);

// A number of the record written as the server sent it: 17.0 as 17, 17.5 as 17.5; a text as is.
[[nodiscard]] QString numberText(const QJsonValue &value);
// A mark, or "Not in yet" when there is none.
[[nodiscard]] QString markText(const QJsonValue &mark);

// The subject's year mark, else the last term mark that is in, else none.
[[nodiscard]] QJsonValue headlineMark(const QJsonObject &subject);
// Whether the headline is below the pass mark (both present).
[[nodiscard]] bool headlineFails(const QJsonObject &subject);
// The name of the term `termId` among `terms`, empty when none matches.
[[nodiscard]] QString termName(const QJsonArray &terms, const QJsonValue &termId);
// "Passed", "Not passed" or "Marks are not complete yet".
[[nodiscard]] QString resultText(const QJsonValue &result);

// Whole days until a homework item is due; null counts as 0.
[[nodiscard]] int daysLeft(const QJsonObject &item);
struct DueLook {
    QString text;
    std::optional<QColor> colour;  // none: the muted ink
};
[[nodiscard]] DueLook dueLook(int days);

struct HomeworkSplit {
    QJsonArray comingUp;  // in the order sent
    QJsonArray earlier;   // in the reverse of the order sent
};
[[nodiscard]] HomeworkSplit splitHomework(const QJsonArray &items);

// The school day (0 = Sunday … 4 = Thursday) the timetable opens on; Friday and Saturday give
// Sunday.
[[nodiscard]] int timetableDay(const QDate &today);
// The selected day when the timetable has it, else its first day.
[[nodiscard]] int shownDay(int selected, const QJsonArray &days);
// The full weekday name of a school-day number in the active language.
[[nodiscard]] QString weekdayName(int day);

}  // namespace pelorin
