/*
 * Root widget that turns the session into a place, builds a PageStack whose first page comes from
 * the place factory, and applies language and theme again when the session or display settings
 * change. The constructor applies display and language before the first _route, so the first page
 * is built with the right look and language. Returning to the active application state after being
 * inactive refreshes the session.
 */
#include "desktop/pelorin_app.h"

#include "core/display.h"
#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/route.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QTranslator>
#include <QVariantAnimation>

namespace pelorin {

namespace {

constexpr int kMaxRedirects = 5;
constexpr int kThemeFadeMs = 200;

// A still of the window in its old colours, fading out over the new ones.
class ThemeFade final : public QWidget {
public:
    // An overlay holding a grab of the window in its old colours. Its opacity animates linearly
    // from 1 to 0 over 200 ms, and it deletes itself when the animation ends. It lets mouse events
    // through, so the window stays usable during the fade.
    ThemeFade(const QPixmap &still, QWidget *parent) : QWidget(parent), _still(still) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(kThemeFadeMs);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setEasingCurve(QEasingCurve::Linear);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _opacity = value.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setOpacity(_opacity);
        painter.drawPixmap(rect(), _still);
    }

private:
    QPixmap _still;
    double _opacity = 1.0;
};

}  // namespace

void installQtTranslations(const QString &language) {
    // Only one translator is installed at a time: the previous one is removed and deleted first,
    // and if no qtbase file loads for the language, none is left installed.
    static QTranslator *translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    auto *next = new QTranslator;
    if (next->load(QStringLiteral("qtbase_") + language,
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(next);
        translator = next;
    } else {
        delete next;
    }
}

PelorinApp::PelorinApp(Session &session, Display &display, PushOpened &pushOpened,
                       PlaceFactory places, QWidget *parent)
    : QWidget(parent), _session(session), _display(display), _pushOpened(pushOpened),
      _places(std::move(places)) {
    setObjectName(QStringLiteral("pelorinApp"));
    _applyDisplay();
    _applyLanguage();
    _route();
    connect(&session, &Session::changed, this, [this] {
        _applyLanguage();
        _route();
    });
    connect(&display, &Display::changed, this, [this] { _applyDisplay(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only a return to active after a real inactive spell refreshes the session; the first
        // activation does not.
        if (state != Qt::ApplicationActive) {
            _wasInactive = true;
        } else if (_wasInactive) {
            _wasInactive = false;
            _session.refresh();
        }
    });
}

PelorinApp *PelorinApp::of(const QWidget *widget) {
    for (auto *w = widget; w; w = w->parentWidget())
        if (auto *app = qobject_cast<PelorinApp *>(const_cast<QWidget *>(w))) return app;
    return nullptr;
}

void PelorinApp::push(QWidget *page) {
    if (_stack) _stack->push(page);
}

void PelorinApp::resizeEvent(QResizeEvent *) {
    if (_stack) _stack->setGeometry(rect());
}

void PelorinApp::_route() {
    bool moved = false;
    // Each hop asks pickRoute again from the new location, and pickRoute returns nothing once the
    // location is the target, so a single change usually takes one hop. Example: no school URL and
    // location "/" gives "/school", then the next hop breaks.
    for (int hop = 0; hop < kMaxRedirects; ++hop) {
        const auto target = pickRoute(_session, _location);
        if (!target) break;
        _location = *target;
        moved = true;
    }
    // When the place is unchanged, the stack and its pushed pages are kept.
    if (!moved) return;
    // A new place replaces the whole stack, pushed pages included.
    QWidget *first = _places(_location, *this);
    auto *stack = new PageStack(first, this);
    stack->setGeometry(rect());
    // The new stack is in place before the old one is deleted later, after the current event.
    if (_stack) _stack->deleteLater();
    _stack = stack;
    stack->show();
    stack->setFocus(Qt::OtherFocusReason);
    Q_EMIT placeChanged(_location);
}

void PelorinApp::_applyLanguage() {
    const QString language = activeLanguageFor(_session);
    if (_language == language) return;
    // On the first call no pages exist yet, so no LanguageChange event is needed.
    const bool first = !_language;
    _language = language;
    setActiveLanguage(language);
    QApplication::setLayoutDirection(activeDirection());
    installQtTranslations(language);
    if (QWidget *top = window())
        top->setWindowTitle(isEnglish() ? QStringLiteral("Pelorin") : QStringLiteral("بيلورين"));
    if (first) return;
    // Every live screen renders its texts again, now, in the new language.
    QEvent change(QEvent::LanguageChange);
    for (QWidget *top : QApplication::topLevelWidgets()) QCoreApplication::sendEvent(top, &change);
}

void PelorinApp::_applyDisplay() {
    const Appearance appearance = _display.appearance();
    const bool dark = appearance == Appearance::dark ||
                      (appearance == Appearance::automatic && systemPrefersDark());
    const double factor = textSizeFactor(_display.text());
    const std::pair<bool, double> look{dark, factor};
    if (_look == look) return;
    // Only a switch between light and dark fades. A change of text size alone does not, and
    // neither does the very first application.
    const bool themeChanged = _look && _look->first != dark;
    _look = look;
    _dark = dark;
    QWidget *top = window();
    // The grab is taken before applyTheme, so the still shows the old colours. The fade is skipped
    // when the window is hidden or motion is reduced.
    if (themeChanged && top && top->isVisible() && !reducedMotion()) new ThemeFade(top->grab(), top);
    applyTheme(*qApp, dark, factor);
    // Widgets that draw their own type read the scale when they lay out again.
    for (QWidget *widget : findChildren<QWidget *>()) widget->updateGeometry();
}

}  // namespace pelorin
