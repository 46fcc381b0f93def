/*
 * Holds the colour tokens for the light and dark themes and the colour arithmetic that screens
 * use. A file-level flag, set through setThemeIsDark, chooses which of the two prebuilt sets
 * current() returns and which theme the one-argument statusInk and readable serve. applyTheme sets
 * this flag before it reads any colours.
 */
#include "theme/tokens.h"

#include <cmath>

namespace pelorin {

namespace {

bool dark = false;

QColor hex(const char *text) { return QColor(QLatin1String(text)); }

}  // namespace

// Entries are positional and must follow the field order of the struct's declaration; the first
// records which theme the set is for.
PelorinShades PelorinShades::forTheme(bool isDark) {
    if (isDark)
        return {true,           hex("#F2EFE8"), hex("#A9B3B1"), palette::mint,   palette::mint,
                palette::brandTeal, palette::coral, hex("#26312F"), hex("#223230")};
    return {false,          hex("#14201F"), hex("#5B6664"), palette::brandTeal, hex("#14201F"),
            Qt::white,      palette::red,   hex("#E9E3D6"), hex("#F5F1E8")};
}

// Both sets are built once. The reference stays valid across theme changes but points at the set
// chosen at call time.
const PelorinShades &PelorinShades::current() {
    static const PelorinShades light = forTheme(false);
    static const PelorinShades darkShades = forTheme(true);
    return dark ? darkShades : light;
}

bool themeIsDark() { return dark; }
void setThemeIsDark(bool isDark) { dark = isDark; }

ThemeColors ThemeColors::forTheme(bool isDark) {
    ThemeColors colors;
    colors.scaffold = isDark ? hex("#0F1514") : hex("#F5F1E8");
    colors.surface = isDark ? hex("#18211F") : QColor(Qt::white);
    colors.onSurface = isDark ? hex("#F2EFE8") : hex("#14201F");
    colors.primary = isDark ? palette::mint : palette::brandTeal;
    colors.onPrimary = isDark ? palette::brandTeal : QColor(Qt::white);
    colors.secondary = palette::mint;
    colors.onSecondary = palette::brandTeal;
    colors.error = palette::errorRed;
    colors.onError = Qt::white;
    // Derived from onSurface, so it must be set after it: ink at 10% opacity.
    colors.divider = withAlpha(colors.onSurface, 0.10);
    return colors;
}

const ThemeColors &ThemeColors::current() {
    static const ThemeColors light = forTheme(false);
    static const ThemeColors darkColors = forTheme(true);
    return dark ? darkColors : light;
}

// Linear blend of every channel, alpha included: t = 0 gives a and t = 1 gives b. Blending 0
// toward 255 at t = 0.25 gives 63.75, rounded to 64.
QColor mix(const QColor &a, const QColor &b, double t) {
    auto channel = [t](int from, int to) { return int(std::lround(from + (to - from) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()), channel(a.alpha(), b.alpha()));
}

QColor withAlpha(const QColor &colour, double opacity) {
    QColor out = colour;
    out.setAlphaF(float(opacity));
    return out;
}

// Lightens 35% toward white on dark backgrounds and darkens 30% toward black on light ones; a
// channel of 200 in the light theme becomes 140.
QColor statusInk(const QColor &colour, bool isDark) {
    return isDark ? mix(colour, Qt::white, 0.35) : mix(colour, Qt::black, 0.30);
}
QColor statusInk(const QColor &colour) { return statusInk(colour, dark); }

// The light theme keeps the colour. On dark, brand teal becomes mint (compared on RGB, ignoring
// alpha), and any other colour moves 45% toward white, alpha included.
QColor readable(const QColor &colour, bool isDark) {
    if (!isDark) return colour;
    if (colour.rgb() == palette::brandTeal.rgb()) return palette::mint;
    return mix(colour, Qt::white, 0.45);
}
QColor readable(const QColor &colour) { return readable(colour, dark); }

}  // namespace pelorin
