#pragma once
// Replacing the temporary password the office gave out with one of the user's own.

#include "features/auth/form_page.h"

#include <QCoroTask>

class QPushButton;

namespace pelorin {

class Session;
class TextField;

class FirstPasswordScreen final : public FormPage {
    Q_OBJECT
public:
    explicit FirstPasswordScreen(Session &session, QWidget *parent = nullptr);

    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QString error() const;
    [[nodiscard]] TextField *passwordField() const { return _password; }
    [[nodiscard]] TextField *againField() const { return _again; }
    [[nodiscard]] QPushButton *saveButton() const { return _save; }
    [[nodiscard]] QPushButton *signOutButton() const { return _signOut; }

private:
    void _submit();
    QCoro::Task<> _saveTask(QString password, QString again);
    void _render();

    enum class Problem { none, mismatch, noConnection, server };

    Session &_session;
    TextField *_password;
    TextField *_again;
    QPushButton *_save;
    QPushButton *_signOut;
    bool _busy = false;
    Problem _problem = Problem::none;
    QString _serverText;  // the server's own words, already in the user's language
};

}  // namespace pelorin
