#pragma once
// A parent's part of the home tab: a chip per child (from two children), the hero card of the
// chosen child and that child's tiles.

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include "features/home/home_pieces.h"

class QVBoxLayout;

namespace pelorin {

class ChildHero;
class Session;

class ChildChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChildChip(const QString &firstName, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The child's pages that the home tiles open, in their order.
[[nodiscard]] QList<HomeEntry> childTiles(Session &session, const QJsonObject &child);

class FamilyView final : public QWidget {
    Q_OBJECT
public:
    FamilyView(Session &session, QJsonArray children, int selected, QWidget *parent = nullptr);
    [[nodiscard]] int selected() const { return _selected; }
    void select(int index);
    [[nodiscard]] QList<ChildChip *> chips() const { return _chips; }
    [[nodiscard]] ChildHero *hero() const { return _hero; }
    [[nodiscard]] TileGrid *tiles() const { return _tiles; }

Q_SIGNALS:
    void childChosen(int index);

private:
    void _buildChild();

    Session &_session;
    QJsonArray _children;
    int _selected;
    QList<ChildChip *> _chips;
    QVBoxLayout *_childBox;
    ChildHero *_hero = nullptr;
    TileGrid *_tiles = nullptr;
    QWidget *_soon = nullptr;
};

}  // namespace pelorin
