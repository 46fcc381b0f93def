#pragma once
// A staff member's part of the home tab: the cards of work entries their grants allow, the
// teacher's today card, and the welcome card with the way to the web system.

#include <QWidget>

#include <functional>

namespace pelorin {

class Outbox;
class Session;
class EntryRow;

class StaffEntries final : public QWidget {
    Q_OBJECT
public:
    StaffEntries(Session &session, Outbox &outbox, std::function<void()> openWeb,
                 QWidget *parent = nullptr);
    [[nodiscard]] QList<EntryRow *> entries() const;
    [[nodiscard]] QWidget *welcomeCard() const { return _welcome; }
    [[nodiscard]] QWidget *teacherToday() const { return _today; }
    [[nodiscard]] QWidget *webButton() const { return _web; }

private:
    QWidget *_welcome = nullptr;
    QWidget *_today = nullptr;
    QWidget *_web = nullptr;
};

}  // namespace pelorin
