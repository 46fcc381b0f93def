/*
 * Declares the sign-in screen on top of FormPage. Its getters expose the busy, step and error
 * state and each control, and they leave all changes to the screen itself.
 */
#pragma once
// Signing in: the login and the password, then, when the school asks for it, the six-digit code.

#include "features/auth/form_page.h"

#include <QCoroTask>

class QPushButton;
class QLabel;

namespace pelorin {

class Session;
class TextField;

class LoginScreen final : public FormPage {
    Q_OBJECT
public:
    explicit LoginScreen(Session &session, QWidget *parent = nullptr);

    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool codeStep() const { return _codeStep; }
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] TextField *loginField() const { return _login; }
    [[nodiscard]] TextField *passwordField() const { return _password; }
    [[nodiscard]] TextField *codeField() const { return _code; }
    [[nodiscard]] QPushButton *signInButton() const { return _signIn; }
    [[nodiscard]] QPushButton *changeSchoolButton() const { return _changeSchool; }
    [[nodiscard]] QPushButton *eyeButton() const { return _eye; }

private:
    void _submit();
    QCoro::Task<> _signInTask(QString login, QString password, std::optional<QString> code);
    void _render();

    // Each value maps to one message in _render; none means no message.
    enum class Problem { none, wrongCode, studentApp, wrongLogin, tooMany, appOff, noConnection };

    Session &_session;
    QLabel *_school;
    TextField *_login;
    QLabel *_loginHint;
    TextField *_password;
    QPushButton *_eye;
    QLabel *_codeLine;
    TextField *_code;
    QPushButton *_signIn;
    QPushButton *_changeSchool;
    // Set once the server asks for a code, and nothing on this screen sets it back.
    bool _codeStep = false;
    bool _busy = false;
    // Starts true, so the password begins hidden.
    bool _hidePassword = true;
    Problem _problem = Problem::none;
    // The last message _render chose, empty when there is none.
    QString _error;
};

}  // namespace pelorin
