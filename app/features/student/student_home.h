#pragma once
// A student's part of the home tab: their own panel with today's attendance, quick buttons for
// homework and the timetable, and tiles for their other pages.

#include <QWidget>

namespace pelorin {

class ChildHero;
class Session;
class TileGrid;

class StudentHome final : public QWidget {
    Q_OBJECT
public:
    explicit StudentHome(Session &session, QWidget *parent = nullptr);
    [[nodiscard]] ChildHero *hero() const { return _hero; }
    [[nodiscard]] TileGrid *tiles() const { return _tiles; }
    [[nodiscard]] QList<QWidget *> quickButtons() const { return _quick; }

private:
    ChildHero *_hero = nullptr;
    TileGrid *_tiles = nullptr;
    QList<QWidget *> _quick;
};

}  // namespace pelorin
