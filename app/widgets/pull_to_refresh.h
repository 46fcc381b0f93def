#pragma once
// Pulling a list down asks for a refresh. On the desktop that is the wheel turned up while the
// list already stands at its top, far enough that a flick of the wheel does not count.

#include <QObject>

#include <functional>

class QAbstractScrollArea;

namespace pelorin {

class PullToRefresh final : public QObject {
public:
    static constexpr int kDefaultThreshold = 360;

    // Watches `area` for as long as it lives; `onPull` runs each time the pull is long enough.
    PullToRefresh(QAbstractScrollArea *area, std::function<void()> onPull,
                  int threshold = kDefaultThreshold);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *_area;
    std::function<void()> _onPull;
    int _threshold;
    int _pull = 0;
};

}  // namespace pelorin
