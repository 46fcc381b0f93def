/*
 * Counts upward wheel turns on a scroll area's viewport while its vertical bar stands at 0, and
 * calls the pull callback once the running sum reaches the threshold, then starts the count over.
 */
#include "widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace pelorin {

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, std::function<void()> onPull, int threshold)
    : QObject(area), _area(area), _onPull(std::move(onPull)), _threshold(threshold) {
    area->viewport()->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _area->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Any downward turn, or any turn while the list is scrolled away from the top, zeroes the
        // sum, so only one unbroken upward pull counts; with the default 360 and 120 per wheel
        // notch, three notches fire it.
        if (_area->verticalScrollBar()->value() == 0 && wheel->angleDelta().y() > 0) {
            _pull += wheel->angleDelta().y();
            if (_pull >= _threshold) {
                _pull = 0;
                _onPull();
            }
        } else {
            _pull = 0;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pelorin
