#pragma once
// What the teacher's pages share: the top bar with the back arrow and the title, and closing a
// page the way the frame it was pushed into closes pages.

#include <QColor>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace pelorin {

struct PageBar {
    QPushButton *back;
    QLabel *title;
};

// Adds the bar to the top of `layout`; the back arrow asks the page's leave guard first.
PageBar addPageBar(QWidget *page, QVBoxLayout *layout);
// Closes `page` at once (no leave guard): popped from its page stack, or closed when it stands
// alone.
void closePage(QWidget *page);
// An attempt to leave `page` through its leave guard, as the back arrow and Escape do.
void leavePage(QWidget *page);

// Text at a designed size (scaled by the text size in force), a weight and, optionally, a colour.
void styleText(QWidget *widget, int pixels, int weight, const QColor &colour = {});
// Runs `render` again after each switch of the theme, for as long as `owner` lives.
void onTheme(QWidget *owner, std::function<void()> render);

}  // namespace pelorin
