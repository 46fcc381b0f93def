#pragma once
// The desktop frame: narrow forms stay narrow, a wide window shows the home tabs as a side rail,
// and pages pushed over a place are centred, at most 760 wide, and close with Escape.

#include <QIcon>
#include <QList>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QVariantAnimation;
class QButtonGroup;
class QFrame;

namespace pelorin {

namespace Desktop {
inline constexpr int kSideMenuWidth = 840;
inline constexpr int kNarrowWidth = 520;
inline constexpr int kPushedWidth = 760;
inline constexpr int kRailPageWidth = 720;
// Whether the window holding `widget` is wide enough for the side rail.
[[nodiscard]] bool sideMenu(const QWidget *widget);
[[nodiscard]] bool sideMenuAt(int width);
}  // namespace Desktop

// Centres its child, at most `maxWidth` wide, on the scaffold background.
class CentredColumn : public QWidget {
public:
    CentredColumn(QWidget *child, int maxWidth, QWidget *parent = nullptr);
    [[nodiscard]] QWidget *child() const { return _child; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *_child;
    int _maxWidth;
};

class NarrowOnDesktop final : public CentredColumn {
public:
    explicit NarrowOnDesktop(QWidget *child, QWidget *parent = nullptr)
        : CentredColumn(child, Desktop::kNarrowWidth, parent) {}
};

struct Destination {
    QString icon;
    std::function<QString()> label;  // read again when the language changes
};

// The rail on the reading-start side, on brand teal, with the rail mark and the destinations.
class SideRail final : public QWidget {
    Q_OBJECT
public:
    explicit SideRail(QList<Destination> destinations, QWidget *parent = nullptr);
    void setSelected(int index);
    [[nodiscard]] int selected() const { return _selected; }
    [[nodiscard]] QWidget *destination(int index) const { return _items.value(index); }

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<Destination> _destinations;
    QList<QWidget *> _items;
    int _selected = 0;
};

// The bar of the same destinations at the bottom of a narrow window.
class BottomBar final : public QWidget {
    Q_OBJECT
public:
    explicit BottomBar(QList<Destination> destinations, QWidget *parent = nullptr);
    void setSelected(int index);
    [[nodiscard]] QWidget *destination(int index) const { return _items.value(index); }

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<Destination> _destinations;
    QList<QWidget *> _items;
    int _selected = 0;
};

// The side rail beside the selected page, at most 720 wide and centred at the top. All pages
// stay alive; only the selected one shows.
class SideMenuShell final : public QWidget {
    Q_OBJECT
public:
    SideMenuShell(int selected, std::function<void(int)> onSelect, QList<QWidget *> pages,
                  QList<Destination> destinations, QWidget *parent = nullptr);
    void setSelected(int index);
    [[nodiscard]] SideRail *rail() const { return _rail; }

private:
    SideRail *_rail;
    QStackedWidget *_pages;
    std::function<void(int)> _onSelect;
};

// Tabs that show as the side rail from 840 wide and as a bottom bar below, keeping the
// selected tab across the switch.
class TabsFrame final : public QWidget {
    Q_OBJECT
public:
    TabsFrame(QList<QWidget *> pages, QList<Destination> destinations, QWidget *parent = nullptr);
    [[nodiscard]] bool showsRail() const { return _showsRail; }
    [[nodiscard]] int selected() const { return _selected; }
    void select(int index);
    [[nodiscard]] SideRail *rail() const { return _rail; }
    [[nodiscard]] BottomBar *bottomBar() const { return _bar; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void _arrange();
    QList<QWidget *> _pages;
    QStackedWidget *_stack;
    SideRail *_rail;
    BottomBar *_bar;
    QWidget *_column;
    int _selected = 0;
    bool _showsRail = false;
};

// The pages of one place: the first shown unchanged, later ones pushed over it with a zoom,
// centred, focused, and closed by Escape (through their leave guard, if any).
class PageStack final : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *first, QWidget *parent = nullptr);
    void push(QWidget *page);
    // Asks the top page's leave guard; answers whether the page was closed.
    bool requestClose();
    // Closes the top page at once.
    void pop();
    [[nodiscard]] int depth() const;
    [[nodiscard]] QWidget *top() const;
    [[nodiscard]] QWidget *first() const { return _first; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void _zoom(QWidget *frame, bool entering, std::function<void()> done);
    QWidget *_first;
    QList<QWidget *> _frames;  // the pushed pages' centred frames
    QList<QWidget *> _pages;
};

}  // namespace pelorin
