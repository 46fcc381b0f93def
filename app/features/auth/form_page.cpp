/*
 * Supplies the shared connection-failure text and builds the layout the sign-in forms share: a
 * fixed-height top bar for actions, the brand mark, a centred heading and muted line, then an
 * empty form column. Subclasses fill these through the protected accessors and set every text
 * themselves.
 */
#include "features/auth/form_page.h"

#include "l10n/app_localizations.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelorin {

QString couldNotConnectText() {
    return tx(QStringLiteral("Could not connect. Check the internet and try again."),
              QStringLiteral("تعذّر الاتصال. تحقّق من الإنترنت وحاول مجدداً."));
}

FormPage::FormPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scaffold"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 24);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(toolbarFor());
    _topBar = new QHBoxLayout(bar);
    _topBar->setContentsMargins(0, 0, 0, 0);
    // The stretch goes in before any action, so the widgets that subclasses add later land at the
    // bar's far end.
    _topBar->addStretch();
    layout->addWidget(bar);
    layout->addSpacing(24);
    layout->addWidget(new BrandMark(64, this), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    _heading = headline(QString(), this);
    _heading->setAlignment(Qt::AlignHCenter);
    _heading->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(_heading);
    layout->addSpacing(8);
    _line = mutedLabel(QString(), this);
    _line->setAlignment(Qt::AlignHCenter);
    layout->addWidget(_line);
    layout->addSpacing(24);
    _form = new QVBoxLayout;
    _form->setSpacing(14);
    layout->addLayout(_form);
    // The trailing stretch keeps the form at the top when the window is taller than its content.
    layout->addStretch(1);
}

}  // namespace pelorin
