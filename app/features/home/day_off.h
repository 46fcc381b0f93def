#pragma once
// Days without buses: read from the "bus/day-off" answer (and the bus record) and shown as an
// amber banner on the home tab.

#include <QFrame>
#include <QJsonObject>
#include <QStringList>
#include <QCoroTask>

#include <optional>

namespace pelorin {

class Session;

struct DayOff {
    QString reason;
    std::optional<QStringList> buses;  // only these buses, when a list
};

// The objects among the record's "days_off"; anything else reads as none.
[[nodiscard]] QList<DayOff> daysOff(const QJsonObject &record);

// Nothing for no days; else one amber box with a row per day off.
class DayOffBanner final : public QFrame {
    Q_OBJECT
public:
    explicit DayOffBanner(QList<DayOff> days, QWidget *parent = nullptr);
    [[nodiscard]] const QList<DayOff> &days() const { return _days; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<DayOff> _days;
};

// The banner of the home tab: today's kept answer at once, then the server's; failures change
// nothing.
class DayOffBlock final : public QWidget {
    Q_OBJECT
public:
    explicit DayOffBlock(Session &session, QWidget *parent = nullptr);
    [[nodiscard]] DayOffBanner *banner() const { return _banner; }

private:
    QCoro::Task<> _load(Session *session);
    void _show(const QJsonObject &record);
    DayOffBanner *_banner = nullptr;
};

}  // namespace pelorin
