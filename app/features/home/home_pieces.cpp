/*
 * Holds the small rules and widgets the home tab is built from: the greeting and first-name text,
 * the news tab's name, opening a page or the school's web dashboard, and tiles laid out in a grid.
 * Clickable turns a left-button release inside the widget, or Return, Enter or Space, into one
 * clicked signal, and EntryTile and EntryRow build on it. TileGrid places its tiles by hand in
 * equal cells instead of using a layout, and answers height-for-width so parent layouts give it
 * the right height. tilesFor ties these together: it filters HomeEntry items by grant and built
 * page, makes a tile for each and links its click to openPage.
 */
#include "features/home/home_pieces.h"

#include "core/platform.h"
#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {
// Space between cells, used both across and down.
constexpr int kGap = 12;
}  // namespace

QString greeting(const QTime &time) {
    // The split falls exactly at noon: 11:59:59 gives the morning text, 12:00:00 the evening one.
    return time < QTime(12, 0) ? tx(QStringLiteral("Good morning"), QStringLiteral("صباح الخير"))
                               : tx(QStringLiteral("Good evening"), QStringLiteral("مساء الخير"));
}

QString firstWord(const QString &name) {
    // Splitting on runs of whitespace after trimming makes "  Sara   Ali " give "Sara"; value(0)
    // never reads past the list's end.
    return name.trimmed().split(QRegularExpression(QStringLiteral("\\s+"))).value(0);
}

QString newsTabLabel(const Session &session) {
    // Only the Arabic label changes; the English text is "News" in both cases.
    if (session.screen(QStringLiteral("announcements")) && !session.screen(QStringLiteral("feed")))
        return tx(QStringLiteral("News"), QStringLiteral("الإعلانات"));
    return tx(QStringLiteral("News"), QStringLiteral("الأخبار"));
}

void openPage(QWidget *from, QWidget *page) {
    // The caller hands over ownership of page: it is pushed when an app is found above from,
    // otherwise deleted so it does not leak.
    if (auto *app = PelorinApp::of(from)) {
        app->push(page);
    } else {
        delete page;
    }
}

void openWebSystem(const Session &session, Launcher *launcher) {
    // A launcher, when given, opens the address instead of the desktop services.
    const QUrl address(session.schoolUrl().value_or(QString()) + QStringLiteral("/dashboard"));
    if (launcher)
        launcher->open(address);
    else
        QDesktopServices::openUrl(address);
}

// ---- Clickable

Clickable::Clickable(QWidget *parent) : QFrame(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void Clickable::mouseReleaseEvent(QMouseEvent *event) {
    // Requiring the release to land inside the rectangle lets a press that is dragged off the
    // widget cancel the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void Clickable::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    // Keys other than the three activation keys go on to QFrame, so the normal key handling still
    // runs for them.
    QFrame::keyPressEvent(event);
}

// ---- EntryTile

EntryTile::EntryTile(const QString &icon, const QString &label, QWidget *parent)
    : Clickable(parent) {
    setKind(this, "card");
    setAccessibleName(label);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(8);
    // The stretch below the icon pushes the label to the bottom of the card, so labels of
    // different lengths end on the same line.
    layout->addWidget(new IconTile(icon, this), 0, Qt::AlignLeading | Qt::AlignTop);
    layout->addStretch(1);
    _label = new QLabel(label, this);
    _label->setFont(fontFor(TextStyle::label));
    _label->setWordWrap(true);
    layout->addWidget(_label);
}

QString EntryTile::label() const { return _label->text(); }

// ---- EntryRow

EntryRow::EntryRow(const QString &icon, const QString &label, QWidget *parent) : Clickable(parent) {
    setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(14);
    row->addWidget(new IconTile(icon, this));
    _label = new QLabel(label, this);
    _label->setFont(fontFor(TextStyle::label));
    _label->setWordWrap(true);
    row->addWidget(_label, 1);
    auto *arrow = new QLabel(this);
    // The arrow points the way the reading goes.
    arrow->setPixmap(symbolPixmap(isEnglish() ? QStringLiteral("chevron_forward")
                                              : QStringLiteral("chevron_backward"),
                                  mutedText(), 22, false, devicePixelRatioF()));
    row->addWidget(arrow);
}

QString EntryRow::label() const { return _label->text(); }

// ---- TileGrid

TileGrid::TileGrid(int columns, QWidget *parent) : QWidget(parent), _fixedColumns(columns) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width in the policy makes parent layouts ask heightForWidth instead of using a
    // fixed height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::add(QWidget *tile) {
    // There is no layout; resizeEvent gives each tile its geometry, and updateGeometry makes the
    // parent ask for a new height.
    tile->setParent(this);
    _tiles << tile;
    updateGeometry();
}

int TileGrid::columns() const {
    if (_fixedColumns > 0) return _fixedColumns;
    return Desktop::sideMenu(this) ? 3 : 2;
}

double TileGrid::cellRatio() {
    // The text scale is scaled(16)/16 held in 1…2; at scale 1.5 the ratio is 1.35/1.5 = 0.9, so
    // cells become taller than wide for larger text.
    const double factor = std::clamp(scaled(16) / 16.0, 1.0, 2.0);
    return 1.35 / factor;
}

int TileGrid::heightForWidth(int width) const {
    if (_tiles.isEmpty()) return 0;
    const int cols = columns();
    // Rounding-up division: five tiles in two columns need three rows.
    const int rows = (int(_tiles.size()) + cols - 1) / cols;
    const double cell = (width - kGap * (cols - 1)) / double(cols);
    const int height = int(std::lround(cell / cellRatio()));
    // At width 412 with two columns: cell (412-12)/2 = 200, height lround(200/1.35) = 148, three
    // rows give 3*148 + 2*12 = 468.
    return rows * height + (rows - 1) * kGap;
}

// The hint never uses a width below 400, so a grid that has not been shown yet still asks for a
// sensible height.
QSize TileGrid::sizeHint() const { return {400, heightForWidth(std::max(width(), 400))}; }

void TileGrid::resizeEvent(QResizeEvent *) {
    const int cols = columns();
    const double cell = (width() - kGap * (cols - 1)) / double(cols);
    const int height = int(std::lround(cell / cellRatio()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _tiles.size(); ++i) {
        const int column = i % cols;
        const int row = i / cols;
        // Each x is rounded from the exact fractional cell size, so rounding errors do not pile up
        // across columns.
        const int x = int(std::lround(column * (cell + kGap)));
        const int w = int(std::lround(cell));
        // Right-to-left mirrors the column: at width 412 the first cell (x 0, w 200) lands at 212.
        _tiles[i]->setGeometry(rtl ? width() - x - w : x, row * (height + kGap), w, height);
    }
    updateGeometry();
}

bool TileGrid::event(QEvent *event) {
    // The column count follows the window; a new width of the window may change it.
    if (event->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
    return QWidget::event(event);
}

TileGrid *tilesFor(const Session &session, const QList<HomeEntry> &entries, int columns) {
    auto *grid = new TileGrid(columns);
    for (const HomeEntry &entry : entries) {
        if (!session.screen(entry.key) || !entry.page) continue;
        auto *tile = new EntryTile(entry.icon, entry.label());
        // The entry key becomes the tile's object name, so a tile can be found by its key.
        tile->setObjectName(entry.key);
        const auto page = entry.page;
        // page() runs on every click, so each click builds a fresh page that openPage then owns;
        // the tile as context ends the connection when the tile is destroyed.
        QObject::connect(tile, &Clickable::clicked, tile, [tile, page] { openPage(tile, page()); });
        grid->add(tile);
    }
    return grid;
}

}  // namespace pelorin
