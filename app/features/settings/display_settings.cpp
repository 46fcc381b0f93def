/*
 * A settings card with two rows of chips, for text size and for appearance, bound both ways to
 * Display. Choosing a chip casts its index to the matching enum and writes it to Display.
 * Display::changed calls _render, which selects the chips from the current values. The language
 * callback sets the titles and chip texts and then selects again.
 */
#include "features/settings/display_settings.h"

#include "core/display.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/pieces.h"

#include <QVBoxLayout>

namespace pelorin {

DisplaySettingsCard::DisplaySettingsCard(Display &display, QWidget *parent)
    : QFrame(parent), _display(display), _text(new ChoiceChips(this)),
      _appearance(new ChoiceChips(this)) {
    setKind(this, "card");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(10);
    auto *textTitle = new SectionLabel(QString(), this);
    auto *appearanceTitle = new SectionLabel(QString(), this);
    layout->addWidget(textTitle);
    layout->addWidget(_text);
    layout->addSpacing(6);
    layout->addWidget(appearanceTitle);
    layout->addWidget(_appearance);
    // The chip order must match the enum: Normal, Large and Larger are indexes 0, 1 and 2, so
    // choosing "Large" sets static_cast<TextSize>(1).
    connect(_text, &ChoiceChips::chosen, this, [this](int index) {
        _display.setText(static_cast<TextSize>(index));
    });
    connect(_appearance, &ChoiceChips::chosen, this, [this](int index) {
        _display.setAppearance(static_cast<Appearance>(index));
    });
    connect(&display, &Display::changed, this, [this] { _render(); });
    onLanguage(this, [this, textTitle, appearanceTitle] {
        textTitle->setText(tx(QStringLiteral("Text size"), QStringLiteral("حجم الخط")));
        appearanceTitle->setText(tx(QStringLiteral("Appearance"), QStringLiteral("المظهر")));
        _text->setChoices({tx(QStringLiteral("Normal"), QStringLiteral("عادي")),
                           tx(QStringLiteral("Large"), QStringLiteral("كبير")),
                           tx(QStringLiteral("Larger"), QStringLiteral("أكبر"))});
        _appearance->setChoices({tx(QStringLiteral("Automatic"), QStringLiteral("تلقائي")),
                                 tx(QStringLiteral("Light"), QStringLiteral("فاتح")),
                                 tx(QStringLiteral("Dark"), QStringLiteral("داكن"))});
        // After the chips get their new texts, the selection is set again from Display.
        _render();
    });
}

void DisplaySettingsCard::_render() {
    // Reads the values back from Display rather than from the chips, so a change made elsewhere
    // shows here too.
    _text->setSelected(int(_display.text()));
    _appearance->setSelected(int(_display.appearance()));
}

}  // namespace pelorin
