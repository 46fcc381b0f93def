/*
 * Draws a set number of placeholder rows, each a rounded card holding a square and two bars, all
 * dimmed by one shared opacity. A looping animation drives that opacity only while the widget is
 * shown. The row count and the standalone flag fix the height, and the accessible name follows the
 * language.
 */
#include "widgets/skeleton.h"

#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"

#include <QPainter>
#include <QVariantAnimation>

namespace pelorin {

namespace {
constexpr int kRowHeight = 76;
constexpr int kPulseMs = 900;
}  // namespace

Skeleton::Skeleton(int rows, bool standalone, QWidget *parent)
    : QWidget(parent), _rows(rows), _standalone(standalone), _pulse(new QVariantAnimation(this)) {
    // Keyframes 1.0, 0.55 at the midpoint and 1.0 again over 1800 ms give 900 ms of dimming and
    // 900 ms of brightening; a loop count of -1 repeats forever.
    _pulse->setStartValue(1.0);
    _pulse->setKeyValueAt(0.5, 0.55);
    _pulse->setEndValue(1.0);
    _pulse->setDuration(2 * kPulseMs);
    _pulse->setLoopCount(-1);
    _pulse->setEasingCurve(QEasingCurve::InOutSine);
    connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _opacity = value.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    onLanguage(this, [this] {
        setAccessibleName(tx(QStringLiteral("Loading"), QStringLiteral("جارٍ التحميل")));
    });
}

// The top margin matches the starting y in paintEvent; five standalone rows give 5 * 76 + 16 =
// 396.
QSize Skeleton::sizeHint() const { return {320, _rows * kRowHeight + (_standalone ? 16 : 8)}; }

bool Skeleton::pulsing() const { return _pulse->state() == QAbstractAnimation::Running; }

void Skeleton::showEvent(QShowEvent *) {
    // Setting 1.0 here also clears any mid-pulse value left when an earlier hide stopped the
    // animation.
    if (reducedMotion()) {
        _opacity = 1.0;
        return;
    }
    _pulse->start();
}

void Skeleton::hideEvent(QHideEvent *) { _pulse->stop(); }

void Skeleton::paintEvent(QPaintEvent *) {
    const auto &shades = PelorinShades::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity);
    painter.setPen(Qt::NoPen);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = _standalone ? 16 : 8;
    for (int row = 0; row < _rows; ++row) {
        // Each card is 66 high, which leaves a 10-pixel gap before the next row.
        const QRect box(0, y, width(), kRowHeight - 10);
        painter.setBrush(ThemeColors::current().surface);
        painter.drawRoundedRect(box, 20, 20);
        painter.setBrush(shades.sandFill);
        // Room for the bars after 16 padding, the 44 square, a 14 gap and 16 padding; at width 320
        // that is 230, so wide rows get bars of 161 and 92, narrow rows 115 and 69.
        const int inner = box.width() - 16 - 44 - 14 - 16;
        const bool wide = row % 2 == 0;  // the first, third and fifth rows
        const int first = int(inner * (wide ? 0.70 : 0.50));
        const int second = int(inner * (wide ? 0.40 : 0.30));
        // In right-to-left layouts the square sits at the right and the bars extend leftwards from
        // 14 pixels before it.
        const QRect square(rtl ? box.right() - 16 - 44 : box.left() + 16, box.top() + 11, 44, 44);
        painter.drawRoundedRect(square, 12, 12);
        auto bar = [&](int width, int top) {
            const int left = rtl ? square.left() - 14 - width : square.right() + 14;
            painter.drawRoundedRect(QRect(left, top, width, 12), 6, 6);
        };
        bar(first, box.top() + 18);
        bar(second, box.top() + 38);
        y += kRowHeight;
    }
}

}  // namespace pelorin
