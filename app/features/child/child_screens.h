#pragma once
// The family's read-only pages about one child: attendance, marks, homework and the weekly
// timetable, each one resource of "children/<id>/…" shown through the cached view.

#include "widgets/cached_view.h"
#include "widgets/pieces.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace pelorin {

class Session;

// The frame of the four pages: a bar with the child's first name above the page title, and the
// cached view of "children/<id>/<what>" built by `builder`.
class ChildPage : public QWidget {
    Q_OBJECT
public:
    ChildPage(Session &session, QJsonObject child, std::function<QString()> title, QString what,
              CachedView::Builder builder, QWidget *parent = nullptr);
    [[nodiscard]] CachedView *view() const { return _view; }
    [[nodiscard]] QJsonObject child() const { return _child; }
    [[nodiscard]] static QString pathFor(const QJsonObject &child, const QString &what);

private:
    QJsonObject _child;
    CachedView *_view;
};

class AttendanceScreen final : public ChildPage {
    Q_OBJECT
public:
    AttendanceScreen(Session &session, QJsonObject child, QWidget *parent = nullptr);
    [[nodiscard]] static QList<QWidget *> build(const QJsonObject &data);
};

class MarksScreen final : public ChildPage {
    Q_OBJECT
public:
    MarksScreen(Session &session, QJsonObject child, QWidget *parent = nullptr);
    [[nodiscard]] static QList<QWidget *> build(const QJsonObject &data);
};

class HomeworkScreen final : public ChildPage {
    Q_OBJECT
public:
    HomeworkScreen(Session &session, QJsonObject child, QWidget *parent = nullptr);
    [[nodiscard]] static QList<QWidget *> build(const QJsonObject &data);
};

class TimetableScreen final : public ChildPage {
    Q_OBJECT
public:
    TimetableScreen(Session &session, QJsonObject child, QWidget *parent = nullptr);
    [[nodiscard]] int selectedDay() const { return _state->selected; }
    // The day chips, absent while nothing is shown or when there are no lessons.
    [[nodiscard]] ChoiceChips *dayChips() const { return _state->chips; }

    // Lives before the page's own members: the view builds its first frame while the page is
    // still being made.
    struct State {
        int selected;
        QPointer<ChoiceChips> chips;
        QPointer<QWidget> lessons;
    };

private:
    TimetableScreen(Session &session, QJsonObject child, std::shared_ptr<State> state,
                    QWidget *parent);
    static QList<QWidget *> _build(const std::shared_ptr<State> &state, const QJsonObject &data);
    static void _fillLessons(QWidget *box, const QJsonObject &data, int day);

    std::shared_ptr<State> _state;
};

// The card of one lesson with the time and number of its period.
class Lesson final : public QFrame {
    Q_OBJECT
public:
    Lesson(const QJsonObject &lesson, const std::optional<QJsonObject> &period,
           QWidget *parent = nullptr);
};

}  // namespace pelorin
