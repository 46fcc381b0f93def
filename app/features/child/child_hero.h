#pragma once
// The dark-teal panel of one child (or of the student themself): initial, name, class and, when
// attendance is granted, how today went. Made afresh for each child.

#include <QJsonObject>
#include <QWidget>
#include <QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace pelorin {

class Session;

class ChildHero : public QWidget {
    Q_OBJECT
public:
    ChildHero(Session &session, QJsonObject child, bool showToday, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &today() const { return _today; }
    [[nodiscard]] bool known() const { return _known; }
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] bool showsPlaceholder() const;
    // The status line's text, empty when no line is shown.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] qint64 childId() const;

    // "grade · Section section", the grade alone without a section, empty without a grade.
    [[nodiscard]] static QString classLine(const QJsonObject &child);

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> _load(Session *session, QString path);
    void _render();

    QJsonObject _child;
    bool _showToday;
    std::optional<QString> _today;
    bool _known = false;
    bool _failed = false;
    QLabel *_name;
    QLabel *_class;
    QWidget *_line;
};

class StudentHero final : public ChildHero {
    Q_OBJECT
public:
    using ChildHero::ChildHero;
};

}  // namespace pelorin
