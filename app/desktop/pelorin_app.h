#pragma once
// The root of the user interface: which of the four places the user is in, the pages pushed over
// it, and the language, theme and text size of the whole program.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pelorin {

class Display;
class PageStack;
class PushOpened;
class Session;
class PelorinApp;

// Makes the first page of a place ("/school", "/login", "/first-password" or "/home").
using PlaceFactory = std::function<QWidget *(const QString &place, PelorinApp &app)>;

class PelorinApp final : public QWidget {
    Q_OBJECT
public:
    PelorinApp(Session &session, Display &display, PushOpened &pushOpened, PlaceFactory places,
               QWidget *parent = nullptr);

    [[nodiscard]] QString location() const { return _location; }
    [[nodiscard]] PageStack *stack() const { return _stack; }
    [[nodiscard]] Session &session() const { return _session; }
    [[nodiscard]] Display &display() const { return _display; }
    [[nodiscard]] PushOpened &pushOpened() const { return _pushOpened; }
    [[nodiscard]] bool dark() const { return _dark; }

    // Pushes a page over the current place.
    void push(QWidget *page);
    // The root a widget lives under, if any.
    [[nodiscard]] static PelorinApp *of(const QWidget *widget);

Q_SIGNALS:
    void placeChanged(const QString &location);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void _route();
    void _applyLanguage();
    void _applyDisplay();

    Session &_session;
    Display &_display;
    PushOpened &_pushOpened;
    PlaceFactory _places;
    QString _location = QStringLiteral("/");
    PageStack *_stack = nullptr;
    std::optional<QString> _language;
    std::optional<std::pair<bool, double>> _look;
    bool _dark = false;
    bool _wasInactive = false;
};

// Installs Qt's own translations (dialogs, pickers, text menus) for "ar" or "en".
void installQtTranslations(const QString &language);

}  // namespace pelorin
