#pragma once
// The brand's fixed colours and the tokens through which screens pick the colours that change
// between the light and the dark theme. Tokens are read at paint time, so a theme switch only
// repaints.

#include <QColor>

namespace pelorin {

namespace palette {
inline const QColor brandTeal{0x0C, 0x3A, 0x38};
inline const QColor mint{0x5F, 0xD3, 0xB5};
inline const QColor paleTeal{0xB9, 0xDC, 0xD3};
inline const QColor coral{0xFF, 0x8A, 0x80};
inline const QColor orange{0xFF, 0xC2, 0x7A};
inline const QColor amber{0xE8, 0x89, 0x1C};
inline const QColor brown{0x9A, 0x54, 0x10};
inline const QColor red{0xB4, 0x2A, 0x22};
inline const QColor errorRed{0xE0, 0x44, 0x3A};
inline const QColor green{0x17, 0x78, 0x4B};
inline const QColor green2{0x1F, 0x9D, 0x63};
inline const QColor blue{0x2F, 0x6F, 0xE4};
inline const QColor blue2{0x1F, 0x55, 0xB8};
}  // namespace palette

struct PelorinShades {
    bool isDark;
    QColor inkText;
    QColor mutedInk;
    QColor accent;
    QColor strong;
    QColor onStrong;
    QColor stopText;
    QColor sandFill;
    QColor tileFill;

    [[nodiscard]] static PelorinShades forTheme(bool dark);
    // The tokens of the theme in use.
    [[nodiscard]] static const PelorinShades &current();
};

// Whether the dark theme is in use.
[[nodiscard]] bool themeIsDark();
void setThemeIsDark(bool dark);

// The other colours of a theme that widgets paint with.
struct ThemeColors {
    QColor scaffold;
    QColor surface;
    QColor onSurface;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor divider;

    [[nodiscard]] static ThemeColors forTheme(bool dark);
    [[nodiscard]] static const ThemeColors &current();
};

// Text or icon colour on a pale background of a status colour.
[[nodiscard]] QColor statusInk(const QColor &colour, bool dark);
[[nodiscard]] QColor statusInk(const QColor &colour);
// A status colour that stays legible on the theme's surfaces.
[[nodiscard]] QColor readable(const QColor &colour, bool dark);
[[nodiscard]] QColor readable(const QColor &colour);

// `a` moved `t` (0..1) of the way towards `b`.
[[nodiscard]] QColor mix(const QColor &a, const QColor &b, double t);
[[nodiscard]] QColor withAlpha(const QColor &colour, double opacity);

}  // namespace pelorin
