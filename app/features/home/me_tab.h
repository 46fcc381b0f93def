#pragma once
// The me tab: who is signed in, the display settings, the language, the web system and signing
// out (asking first when writes still wait to be sent).

#include <QWidget>
#include <QCoroTask>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pelorin {

class Display;
class Outbox;
class Session;

// The question asked before a sign-out that would delete `count` waiting writes.
[[nodiscard]] QString signOutQuestion(int count);
// Asks it with "Cancel" against "Sign out anyway"; true only for the latter.
[[nodiscard]] bool confirmSignOut(QWidget *parent, int count);

class MeTab final : public QWidget {
    Q_OBJECT
public:
    MeTab(Session &session, Display &display, Outbox &outbox, std::function<void()> openWeb,
          QWidget *parent = nullptr);
    [[nodiscard]] QLabel *contactLine() const { return _contact; }
    [[nodiscard]] QPushButton *languageButton() const { return _language; }
    [[nodiscard]] QPushButton *webButton() const { return _web; }
    [[nodiscard]] QPushButton *signOutButton() const { return _signOut; }

private:
    void _render();
    void _signOutClicked();
    QCoro::Task<> _switchLanguage(Session *session);

    Session &_session;
    Outbox &_outbox;
    QLabel *_heading;
    QLabel *_name;
    QLabel *_contact;
    QPushButton *_language;
    QPushButton *_web;
    QPushButton *_signOut;
};

}  // namespace pelorin
