#pragma once
// The card on the me tab where the user picks the text size and the appearance.

#include <QFrame>

namespace pelorin {

class Display;
class ChoiceChips;

class DisplaySettingsCard final : public QFrame {
public:
    explicit DisplaySettingsCard(Display &display, QWidget *parent = nullptr);
    [[nodiscard]] ChoiceChips *textChips() const { return _text; }
    [[nodiscard]] ChoiceChips *appearanceChips() const { return _appearance; }

private:
    void _render();
    Display &_display;
    ChoiceChips *_text;
    ChoiceChips *_appearance;
};

}  // namespace pelorin
