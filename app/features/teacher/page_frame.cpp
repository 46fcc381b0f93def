/*
 * Builds the pieces every teacher page shares: a top bar whose back arrow goes through leavePage,
 * text styled at a scaled size, and a watcher that renders a widget again after palette changes.
 * closePage and leavePage first check whether the page is the top of the app's page stack; if so,
 * closePage pops it at once while leavePage asks the stack to close it. Otherwise leavePage tries
 * the page's LeaveGuard, and both fall back to closing the widget itself.
 */
#include "features/teacher/page_frame.h"

#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/dialogs.h"
#include "widgets/pieces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// The theme installs a new application palette when it switches; every widget hears of it.
class ThemeWatch final : public QObject {
public:
    // Being a child of `owner`, the watch is deleted with it, so the filter and the callback never
    // outlive the widget they render.
    ThemeWatch(QWidget *owner, std::function<void()> render)
        : QObject(owner), _render(std::move(render)) {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // `_pending` folds a burst of palette changes into one queued render: three PaletteChange
        // events before control returns to the event loop give a single call.
        if (event->type() == QEvent::PaletteChange && !_pending) {
            _pending = true;
            // Later, so that restyling inside the render cannot feed back into this event.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _pending = false;
                    _render();
                },
                Qt::QueuedConnection);
        }
        // Returning false lets `owner` still handle the palette change itself.
        return false;
    }

private:
    std::function<void()> _render;
    bool _pending = false;
};

}  // namespace

void styleText(QWidget *widget, int pixels, int weight, const QColor &colour) {
    QString sheet =
        QStringLiteral("font-size: %1px; font-weight: %2;").arg(scaled(pixels)).arg(weight);
    // The default QColor is invalid, so no colour clause is written and the text keeps the colour
    // its palette gives.
    if (colour.isValid()) sheet += QStringLiteral(" color: %1;").arg(colour.name());
    widget->setStyleSheet(sheet);
}

void onTheme(QWidget *owner, std::function<void()> render) {
    // Nothing keeps the pointer; the watch lives as `owner`'s child.
    new ThemeWatch(owner, std::move(render));
}

PageBar addPageBar(QWidget *page, QVBoxLayout *layout) {
    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    auto *back = iconButton(QStringLiteral("arrow_back"), QString(), page);
    auto *title = new QLabel(page);
    setKind(title, "title");
    title->setTextFormat(Qt::PlainText);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    layout->addLayout(bar);
    QObject::connect(back, &QPushButton::clicked, page, [page] { leavePage(page); });
    // The tooltip, accessible name and icon are set again on each language change, and the icon's
    // ink colour is read from the shades current at that moment.
    onLanguage(back, [back] {
        const QString label = tx(QStringLiteral("Back"), QStringLiteral("رجوع"));
        back->setToolTip(label);
        back->setAccessibleName(label);
        back->setIcon(symbol(QStringLiteral("arrow_back"), PelorinShades::current().inkText));
    });
    return {back, title};
}

void closePage(QWidget *page) {
    // A page with no app, no stack, or not on top of the stack is closed as a standalone widget
    // instead.
    if (auto *app = PelorinApp::of(page); app && app->stack() && app->stack()->top() == page) {
        app->stack()->pop();
        return;
    }
    page->close();
}

void leavePage(QWidget *page) {
    if (auto *app = PelorinApp::of(page); app && app->stack() && app->stack()->top() == page) {
        app->stack()->requestClose();
        return;
    }
    if (auto *guard = LeaveGuard::of(page)) {
        guard->attemptLeave([page] { page->close(); });
        return;
    }
    page->close();
}

}  // namespace pelorin
