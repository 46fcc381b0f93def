#pragma once
// Asking before leaving unsaved changes, confirming a removal, passing messages (snack bars),
// modal bottom sheets and the date picker, all in the active language.

#include <QDate>
#include <QDialog>
#include <QFrame>
#include <QObject>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pelorin {

// "The changes are not saved. Leave without them?" — true only for "Leave without saving".
[[nodiscard]] bool confirmLeave(QWidget *parent);

// Asks `question` with "No" against "Yes"; true only for "Yes".
[[nodiscard]] bool askYesNo(QWidget *parent, const QString &question);

// Asks `question` with "Cancel" against a red "Remove"; true only for "Remove".
[[nodiscard]] bool confirmRemove(QWidget *parent, const QString &question);

// Guards leaving a screen: the frame that would close the screen asks it first.
class LeaveGuard final : public QObject {
    Q_OBJECT
public:
    using Check = std::function<bool()>;
    using Action = std::function<void()>;

    // `unsaved` answers whether there are unsaved changes; `leaveAction`, when given, runs
    // instead of closing the screen.
    LeaveGuard(QWidget *screen, Check unsaved, Action leaveAction = {});

    // Free to leave: no unsaved changes and no leave action.
    [[nodiscard]] bool freeToLeave() const;
    // An attempt to leave; `close` closes the screen. Answers whether the screen was left (or the
    // leave action ran).
    bool attemptLeave(const Action &close);

    // The guard of a screen, if it has one.
    [[nodiscard]] static LeaveGuard *of(QWidget *screen);

private:
    QWidget *_screen;
    Check _unsaved;
    Action _leaveAction;
};

// A passing message floating near the bottom of `host`'s window; it goes by itself.
class SnackBar final : public QFrame {
public:
    static SnackBar *show(QWidget *host, const QString &text, const QString &action = {},
                          std::function<void()> onAction = {}, int milliseconds = 4000);
    [[nodiscard]] QString text() const;

private:
    SnackBar(QWidget *window, const QString &text, const QString &action,
             std::function<void()> onAction);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void _place();
    QLabel *_text;
};

// A modal sheet rising from the bottom of the window; Escape or a click outside closes it.
class BottomSheet final : public QDialog {
public:
    explicit BottomSheet(QWidget *parent);
    [[nodiscard]] QVBoxLayout *content() const { return _content; }

protected:
    void showEvent(QShowEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QFrame *_sheet;
    QVBoxLayout *_content;
};

// A month calendar in the active language; nothing when cancelled.
[[nodiscard]] std::optional<QDate> pickDate(QWidget *parent, const QDate &initial,
                                            const QDate &first = {}, const QDate &last = {});

}  // namespace pelorin
