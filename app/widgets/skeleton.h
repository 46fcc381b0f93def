#pragma once
// Placeholder rows while a list loads: they pulse between 55 % and 100 % opacity, or stand still
// when the platform asks for reduced motion.

#include <QWidget>

class QVariantAnimation;

namespace pelorin {

class Skeleton final : public QWidget {
    Q_OBJECT
public:
    explicit Skeleton(int rows = 5, bool standalone = true, QWidget *parent = nullptr);
    [[nodiscard]] double opacity() const { return _opacity; }
    [[nodiscard]] bool pulsing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int _rows;
    bool _standalone;
    double _opacity = 1.0;
    QVariantAnimation *_pulse;
};

}  // namespace pelorin
