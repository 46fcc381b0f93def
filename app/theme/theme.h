#pragma once
// The two themes installed on the whole application: palette, one style sheet for every kind of
// widget the screens use, the embedded fonts and icons, the type scale and the user's text size.

#include "theme/tokens.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

namespace pelorin {

// Registers the embedded fonts under the names "PlexArabic" and "PlexLatin" (once).
void loadFonts();

// Installs the light or dark theme with the text scale factor on the application; every widget
// repaints. `factor` is the user's chosen factor on top of the system's (capped at 1.6).
void applyTheme(QApplication &application, bool dark, double factor);
[[nodiscard]] QString styleSheetFor(bool dark, double factor);

// The text scale in force: designed size → drawn size.
[[nodiscard]] double textFactor();
[[nodiscard]] int scaled(double designedPixels);

enum class TextStyle { display, headline, title, titleSmall, body, bodySmall, label, caption };
// The program font at a step of the type scale, already scaled.
[[nodiscard]] QFont fontFor(TextStyle style);
[[nodiscard]] QFont brandFont(int pixelSize, QFont::Weight weight = QFont::Bold);

// An embedded Material Symbol in one colour. Unknown names give an empty icon.
[[nodiscard]] QIcon symbol(const QString &name, const QColor &colour, bool filled = false);
[[nodiscard]] QPixmap symbolPixmap(const QString &name, const QColor &colour, int size,
                                   bool filled = false, qreal ratio = 1.0);

// Whether the platform asks for reduced motion (animations then jump to their end).
[[nodiscard]] bool reducedMotion();
void setReducedMotion(bool reduced);
// Whether the platform itself is in dark mode, for the automatic appearance.
[[nodiscard]] bool systemPrefersDark();

// Marks a widget for a style sheet rule, e.g. kind "filled" on a button.
void setKind(QWidget *widget, const char *kind);
// Re-applies the style sheet rules after a property the rules read has changed.
void repolish(QWidget *widget);

}  // namespace pelorin
