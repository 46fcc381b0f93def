/*
 * Builds the small modal interactions in the active language: yes/no and removal questions, a
 * guard that asks before a screen is left, snack bars, bottom sheets and a date picker. The three
 * question functions all go through one helper that runs a blocking two-button dialog. A
 * LeaveGuard is a named child of its screen, which lets any frame look it up with of() and call
 * attemptLeave before closing the screen. A SnackBar replaces any earlier bar in the same window,
 * follows the window's resizes through an event filter and deletes itself on a timer.
 */
#include "widgets/dialogs.h"

#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// A question with two answers; true only for `yes`.
bool ask(QWidget *parent, const QString &question, const QString &yes, const QString &no,
         const QColor &yesColour) {
    QDialog dialog(parent);
    dialog.setWindowTitle(tx(QStringLiteral("Pelorin"), QStringLiteral("بيلورين")));
    dialog.setLayoutDirection(activeDirection());
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(20);
    auto *text = new QLabel(question, &dialog);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = textButton(no, &dialog);
    auto *confirm = textButton(yes, &dialog);
    // An invalid colour leaves the confirming button with its normal style; only confirmRemove
    // passes a colour.
    if (yesColour.isValid())
        confirm->setStyleSheet(QStringLiteral("color: %1;").arg(yesColour.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Focus starts on the refusing answer, so activating the focused button by keyboard refuses.
    cancel->setFocus();
    // exec blocks until either button closes the dialog; closing it in any other way counts as a
    // refusal.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool askYesNo(QWidget *parent, const QString &question) {
    return ask(parent, question, tx(QStringLiteral("Yes"), QStringLiteral("نعم")),
               tx(QStringLiteral("No"), QStringLiteral("لا")), QColor());
}

bool confirmLeave(QWidget *parent) {
    return ask(parent,
               tx(QStringLiteral("The changes are not saved. Leave without them?"),
                  QStringLiteral("لم تُحفظ التغييرات. الخروج بدونها؟")),
               tx(QStringLiteral("Leave without saving"), QStringLiteral("خروج بدون حفظ")),
               tx(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), QColor());
}

bool confirmRemove(QWidget *parent, const QString &question) {
    return ask(parent, question, tx(QStringLiteral("Remove"), QStringLiteral("حذف")),
               tx(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), readable(palette::red));
}

// ---- LeaveGuard

LeaveGuard::LeaveGuard(QWidget *screen, Check unsaved, Action leaveAction)
    : QObject(screen), _screen(screen), _unsaved(std::move(unsaved)),
      _leaveAction(std::move(leaveAction)) {
    // The object name is what of() searches for, so it must match the name used there.
    setObjectName(QStringLiteral("leaveGuard"));
}

// Example: no unsaved changes but a leave action set gives false, because the leave action must
// run in place of the close.
bool LeaveGuard::freeToLeave() const { return !(_unsaved && _unsaved()) && !_leaveAction; }

bool LeaveGuard::attemptLeave(const Action &close) {
    if (freeToLeave()) {
        close();
        return true;
    }
    // The question is asked only when there are unsaved changes; refusing returns false and leaves
    // both the screen and the leave action untouched.
    if (_unsaved && _unsaved() && !confirmLeave(_screen)) return false;
    if (_leaveAction)
        _leaveAction();
    else
        close();
    return true;
}

// Only direct children are searched, so a guard must be created with the screen itself as its
// parent.
LeaveGuard *LeaveGuard::of(QWidget *screen) {
    return screen ? screen->findChild<LeaveGuard *>(QStringLiteral("leaveGuard"),
                                                    Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// ---- SnackBar

SnackBar::SnackBar(QWidget *window, const QString &text, const QString &action,
                   std::function<void()> onAction)
    : QFrame(window), _text(new QLabel(text, this)) {
    setKind(this, "snackBar");
    setAccessibleName(text);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 8, 10, 8);
    _text->setWordWrap(true);
    layout->addWidget(_text, 1);
    if (!action.isEmpty()) {
        auto *button = new QPushButton(action, this);
        button->setCursor(Qt::PointingHandCursor);
        // The bar deletes itself after the action has run, so one click cannot trigger the action
        // twice.
        connect(button, &QPushButton::clicked, this, [this, onAction] {
            if (onAction) onAction();
            deleteLater();
        });
        layout->addWidget(button);
    }
    // Watching the window lets the bar move back into place whenever the window is resized.
    window->installEventFilter(this);
}

SnackBar *SnackBar::show(QWidget *host, const QString &text, const QString &action,
                         std::function<void()> onAction, int milliseconds) {
    QWidget *window = host->window();
    // Older bars of the same window are removed first, so at most one bar stays visible.
    for (auto *old : window->findChildren<SnackBar *>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *bar = new SnackBar(window, text, action, std::move(onAction));
    bar->_place();
    // The static show hides QWidget::show inside this class, so the base call has to be qualified.
    bar->QFrame::show();
    bar->raise();
    // The timer is tied to the bar, so a bar that was already deleted by its action button is not
    // deleted a second time.
    QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
    return bar;
}

QString SnackBar::text() const { return _text->text(); }

bool SnackBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize) _place();
    // Returning false lets the window handle its resize as usual.
    return false;
}

void SnackBar::_place() {
    auto *window = parentWidget();
    // Example: a 400-wide window gives 368, placed at x = 16; a 1000-wide window caps the width at
    // 560, placed at x = 220.
    const int width = std::min(560, window->width() - 32);
    setFixedWidth(width);
    // adjustSize runs after the width is fixed, so the height fits the wrapped text before the bar
    // is placed 24 above the bottom.
    adjustSize();
    move((window->width() - width) / 2, window->height() - height() - 24);
}

// ---- BottomSheet

BottomSheet::BottomSheet(QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::FramelessWindowHint),
      _sheet(new QFrame(this)), _content(new QVBoxLayout) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setLayoutDirection(activeDirection());
    setKind(_sheet, "sheet");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stretch above pushes the sheet to the bottom, and the stretches beside it keep the sheet
    // centred horizontally.
    outer->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(_sheet, 0);
    row->addStretch();
    outer->addLayout(row);
    _sheet->setMinimumWidth(360);
    _sheet->setMaximumWidth(640);
    auto *inner = new QVBoxLayout(_sheet);
    inner->setContentsMargins(24, 12, 24, 24);
    auto *handle = new QFrame(_sheet);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(PelorinShades::current().mutedInk.name()));
    inner->addWidget(handle, 0, Qt::AlignHCenter);
    inner->addLayout(_content);
}

void BottomSheet::showEvent(QShowEvent *event) {
    // The frameless dialog is stretched over the whole window, which makes it the dimmed backdrop
    // that paintEvent fills.
    if (parentWidget()) setGeometry(parentWidget()->window()->geometry());
    _sheet->setMinimumWidth(std::min(640, width()));
    QDialog::showEvent(event);
}

void BottomSheet::mousePressEvent(QMouseEvent *event) {
    // Positions are in the dialog's coordinates, which is also where the sheet's geometry is
    // given, so any press outside the sheet closes it.
    if (!_sheet->geometry().contains(event->pos())) reject();
}

void BottomSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

// ---- Date picker

std::optional<QDate> pickDate(QWidget *parent, const QDate &initial, const QDate &first,
                              const QDate &last) {
    QDialog dialog(parent);
    dialog.setWindowTitle(tx(QStringLiteral("Select date"), QStringLiteral("اختر التاريخ")));
    dialog.setLayoutDirection(activeDirection());
    auto *layout = new QVBoxLayout(&dialog);
    auto *calendar = new QCalendarWidget(&dialog);
    // The locale and the first day of the week follow the active language: Sunday for English and
    // Saturday for Arabic.
    calendar->setLocale(QLocale(isEnglish() ? QStringLiteral("en_US") : QStringLiteral("ar")));
    calendar->setFirstDayOfWeek(isEnglish() ? Qt::Sunday : Qt::Saturday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // Invalid bounds, the defaults, leave the calendar's own range in place.
    if (first.isValid()) calendar->setMinimumDate(first);
    if (last.isValid()) calendar->setMaximumDate(last);
    calendar->setSelectedDate(initial);
    layout->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = textButton(tx(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), &dialog);
    auto *ok = textButton(tx(QStringLiteral("OK"), QStringLiteral("موافق")), &dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Activating a day, by double-click or Enter, accepts at once without the OK button.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return calendar->selectedDate();
}

}  // namespace pelorin
