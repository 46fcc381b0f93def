#pragma once
// What the home tab is made of: the rules for its greeting and the news tab's name, the tiles and
// their grid, the entry rows, and opening a page or the school's web system.

#include <QDateTime>
#include <QFrame>
#include <QJsonObject>
#include <QString>

#include <functional>

class QLabel;

namespace pelorin {

class Launcher;
class Session;

// "Good morning" before noon, "Good evening" from noon on.
[[nodiscard]] QString greeting(const QTime &time);
// The first word of the user's name.
[[nodiscard]] QString firstWord(const QString &name);
// "News", or in Arabic "الإعلانات" when announcements are granted and the feed is not.
[[nodiscard]] QString newsTabLabel(const Session &session);

// One thing the home offers: a grant key, an icon, a label and the page it opens. Entries whose
// page is not built yet have no `page` and are not shown.
struct HomeEntry {
    QString key;
    QString icon;
    std::function<QString()> label;
    std::function<QWidget *()> page;
};

// Pushes `page` over the home place.
void openPage(QWidget *from, QWidget *page);
// The school's address followed by "/dashboard", in the system's browser.
void openWebSystem(const Session &session, Launcher *launcher);

// Something that can be clicked or activated with the keyboard.
class Clickable : public QFrame {
    Q_OBJECT
public:
    explicit Clickable(QWidget *parent = nullptr);
    void click() { Q_EMIT clicked(); }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A card with an icon tile and a label, in the tile grid.
class EntryTile final : public Clickable {
    Q_OBJECT
public:
    EntryTile(const QString &icon, const QString &label, QWidget *parent = nullptr);
    [[nodiscard]] QString label() const;

private:
    QLabel *_label;
};

// A row with an icon tile, a label and a forward arrow, in a card of entries.
class EntryRow final : public Clickable {
    Q_OBJECT
public:
    EntryRow(const QString &icon, const QString &label, QWidget *parent = nullptr);
    [[nodiscard]] QString label() const;

private:
    QLabel *_label;
};

// Tiles in equal cells 12 apart: 3 columns beside the side rail, 2 otherwise (or `columns` when
// fixed); each cell's width over height is 1.35 divided by the text scale (held in 1 … 2).
class TileGrid final : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(int columns = 0, QWidget *parent = nullptr);
    void add(QWidget *tile);
    [[nodiscard]] int count() const { return int(_tiles.size()); }
    [[nodiscard]] int columns() const;
    [[nodiscard]] static double cellRatio();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *event) override;

private:
    int _fixedColumns;
    QList<QWidget *> _tiles;
};

// The tiles of `entries` granted by the session and built, in a grid.
[[nodiscard]] TileGrid *tilesFor(const Session &session, const QList<HomeEntry> &entries,
                                 int columns = 0);

}  // namespace pelorin
