#pragma once
// Notes shown in place of, or over, a screen's content: the amber offline note and banner, and
// the card for an empty or failed list with its retry.

#include <QDateTime>
#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace pelorin {

class OfflineNote : public QFrame {
    Q_OBJECT
public:
    explicit OfflineNote(const QString &text = {}, QWidget *parent = nullptr);
    void setText(const QString &text);
    [[nodiscard]] QString text() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void _tint();
    QLabel *_icon;
    QLabel *_text;
    QColor _ink;
};

// "Offline. Data from" with the time of the copy, in the active language.
class OfflineBanner final : public OfflineNote {
    Q_OBJECT
public:
    explicit OfflineBanner(const QDateTime &at, QWidget *parent = nullptr);
    void setTime(const QDateTime &at);
    [[nodiscard]] static QString textFor(const QDateTime &at);

private:
    QDateTime _at;
};

class EmptyNote final : public QFrame {
    Q_OBJECT
public:
    EmptyNote(const QString &icon, const QString &text, std::function<void()> retry = {},
              QWidget *parent = nullptr);
    void setText(const QString &text);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }

private:
    QLabel *_text;
    QPushButton *_retry = nullptr;
};

// The text of a failed load.
[[nodiscard]] QString couldNotLoadText();

}  // namespace pelorin
