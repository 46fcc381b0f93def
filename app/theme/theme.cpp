/*
 * Builds and installs the application's look. It registers the embedded fonts, turns the light or
 * dark colour sets from the tokens into a QPalette and a style sheet, and renders one-colour icons
 * from embedded SVGs. applyTheme is the call that changes global state: it sets the shared dark
 * flag and stores the text factor that scaled, fontFor and textFactor read afterwards, then
 * rebuilds the palette, font and sheet from those two. Widgets opt into sheet rules through the
 * "kind" property that setKind sets, and repolish makes them re-read the rules after such a
 * property changes. The platform's reduced-motion setting, and its dark preference outside
 * Windows, are read once per run and cached.
 */
#include "theme/theme.h"

#include "core/display.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#if defined(_WIN32)
#include <QSettings>
#include <windows.h>
#endif

namespace pelorin {

namespace {

// Text factor stored by the last applyTheme and read by textFactor, scaled and fontFor; it stays
// 1.0 until applyTheme runs.
double factorInForce = 1.0;
// -1 means no override, so reducedMotion asks the platform. setReducedMotion stores 0 or 1, and
// nothing here puts it back to -1.
int reducedOverride = -1;

// Opaque colours become "#rrggbb". Translucent ones become rgba() with alpha written as its 0–255
// integer, so withAlpha(primary, 0.5) puts about 128 in the fourth slot.
QString css(const QColor &colour) {
    if (colour.alpha() == 255) return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

}  // namespace

void loadFonts() {
    // The flag is set before any work, so a font that fails to register is not retried when
    // applyTheme calls this again.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    QStringList arabic;
    QStringList latin;
    const QStringList files = QDir(QStringLiteral(":/fonts")).entryList(QDir::Files);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + file);
        // A file the font database rejects is skipped; the other files still register.
        if (id < 0) continue;
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            // Families are sorted by whether their name contains "Arabic", and every other family
            // counts as Latin. A family that several weight files share is kept once.
            auto &into = family.contains(QLatin1String("Arabic")) ? arabic : latin;
            if (!into.contains(family)) into.push_back(family);
        }
    }
    // The program asks for the brand names; the files carry their makers' family names.
    QFont::insertSubstitutions(QStringLiteral("PlexArabic"), arabic + latin);
    // Each brand name falls back to the other script's families after its own, so mixed Arabic and
    // Latin text finds glyphs under either name.
    QFont::insertSubstitutions(QStringLiteral("PlexLatin"), latin + arabic);
}

double textFactor() { return factorInForce; }

// Scales by the installed factor and rounds to the nearest whole pixel. fontFor and applyTheme's
// base font both go through here, so they follow the last applyTheme.
int scaled(double designedPixels) {
    return int(std::lround(PelorinTextScaler(1.0, factorInForce).scale(designedPixels)));
}

QFont brandFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    // PlexArabic comes first so Arabic glyphs are taken from the Arabic files; loadFonts maps both
    // names to the embedded families.
    font.setFamilies({QStringLiteral("PlexArabic"), QStringLiteral("PlexLatin")});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont fontFor(TextStyle style) {
    struct Step {
        int size;
        QFont::Weight weight;
    };
    // The default covers any value the switch does not name, and matches body.
    Step step{15, QFont::Normal};
    switch (style) {
    case TextStyle::display: step = {34, QFont::Bold}; break;
    case TextStyle::headline: step = {24, QFont::Bold}; break;
    case TextStyle::title: step = {20, QFont::DemiBold}; break;
    case TextStyle::titleSmall: step = {16, QFont::DemiBold}; break;
    case TextStyle::body: step = {15, QFont::Normal}; break;
    case TextStyle::bodySmall: step = {13, QFont::Normal}; break;
    case TextStyle::label: step = {14, QFont::DemiBold}; break;
    case TextStyle::caption: step = {12, QFont::Normal}; break;
    }
    // Sizes are designed pixels: title is 20 px DemiBold before scaled() applies the installed
    // factor.
    return brandFont(scaled(step.size), step.weight);
}

QString styleSheetFor(bool dark, double factor) {
    const auto shades = PelorinShades::forTheme(dark);
    const auto colors = ThemeColors::forTheme(dark);
    // Uses the factor passed in rather than factorInForce, so a sheet can be built for a factor
    // that is not installed.
    auto px = [factor](double size) {
        return QString::number(int(std::lround(PelorinTextScaler(1.0, factor).scale(size)))) +
               QStringLiteral("px");
    };
    const QColor filledBack = dark ? palette::mint : QColor(0x14, 0x20, 0x1F);
    const QColor filledText = dark ? palette::brandTeal : QColor(Qt::white);
    const QColor textButton = dark ? palette::mint : palette::brandTeal;
    const QColor snackBack = dark ? QColor(0xF2, 0xEF, 0xE8) : QColor(0x14, 0x20, 0x1F);
    const QColor snackText = dark ? QColor(0x14, 0x20, 0x1F) : QColor(Qt::white);
    const QColor snackAction = dark ? palette::brandTeal : palette::mint;
    // Buttons grow only with large text. At factor 1.0, 52 × 0.85 rounds to 44, so the floor of 52
    // holds. From 1.6 upward the factor is capped, and 52 × 1.6 × 0.85 = 70.72 rounds to 71.
    const int buttonHeight = std::max(52, int(std::lround(52 * std::min(factor, 1.6) * 0.85)));

    // Each %NAME% placeholder is filled from the table below; a placeholder with no entry would
    // stay in the sheet as literal text.
    QString sheet = QStringLiteral(R"(
QWidget#scaffold, QWidget[kind="scaffold"] { background: %SCAFFOLD%; }
QLabel { color: %INK%; background: transparent; }
QLabel[kind="muted"] { color: %MUTED%; }
QLabel[kind="headline"] { font-size: %HEADLINE%; font-weight: 700; }
QLabel[kind="title"] { font-size: %TITLE%; font-weight: 600; }
QLabel[kind="sectionTitle"] { color: %MUTED%; font-size: %SMALL%; font-weight: 500; }
QLabel[kind="sectionLabel"] { color: %MUTED%; font-size: %LABEL%; font-weight: 700; }
QFrame[kind="card"] { background: %SURFACE%; border: none; border-radius: 20px; }
QFrame[kind="divider"] { background: %DIVIDER%; border: none; max-height: 1px; min-height: 1px; }
QFrame[kind="topBar"] { background: %SCAFFOLD%; border: none; }
QFrame[kind="bottomBar"] { background: %SURFACE%; border: none; min-height: 72px; max-height: 72px; }
QPushButton { font-family: "PlexArabic", "PlexLatin"; }
QPushButton[kind="filled"] {
    background: %FILLED_BACK%; color: %FILLED_TEXT%; border: none;
    border-radius: %RADIUS%px; min-height: %BUTTON_H%px; max-height: %BUTTON_H%px;
    font-size: %BUTTON_TEXT%; font-weight: 600; padding: 0 24px;
}
QPushButton[kind="filled"]:hover { background: %FILLED_HOVER%; }
QPushButton[kind="filled"]:focus { border: 2px solid %SECONDARY%; }
QPushButton[kind="filled"]:disabled { background: %DISABLED_BACK%; color: %DISABLED_TEXT%; }
QPushButton[kind="text"] {
    background: transparent; color: %TEXT_BUTTON%; border: none; border-radius: 24px;
    min-height: 48px; min-width: 48px; padding: 0 12px; font-size: %TEXT_BUTTON_SIZE%; font-weight: 600;
}
QPushButton[kind="text"]:hover, QPushButton[kind="text"]:focus { background: %HOVER%; }
QPushButton[kind="outlined"] {
    background: transparent; color: %PRIMARY%; border: 1px solid %PRIMARY_HALF%; border-radius: 24px;
    min-height: 46px; min-width: 46px; padding: 0 18px; font-size: %TEXT_BUTTON_SIZE%; font-weight: 600;
}
QPushButton[kind="outlined"]:hover, QPushButton[kind="outlined"]:focus { background: %HOVER%; }
QPushButton[kind="icon"] { background: transparent; border: none; border-radius: 24px; min-width: 48px; min-height: 48px; }
QPushButton[kind="icon"]:hover, QPushButton[kind="icon"]:focus { background: %HOVER%; }
QPushButton[kind="chip"] {
    background: %SURFACE%; color: %INK%; border: 1px solid %DIVIDER_STRONG%; border-radius: 10px;
    min-height: 36px; padding: 0 14px; font-size: %LABEL%; font-weight: 500;
}
QPushButton[kind="chip"]:checked { background: %CHIP_SELECTED%; color: %CHIP_SELECTED_TEXT%; border-color: %CHIP_SELECTED%; }
QPushButton[kind="chip"]:focus { border: 2px solid %PRIMARY%; }
QPushButton[kind="fab"] { background: %FILLED_BACK%; color: %FILLED_TEXT%; border: none; border-radius: 16px; min-width: 56px; min-height: 56px; }
QLineEdit, QPlainTextEdit, QTextEdit, QDateEdit, QComboBox {
    background: %SURFACE%; color: %INK%; border: 2px solid transparent; border-radius: 16px;
    padding: 14px 16px; selection-background-color: %SELECTION%; selection-color: %INK%;
}
QPlainTextEdit, QTextEdit { padding: 8px 10px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QDateEdit:focus, QComboBox:focus { border: 2px solid %PRIMARY%; }
QLineEdit[error="true"], QPlainTextEdit[error="true"], QTextEdit[error="true"] { border: 2px solid %ERROR%; }
QLineEdit:disabled { color: %MUTED%; }
QLabel[kind="fieldLabel"] { color: %MUTED%; font-size: %SMALL%; font-weight: 500; }
QLabel[kind="fieldError"] { color: %ERROR%; font-size: %SMALL%; }
QFrame[kind="snackBar"] { background: %SNACK_BACK%; border-radius: 12px; }
QFrame[kind="snackBar"] QLabel { color: %SNACK_TEXT%; font-size: %SNACK_SIZE%; }
QFrame[kind="snackBar"] QPushButton { background: transparent; color: %SNACK_ACTION%; border: none; font-weight: 600; min-height: 40px; padding: 0 10px; }
QFrame[kind="sheet"] { background: %SURFACE%; border-top-left-radius: 28px; border-top-right-radius: 28px; }
QDialog { background: %SURFACE%; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %SCROLL%; border-radius: 4px; min-height: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QToolTip { background: %INK%; color: %SURFACE%; border: none; padding: 6px 8px; border-radius: 6px; }
QMenu { background: %SURFACE%; color: %INK%; border: 1px solid %DIVIDER%; padding: 6px; border-radius: 8px; }
QMenu::item { padding: 8px 24px; border-radius: 6px; }
QMenu::item:selected { background: %HOVER%; }
QCalendarWidget QWidget { alternate-background-color: %TILE%; }
QCalendarWidget QAbstractItemView { background: %SURFACE%; color: %INK%; selection-background-color: %PRIMARY%; selection-color: %ON_PRIMARY%; }
QCalendarWidget QToolButton { color: %INK%; background: transparent; padding: 6px; border-radius: 8px; }
QCalendarWidget #qt_calendar_navigationbar { background: %SURFACE%; }
)");
    // Every key ends in %, so no key is found inside a longer one such as %TEXT_BUTTON_SIZE%; a
    // new key must keep that form. The radius is half the button height, so a 71 px button gets 35
    // and a pill shape.
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("%SCAFFOLD%"), css(colors.scaffold)},
        {QStringLiteral("%SURFACE%"), css(colors.surface)},
        {QStringLiteral("%INK%"), css(colors.onSurface)},
        {QStringLiteral("%MUTED%"), css(shades.mutedInk)},
        {QStringLiteral("%PRIMARY%"), css(colors.primary)},
        {QStringLiteral("%ON_PRIMARY%"), css(colors.onPrimary)},
        {QStringLiteral("%PRIMARY_HALF%"), css(withAlpha(colors.primary, 0.5))},
        {QStringLiteral("%SECONDARY%"), css(colors.secondary)},
        {QStringLiteral("%ERROR%"), css(colors.error)},
        {QStringLiteral("%DIVIDER%"), css(colors.divider)},
        {QStringLiteral("%DIVIDER_STRONG%"), css(withAlpha(colors.onSurface, 0.18))},
        {QStringLiteral("%HOVER%"), css(withAlpha(colors.primary, 0.10))},
        {QStringLiteral("%SELECTION%"), css(withAlpha(palette::mint, 0.45))},
        {QStringLiteral("%SCROLL%"), css(withAlpha(colors.onSurface, 0.25))},
        {QStringLiteral("%TILE%"), css(shades.tileFill)},
        {QStringLiteral("%FILLED_BACK%"), css(filledBack)},
        {QStringLiteral("%FILLED_HOVER%"), css(mix(filledBack, dark ? Qt::white : palette::brandTeal, 0.25))},
        {QStringLiteral("%FILLED_TEXT%"), css(filledText)},
        {QStringLiteral("%DISABLED_BACK%"), css(withAlpha(colors.onSurface, 0.12))},
        {QStringLiteral("%DISABLED_TEXT%"), css(withAlpha(colors.onSurface, 0.38))},
        {QStringLiteral("%TEXT_BUTTON%"), css(textButton)},
        {QStringLiteral("%CHIP_SELECTED%"), css(palette::brandTeal)},
        {QStringLiteral("%CHIP_SELECTED_TEXT%"), QStringLiteral("white")},
        {QStringLiteral("%SNACK_BACK%"), css(snackBack)},
        {QStringLiteral("%SNACK_TEXT%"), css(snackText)},
        {QStringLiteral("%SNACK_ACTION%"), css(snackAction)},
        {QStringLiteral("%BUTTON_H%"), QString::number(buttonHeight)},
        {QStringLiteral("%RADIUS%"), QString::number(buttonHeight / 2)},
        {QStringLiteral("%BODY%"), px(15)},
        {QStringLiteral("%HEADLINE%"), px(24)},
        {QStringLiteral("%TITLE%"), px(20)},
        {QStringLiteral("%SMALL%"), px(13)},
        {QStringLiteral("%LABEL%"), px(14)},
        {QStringLiteral("%BUTTON_TEXT%"), px(16)},
        {QStringLiteral("%TEXT_BUTTON_SIZE%"), px(15)},
        {QStringLiteral("%SNACK_SIZE%"), px(15)},
    };
    // Plain text replacement in table order. The values are colour names and numbers and contain
    // no %, so one pass is enough.
    for (const auto &[key, value] : values) sheet.replace(key, value);
    return sheet;
}

void applyTheme(QApplication &application, bool dark, double factor) {
    loadFonts();
    // Set before current() is read below, because current() picks shades and colours by this flag.
    setThemeIsDark(dark);
    // Stored before the base font and the sheet are built, since both read factorInForce.
    factorInForce = PelorinTextScaler(1.0, factor).factor();
    // Fusion is installed only when another style is active, so repeated theme changes do not
    // recreate the style.
    if (!application.style() || application.style()->name() != QLatin1String("fusion"))
        application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const auto shades = PelorinShades::current();
    const auto colors = ThemeColors::current();
    QPalette p;
    p.setColor(QPalette::Window, colors.scaffold);
    p.setColor(QPalette::WindowText, colors.onSurface);
    p.setColor(QPalette::Base, colors.surface);
    p.setColor(QPalette::AlternateBase, shades.tileFill);
    p.setColor(QPalette::Text, colors.onSurface);
    p.setColor(QPalette::Button, colors.surface);
    p.setColor(QPalette::ButtonText, colors.onSurface);
    p.setColor(QPalette::Highlight, colors.primary);
    p.setColor(QPalette::HighlightedText, colors.onPrimary);
    p.setColor(QPalette::ToolTipBase, colors.onSurface);
    p.setColor(QPalette::ToolTipText, colors.surface);
    p.setColor(QPalette::PlaceholderText, shades.mutedInk);
    p.setColor(QPalette::Link, shades.accent);
    p.setColor(QPalette::BrightText, palette::errorRed);
    p.setColor(QPalette::Light, colors.surface);
    p.setColor(QPalette::Mid, colors.divider);
    p.setColor(QPalette::Dark, shades.mutedInk);
    // Disabled text in every role is ink at 38% opacity, the same value the sheet uses for
    // disabled filled buttons.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withAlpha(colors.onSurface, 0.38));
    application.setPalette(p);

    // The base font is the body step, 15 designed pixels, scaled by the factor just stored.
    QFont font = brandFont(scaled(15), QFont::Normal);
    application.setFont(font);
    // The sheet comes last and restyles every widget, so rules keyed on "kind" take effect without
    // a call per widget.
    application.setStyleSheet(styleSheetFor(dark, factorInForce));
}

QPixmap symbolPixmap(const QString &name, const QColor &colour, int size, bool filled,
                     qreal ratio) {
    // Raw SVG bytes per resource path, kept for the whole run. A missing file is cached as empty,
    // so it is not opened again.
    static QHash<QString, QByteArray> sources;
    const QString file = QStringLiteral(":/icons/") + name +
                         (filled ? QStringLiteral("-fill.svg") : QStringLiteral(".svg"));
    auto it = sources.find(file);
    if (it == sources.end()) {
        QFile input(file);
        QByteArray data;
        if (input.open(QIODevice::ReadOnly)) data = input.readAll();
        it = sources.insert(file, data);
    }
    // Device pixels: size 24 at ratio 2.0 renders 48 × 48, and setDevicePixelRatio below makes it
    // lay out as 24.
    const int device = int(std::lround(size * ratio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    // An unknown or unreadable icon gives a transparent square of the requested size, not a null
    // pixmap.
    if (it->isEmpty()) return pixmap;
    QByteArray coloured = *it;
    // The colour goes in as a fill attribute on each "<svg " tag, as #rrggbb without alpha.
    coloured.replace("<svg ", "<svg fill=\"" + colour.name(QColor::HexRgb).toLatin1() + "\" ");
    QSvgRenderer renderer(coloured);
    QPainter painter(&pixmap);
    // Alpha is applied through painter opacity, because the fill attribute carries none.
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon symbol(const QString &name, const QColor &colour, bool filled) {
    QIcon icon;
    // Five sizes at two ratios give ten pixmaps, one for each common size on standard and
    // double-density screens.
    for (int size : {16, 20, 24, 32, 48})
        for (qreal ratio : {1.0, 2.0})
            icon.addPixmap(symbolPixmap(name, colour, size, filled, ratio));
    return icon;
}

bool reducedMotion() {
    // An explicit setting wins over the platform for the rest of the run.
    if (reducedOverride >= 0) return reducedOverride == 1;
    // Read once per run, so later changes on the platform are not seen.
    static const int fromPlatform = [] {
        // The environment variable wins over the Windows setting. Any non-zero value means
        // reduced, and a value that does not parse as a number counts as 0.
        if (qEnvironmentVariableIsSet("PELORIN_REDUCED_MOTION"))
            return qEnvironmentVariableIntValue("PELORIN_REDUCED_MOTION") != 0 ? 1 : 0;
#if defined(_WIN32)
        BOOL animate = TRUE;
        // With client-area animation turned off, motion is reduced. If the query fails, the result
        // falls through to not reduced.
        if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) return animate ? 0 : 1;
#endif
        return 0;
    }();
    return fromPlatform == 1;
}

void setReducedMotion(bool reduced) { reducedOverride = reduced ? 1 : 0; }

bool systemPrefersDark() {
#if defined(_WIN32)
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // Read from the registry on each call. A missing value defaults to 1, which means light.
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
#else
    // Cached on the first call. That call must come before applyTheme installs its own palette, or
    // the lightness test would read the theme's colour instead of the platform's.
    static const bool dark = [] {
        // PELORIN_DARK overrides detection, and any non-zero value means dark.
        if (qEnvironmentVariableIsSet("PELORIN_DARK")) return qEnvironmentVariableIntValue("PELORIN_DARK") != 0;
        // Before any theme of ours is installed, the application palette is the platform's.
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }();
    return dark;
#endif
}

// Sets the "kind" property that the sheet's [kind="…"] selectors match. On a widget that is
// already polished, follow it with repolish.
void setKind(QWidget *widget, const char *kind) { widget->setProperty("kind", QString::fromLatin1(kind)); }

void repolish(QWidget *widget) {
    // Unpolish then polish makes the style match selectors against the current properties again;
    // update() then schedules the repaint.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace pelorin
