#pragma once
// One homework item: subject (and section), when it is due, its title and details; with a remove
// action when the item is the viewer's own.

#include <QFrame>
#include <QJsonObject>

#include <functional>

class QPushButton;

namespace pelorin {

class Pill;

class HomeworkCard final : public QFrame {
    Q_OBJECT
public:
    HomeworkCard(const QJsonObject &homework, bool showSection, std::function<void()> onRemove = {},
                 QWidget *parent = nullptr);
    [[nodiscard]] Pill *due() const { return _due; }
    [[nodiscard]] QPushButton *removeButton() const { return _remove; }

private:
    Pill *_due;
    QPushButton *_remove = nullptr;
};

}  // namespace pelorin
