/*
 * Builds the desktop navigation shell. TabItem buttons, made by makeItems, fill either a SideRail
 * or a BottomBar, which mark one item checked and emit chosen with its index. SideMenuShell pairs
 * a rail with a stack of pages. TabsFrame holds both a rail and a bar and, on every resize, shows
 * one of them according to Desktop::sideMenuAt, placing widgets by hand and mirroring for
 * right-to-left. CentredColumn keeps content at a maximum width, and PageStack lays pushed pages
 * over a first page, zooming a still on push and pop and closing the top page on Escape.
 */
#include "desktop/desktop.h"

#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/dialogs.h"
#include "widgets/pieces.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace pelorin {

namespace Desktop {
// A width exactly equal to kSideMenuWidth already gets the side menu; sideMenu measures the
// top-level window, not the widget itself.
bool sideMenuAt(int width) { return width >= kSideMenuWidth; }
bool sideMenu(const QWidget *widget) { return sideMenuAt(widget->window()->width()); }
}  // namespace Desktop

// ---- CentredColumn

CentredColumn::CentredColumn(QWidget *child, int maxWidth, QWidget *parent)
    : QWidget(parent), _child(child), _maxWidth(maxWidth) {
    // The column takes over the child and forwards focus to it.
    child->setParent(this);
    setFocusProxy(child);
}

void CentredColumn::resizeEvent(QResizeEvent *) {
    // The child keeps the full height and at most _maxWidth, centred: with _maxWidth 600 in a
    // 1000-wide column it gets x 200 and width 600, while a column narrower than 600 gives it the
    // whole width.
    const int width = std::min(_maxWidth, this->width());
    _child->setGeometry((this->width() - width) / 2, 0, width, height());
}

void CentredColumn::paintEvent(QPaintEvent *) {
    // The margins either side of the child show the theme's scaffold colour.
    QPainter(this).fillRect(rect(), ThemeColors::current().scaffold);
}

// ---- Rail and bar items

namespace {

class TabItem final : public QAbstractButton {
public:
    TabItem(const Destination &destination, bool onRail, QWidget *parent)
        : QAbstractButton(parent), _destination(destination), _onRail(onRail) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Text and accessible name are both set from the destination's label inside the callback
        // given to onLanguage, followed by a repaint.
        onLanguage(this, [this] {
            const QString label = _destination.label();
            setText(label);
            setAccessibleName(label);
            update();
        });
    }
    QSize sizeHint() const override { return _onRail ? QSize(96, 72) : QSize(88, 72); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        QColor ink;
        QColor iconInk;
        QColor indicator;
        int iconSize = 24;
        // On the rail the selected icon grows from 24 to 26 and has its own colour apart from the
        // label; in the bar icon and label share one colour.
        if (_onRail) {
            ink = on ? QColor(Qt::white) : palette::paleTeal;
            iconInk = on ? palette::mint : palette::paleTeal;
            indicator = withAlpha(palette::mint, 0.28);
            iconSize = on ? 26 : 24;
        } else {
            ink = on ? ThemeColors::current().primary : PelorinShades::current().mutedInk;
            iconInk = ink;
            indicator = withAlpha(palette::mint, 0.35);
        }
        // A 56 by 32 indicator centred across the top: in a 96-wide rail item its left edge is at
        // 20.
        const QRect pill((width() - 56) / 2, 8, 56, 32);
        if (on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(indicator);
            painter.drawRoundedRect(pill, 16, 16);
        }
        // Focus gets its own rounded outline, inset 4 at the sides and 2 at top and bottom.
        if (hasFocus()) {
            painter.setPen(QPen(_onRail ? QColor(Qt::white) : ThemeColors::current().primary, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 12, 12);
        }
        const QPixmap icon =
            symbolPixmap(_destination.icon, iconInk, iconSize, on, devicePixelRatioF());
        // The icon is centred on the indicator, nudged one pixel right and down.
        painter.drawPixmap(pill.center().x() - iconSize / 2 + 1, pill.center().y() - iconSize / 2 + 1,
                           icon);
        QFont font = fontFor(TextStyle::caption);
        font.setWeight(on ? QFont::DemiBold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(ink);
        // The label fills the space below the indicator and wraps when it is too wide.
        painter.drawText(QRect(2, pill.bottom() + 4, width() - 4, height() - pill.bottom() - 4),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    }

private:
    Destination _destination;
    bool _onRail;
};

QList<QWidget *> makeItems(QWidget *owner, QBoxLayout *layout, const QList<Destination> &destinations,
                           bool onRail, const std::function<void(int)> &chosen) {
    QList<QWidget *> items;
    for (int i = 0; i < destinations.size(); ++i) {
        auto *item = new TabItem(destinations[i], onRail, owner);
        // Each item's index is captured by value, so a click reports the position the destination
        // had in the list.
        QObject::connect(item, &QAbstractButton::clicked, owner, [chosen, i] { chosen(i); });
        // Bar items get stretch 1 and share the width equally; rail items keep their hinted size.
        layout->addWidget(item, onRail ? 0 : 1);
        items.push_back(item);
    }
    return items;
}

void check(const QList<QWidget *> &items, int selected) {
    // Checks only the item at selected and unchecks the others; an index outside the list leaves
    // none checked.
    for (int i = 0; i < items.size(); ++i) static_cast<QAbstractButton *>(items[i])->setChecked(i == selected);
}

}  // namespace

SideRail::SideRail(QList<Destination> destinations, QWidget *parent)
    : QWidget(parent), _destinations(std::move(destinations)) {
    setMinimumWidth(96);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    // The top margin of 16 + 48 + 20 leaves room for the 48-high mark that paintEvent draws 16
    // from the top, plus a gap of 20.
    layout->setContentsMargins(0, 16 + 48 + 20, 0, 16);
    layout->setSpacing(6);
    _items = makeItems(this, layout, _destinations, true, [this](int i) {
        setSelected(i);
        Q_EMIT chosen(i);
    });
    // The trailing stretch keeps the items packed at the top.
    layout->addStretch(1);
    check(_items, _selected);
    setAccessibleName(QStringLiteral("بيلورين"));
}

void SideRail::setSelected(int index) {
    _selected = index;
    check(_items, index);
}

void SideRail::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette::brandTeal);
    // Must match the space reserved by the layout's top margin in the constructor.
    const QRectF mark((width() - 48) / 2.0, 16, 48, 48);
    painter.setPen(QPen(withAlpha(Qt::white, 0.18), 1));
    painter.setBrush(withAlpha(Qt::white, 0.10));
    painter.drawRoundedRect(mark.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.setPen(Qt::white);
    painter.setFont(brandFont(26, QFont::Bold));
    painter.drawText(mark, Qt::AlignCenter, QStringLiteral("ب"));
}

BottomBar::BottomBar(QList<Destination> destinations, QWidget *parent)
    : QWidget(parent), _destinations(std::move(destinations)) {
    // Same height as a TabItem's size hint.
    setFixedHeight(72);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    _items = makeItems(this, layout, _destinations, false, [this](int i) {
        setSelected(i);
        Q_EMIT chosen(i);
    });
    check(_items, _selected);
}

void BottomBar::setSelected(int index) {
    _selected = index;
    check(_items, index);
}

void BottomBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColors::current().surface);
    // A one-pixel divider along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), ThemeColors::current().divider);
}

// ---- SideMenuShell

SideMenuShell::SideMenuShell(int selected, std::function<void(int)> onSelect, QList<QWidget *> pages,
                             QList<Destination> destinations, QWidget *parent)
    : QWidget(parent), _rail(new SideRail(std::move(destinations), this)),
      _pages(new QStackedWidget), _onSelect(std::move(onSelect)) {
    // _pages has no parent until the CentredColumn built below takes it over.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_rail);
    for (QWidget *page : pages) _pages->addWidget(page);
    layout->addWidget(new CentredColumn(_pages, Desktop::kRailPageWidth, this), 1);
    // A click on the rail switches page and reports to _onSelect; setSelected, called from
    // outside, switches both but does not call _onSelect.
    connect(_rail, &SideRail::chosen, this, [this](int i) {
        _pages->setCurrentIndex(i);
        if (_onSelect) _onSelect(i);
    });
    setSelected(selected);
}

void SideMenuShell::setSelected(int index) {
    _rail->setSelected(index);
    _pages->setCurrentIndex(index);
}

// ---- TabsFrame

TabsFrame::TabsFrame(QList<QWidget *> pages, QList<Destination> destinations, QWidget *parent)
    : QWidget(parent), _pages(pages), _stack(new QStackedWidget),
      _rail(new SideRail(destinations, this)), _bar(new BottomBar(destinations, this)) {
    // Rail and bar are built from the same destinations and both exist at all times; _arrange only
    // chooses which is visible. There is no layout: every child's geometry is set in _arrange.
    for (QWidget *page : pages) _stack->addWidget(page);
    _column = new CentredColumn(_stack, Desktop::kRailPageWidth, this);
    connect(_rail, &SideRail::chosen, this, &TabsFrame::select);
    connect(_bar, &BottomBar::chosen, this, &TabsFrame::select);
    _arrange();
}

// The index is kept in _selected so _arrange can apply it again; rail and bar are both updated,
// including the hidden one, so switching between them keeps the selection.
void TabsFrame::select(int index) {
    _selected = index;
    _stack->setCurrentIndex(index);
    _rail->setSelected(index);
    _bar->setSelected(index);
}

void TabsFrame::resizeEvent(QResizeEvent *) { _arrange(); }

void TabsFrame::_arrange() {
    _showsRail = Desktop::sideMenuAt(width());
    _rail->setVisible(_showsRail);
    _bar->setVisible(!_showsRail);
    // In right-to-left the rail moves to the right edge: at width 1000 with a 96-wide rail, the
    // rail starts at x 904 and the column spans 0 to 904.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (_showsRail) {
        // Never narrower than 96, the rail's minimum width, even if its size hint is smaller.
        const int railWidth = std::max(96, _rail->sizeHint().width());
        _rail->setGeometry(rtl ? width() - railWidth : 0, 0, railWidth, height());
        _column->setGeometry(rtl ? 0 : railWidth, 0, width() - railWidth, height());
    } else {
        // The bar sits along the bottom at its fixed height and the column takes the rest.
        _column->setGeometry(0, 0, width(), height() - _bar->height());
        _bar->setGeometry(0, height() - _bar->height(), width(), _bar->height());
    }
    // Re-applies the current selection after each arrangement.
    select(_selected);
}

// ---- PageStack

namespace {

// Paints a still of a page scaled and faded around its centre while it zooms.
class ZoomStill final : public QWidget {
public:
    ZoomStill(const QPixmap &still, QWidget *parent) : QWidget(parent), _still(still) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // t runs from 0 to 1 and is set by the animation in _zoom.
    void setProgress(double t) {
        _t = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(_t);
        // Opacity equals t and the scale runs from 0.92 at t 0 to 1 at t 1, about the centre: at t
        // 0.5 the still is drawn at 0.96 size and half opacity.
        const double scale = 0.92 + 0.08 * _t;
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.drawPixmap(rect(), _still);
    }

private:
    QPixmap _still;
    double _t = 0;
};

constexpr int kZoomMs = 220;

}  // namespace

PageStack::PageStack(QWidget *first, QWidget *parent) : QWidget(parent), _first(first) {
    first->setParent(this);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires only while focus is inside the stack, and then asks the top page to
    // close.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { requestClose(); });
    setFocusProxy(first);
}

// The first page counts, so a stack with nothing pushed has depth 1.
int PageStack::depth() const { return 1 + int(_pages.size()); }

QWidget *PageStack::top() const { return _pages.isEmpty() ? _first : _pages.last(); }

void PageStack::resizeEvent(QResizeEvent *) {
    _first->setGeometry(rect());
    // The first page and every frame fill the whole stack; each frame's CentredColumn then centres
    // its page.
    for (QWidget *frame : _frames) frame->setGeometry(rect());
}

void PageStack::push(QWidget *page) {
    // The page is wrapped in a CentredColumn at kPushedWidth, raised over everything pushed before
    // and given focus; the focus proxy follows, so focusing the stack reaches the top page.
    auto *frame = new CentredColumn(page, Desktop::kPushedWidth, this);
    frame->setGeometry(rect());
    _frames.push_back(frame);
    _pages.push_back(page);
    frame->show();
    frame->raise();
    page->setFocus(Qt::OtherFocusReason);
    setFocusProxy(page);
    _zoom(frame, true, {});
}

bool PageStack::requestClose() {
    if (_pages.isEmpty()) return false;  // the place itself cannot be closed
    QPointer<QWidget> page = _pages.last();
    // A page with a LeaveGuard decides for itself, and the result of attemptLeave is returned.
    // When the guard lets the page go, it is popped only if it still exists and is still on top,
    // so a late answer after the page was already closed removes nothing.
    if (auto *guard = LeaveGuard::of(page)) return guard->attemptLeave([this, page] {
            if (page && !_pages.isEmpty() && _pages.last() == page) pop();
        });
    pop();
    return true;
}

void PageStack::pop() {
    if (_pages.isEmpty()) return;
    // Both lists shrink at once, so top() and depth() already describe the lower page while the
    // removed frame is still animating; the frame is deleted only after the zoom finishes.
    QWidget *frame = _frames.takeLast();
    _pages.removeLast();
    QWidget *below = top();
    setFocusProxy(below);
    _zoom(frame, false, [frame] { frame->deleteLater(); });
    below->setFocus(Qt::OtherFocusReason);
}

void PageStack::_zoom(QWidget *frame, bool entering, std::function<void()> done) {
    // Without motion, or when the stack is not shown, a leaving frame is hidden straight away and
    // done runs before _zoom returns.
    if (reducedMotion() || !isVisible()) {
        if (!entering) frame->hide();
        if (done) done();
        return;
    }
    // The frame is grabbed before it is hidden, so a leaving page's still shows it as it was.
    auto *still = new ZoomStill(frame->grab(), this);
    still->setGeometry(frame->geometry());
    still->show();
    still->raise();
    if (!entering) frame->hide();
    auto *animation = new QVariantAnimation(still);
    animation->setDuration(kZoomMs);
    animation->setStartValue(entering ? 0.0 : 1.0);
    animation->setEndValue(entering ? 1.0 : 0.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // target is a QPointer because the frame may be deleted before the animation finishes.
    QPointer<QWidget> target(frame);
    if (entering) {
        // An entering frame is lowered under the first page and the other frames, so only the
        // fading still is seen over the page beneath until the animation ends.
        frame->lower();
        still->raise();
    }
    connect(animation, &QVariantAnimation::valueChanged, still,
            [still](const QVariant &value) { still->setProgress(value.toDouble()); });
    // At the end an entering frame is raised back to the top if it still exists, the still is
    // deleted and done runs; the animation itself is deleted when it stops.
    connect(animation, &QVariantAnimation::finished, still, [still, target, entering, done] {
        if (entering && target) target->raise();
        still->deleteLater();
        if (done) done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace pelorin
