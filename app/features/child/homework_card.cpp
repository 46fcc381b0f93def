/*
 * Builds one homework card from its record. The top row holds the subject (with the section when
 * asked) and a due pill, followed by the title, the details when there are any, and a remove
 * button only when a callback is given.
 */
#include "features/child/homework_card.h"

#include "features/child/child_rules.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelorin {

HomeworkCard::HomeworkCard(const QJsonObject &homework, bool showSection,
                           std::function<void()> onRemove, QWidget *parent)
    : QFrame(parent) {
    setKind(this, "card");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    // The pill's text and colour come from the days left; when dueLook gives no colour the pill
    // uses the muted ink.
    const DueLook look = dueLook(daysLeft(homework));
    auto *first = new QHBoxLayout;
    QString where = homework.value(QStringLiteral("subject")).toString();
    // With `showSection` the section is appended after " · ", even when the record has none.
    if (showSection)
        where += QStringLiteral(" · ") + homework.value(QStringLiteral("section")).toString();
    auto *subject = mutedLabel(where, this);
    QFont font = subject->font();
    font.setWeight(QFont::DemiBold);
    subject->setFont(font);
    first->addWidget(subject, 1);
    _due = new Pill(look.text, look.colour.value_or(mutedText()), this);
    first->addWidget(_due, 0, Qt::AlignTop);
    layout->addLayout(first);

    auto *title = new QLabel(homework.value(QStringLiteral("title")).toString(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    title->setFont(fontFor(TextStyle::titleSmall));
    layout->addWidget(title);
    const QString details = homework.value(QStringLiteral("details")).toString();
    if (!details.isEmpty()) {
        auto *text = new QLabel(details, this);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    // Without `onRemove` no button is made and removeButton() returns null.
    if (onRemove) {
        _remove = textButton(tx(QStringLiteral("Remove"), QStringLiteral("حذف")), this);
        _remove->setIcon(symbol(QStringLiteral("delete"), PelorinShades::current().stopText));
        _remove->setStyleSheet(QStringLiteral("color: %1;").arg(PelorinShades::current().stopText.name()));
        connect(_remove, &QPushButton::clicked, this, [onRemove] { onRemove(); });
        layout->addWidget(_remove, 0, Qt::AlignTrailing);
    }
}

}  // namespace pelorin
