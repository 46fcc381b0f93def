#pragma once
// The small pieces every screen uses: headings, badges, tiles, the brand mark, busy indicators,
// buttons in the theme's kinds, cards, pills, big numbers and choice chips.

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVariantAnimation;

namespace pelorin {

// Runs `render` now and again each time the program's language changes, for as long as `owner`
// lives. Screens put every text they show inside such a function.
void onLanguage(QWidget *owner, std::function<void()> render);

// The muted ink of the theme in use.
[[nodiscard]] QColor mutedText();
// A top bar's height: 56 plus what the text scale adds to 48, never less than 56.
[[nodiscard]] int toolbarFor();

class SectionTitle final : public QLabel {
    Q_OBJECT
public:
    explicit SectionTitle(const QString &text = {}, QWidget *parent = nullptr);
};

class SectionLabel final : public QLabel {
    Q_OBJECT
public:
    explicit SectionLabel(const QString &text = {}, QWidget *parent = nullptr);
};

// A label in the muted ink, wrapping.
[[nodiscard]] QLabel *mutedLabel(const QString &text = {}, QWidget *parent = nullptr);
[[nodiscard]] QLabel *headline(const QString &text = {}, QWidget *parent = nullptr);

class CountBadge final : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(int count = 0, QWidget *parent = nullptr);
    void setCount(int count);
    [[nodiscard]] QString text() const;
    [[nodiscard]] static QString textFor(int count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _count;
};

class Avatar final : public QWidget {
    Q_OBJECT
public:
    explicit Avatar(const QString &name = {}, int size = 44, QWidget *parent = nullptr);
    void setName(const QString &name);
    [[nodiscard]] QString initial() const;
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _name;
    int _size;
};

class IconTile final : public QWidget {
    Q_OBJECT
public:
    explicit IconTile(const QString &icon, QWidget *parent = nullptr);
    IconTile(const QString &icon, const QColor &colour, const QColor &fill, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _icon;
    QColor _colour;
    QColor _fill;
};

class BrandMark final : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size = 64, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _size;
};

// A circular progress indicator that turns while shown; still and full when motion is reduced.
class BusyDot : public QWidget {
    Q_OBJECT
public:
    explicit BusyDot(QWidget *parent = nullptr, int size = 22, double lineWidth = 2.5);
    void setColour(const QColor &colour) { _colour = colour; update(); }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int _size;
    double _line;
    QColor _colour;
    QVariantAnimation *_turn;
};

class ButtonSpinner final : public BusyDot {
    Q_OBJECT
public:
    explicit ButtonSpinner(QWidget *parent = nullptr) : BusyDot(parent, 20, 2.0) {}
};

// Buttons of the theme's kinds; the accessible name is the label (or the tooltip for icons).
[[nodiscard]] QPushButton *filledButton(const QString &text = {}, QWidget *parent = nullptr);
[[nodiscard]] QPushButton *textButton(const QString &text = {}, QWidget *parent = nullptr);
[[nodiscard]] QPushButton *outlinedButton(const QString &text = {}, QWidget *parent = nullptr);
[[nodiscard]] QPushButton *iconButton(const QString &icon, const QString &tooltip,
                                      QWidget *parent = nullptr);
// While `busy`, a button shows the spinner instead of its label and is disabled.
void setButtonBusy(QPushButton *button, bool busy);

// A card (surface colour, radius 20) with an inner vertical layout of the given padding.
[[nodiscard]] QFrame *card(QWidget *parent = nullptr, int padding = 16);
[[nodiscard]] QFrame *divider(QWidget *parent = nullptr);

// A filled text field with a floating label and an error line under it.
class TextField final : public QWidget {
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setError(const QString &error);  // empty clears it
    [[nodiscard]] QString error() const;
    [[nodiscard]] QLineEdit *edit() const { return _edit; }

private:
    QLabel *_label;
    QLineEdit *_edit;
    QLabel *_error;
};

// A rounded tag with text in a status colour on a pale wash of it.
class Pill final : public QLabel {
    Q_OBJECT
public:
    explicit Pill(const QString &text, const QColor &colour, QWidget *parent = nullptr);
    void setColour(const QColor &colour);
    [[nodiscard]] QColor colour() const { return _colour; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor _colour;
};

// A label whose text colour is asked for at paint time, so a theme switch only repaints.
class InkLabel final : public QLabel {
    Q_OBJECT
public:
    explicit InkLabel(const QString &text, std::function<QColor()> ink, QWidget *parent = nullptr);
    void setInk(std::function<QColor()> ink);
    [[nodiscard]] QColor ink() const { return _ink ? _ink() : QColor(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<QColor()> _ink;
};

// A large figure with a centred caption under it; the figure in the readable form of `colour`
// when one is given.
class BigNumber final : public QWidget {
    Q_OBJECT
public:
    BigNumber(const QString &value, const QString &caption, QWidget *parent = nullptr);
    BigNumber(const QString &value, const QString &caption, const QColor &colour,
              QWidget *parent = nullptr);
    void setValue(const QString &value);
    void setCaption(const QString &caption);
    [[nodiscard]] QString value() const;
    [[nodiscard]] QString caption() const;
    [[nodiscard]] QColor colour() const { return _colour; }

private:
    QColor _colour;
    InkLabel *_value;
    QLabel *_caption;
};

// One choice among a few labelled chips; the chosen one is selected and a change gives a tick.
class ChoiceChips final : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceChips(QWidget *parent = nullptr);
    void setChoices(const QStringList &labels);
    void setSelected(int index);
    [[nodiscard]] int selected() const;
    [[nodiscard]] QPushButton *chip(int index) const;

Q_SIGNALS:
    void chosen(int index);

private:
    QButtonGroup _group;
    QList<QPushButton *> _chips;
};

}  // namespace pelorin
