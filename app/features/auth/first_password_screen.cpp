/*
 * Builds the screen that swaps the temporary password for a new one, typed twice. Return in the
 * first field moves to the second. Return there, or the Save button, runs _submit, which rejects a
 * mismatch locally and otherwise starts _saveTask. _saveTask marks the screen busy, asks the
 * session to set the password and turns any failure into a Problem, keeping the server's own text
 * for a refusal. Every visible change goes through _render, so the state fields are set first and
 * _render is called after.
 */
#include "features/auth/first_password_screen.h"

#include "core/api.h"
#include "core/session.h"
#include "l10n/app_localizations.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

FirstPasswordScreen::FirstPasswordScreen(Session &session, QWidget *parent)
    : FormPage(parent), _session(session), _password(new TextField(this)), _again(new TextField(this)),
      _save(filledButton({}, this)), _signOut(textButton({}, this)) {
    topBar()->addWidget(_signOut);
    // Both fields get the same setup: hidden echo, left-to-right entry even in Arabic, and hints
    // that stop keyboards predicting the text.
    for (TextField *field : {_password, _again}) {
        field->edit()->setEchoMode(QLineEdit::Password);
        field->edit()->setLayoutDirection(Qt::LeftToRight);
        field->edit()->setAlignment(Qt::AlignLeft);
        field->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        form()->addWidget(field);
    }
    form()->addSpacing(6);
    form()->addWidget(_save);
    // Tab runs from the new password to the repeat, then to Save; the sign-out action is not in
    // this chain.
    setTabOrder(_password->edit(), _again->edit());
    setTabOrder(_again->edit(), _save);

    connect(_password->edit(), &QLineEdit::returnPressed, this, [this] { _again->edit()->setFocus(); });
    connect(_again->edit(), &QLineEdit::returnPressed, this, &FirstPasswordScreen::_submit);
    connect(_save, &QPushButton::clicked, this, &FirstPasswordScreen::_submit);
    // The sign-out lambda holds only the session, not the screen.
    Session *sessionPointer = &_session;
    connect(_signOut, &QPushButton::clicked, this, [sessionPointer] { sessionPointer->signOut(); });
    onLanguage(this, [this] { _render(); });
    _password->edit()->setFocus();
}

// Every problem is shown under the second field, so that field's error is the screen's error.
QString FirstPasswordScreen::error() const { return _again->error(); }

void FirstPasswordScreen::_render() {
    heading()->setText(tx(QStringLiteral("Choose your own password"), QStringLiteral("اختر كلمة مرور خاصة بك")));
    heading()->setAccessibleName(heading()->text());
    line()->setText(tx(QStringLiteral("The password the office gave you is temporary. Choose one nobody else knows."),
                       QStringLiteral("كلمة المرور التي أعطتك إياها الإدارة مؤقتة. اختر واحدة لا يعرفها غيرك.")));
    _signOut->setText(tx(QStringLiteral("Sign out"), QStringLiteral("تسجيل الخروج")));
    _signOut->setAccessibleName(_signOut->text());
    _password->setLabel(tx(QStringLiteral("New password"), QStringLiteral("كلمة المرور الجديدة")));
    _again->setLabel(tx(QStringLiteral("Type it again"), QStringLiteral("أعد كتابتها")));
    _save->setText(tx(QStringLiteral("Save"), QStringLiteral("حفظ")));
    _save->setAccessibleName(_save->text());
    QString error;
    // An empty message for none clears the field's error.
    switch (_problem) {
    case Problem::none: break;
    case Problem::mismatch:
        error = tx(QStringLiteral("The two do not match"), QStringLiteral("الكلمتان غير متطابقتين"));
        break;
    case Problem::noConnection:
        error = couldNotConnectText();
        break;
    case Problem::server: error = _serverText; break;
    }
    _again->setError(error);
    // While busy, the inputs and sign-out are disabled and Save shows its busy look.
    _password->edit()->setEnabled(!_busy);
    _again->edit()->setEnabled(!_busy);
    _signOut->setEnabled(!_busy);
    setButtonBusy(_save, _busy);
}

void FirstPasswordScreen::_submit() {
    // A second Return or click during a request is dropped.
    if (_busy) return;
    const QString password = _password->edit()->text();
    const QString again = _again->edit()->text();
    // A mismatch such as "abc1" against "abc2" is shown at once with no request. Two empty fields
    // pass this check and go to the server.
    if (password != again) {
        _problem = Problem::mismatch;
        _render();
        return;
    }
    _saveTask(password, again);
}

QCoro::Task<> FirstPasswordScreen::_saveTask(QString password, QString again) {
    _busy = true;
    _problem = Problem::none;
    _render();
    // self turns null if the screen is destroyed while the request is pending, and the code after
    // the await checks it first.
    QPointer<FirstPasswordScreen> self(this);
    std::optional<Problem> problem;
    QString serverText;
    try {
        auto choosing = _session.choosePassword(password, again);
        co_await choosing;
    } catch (const ApiException &error) {
        // Here wrongLogin means the server refused the password. The first non-empty message from
        // any error field is shown, or else the failure's general message. Every other failure
        // reads as no connection.
        if (error.failure == Failure::wrongLogin) {
            problem = Problem::server;
            for (const auto &[field, texts] : error.errors) {
                if (!texts.isEmpty()) {
                    serverText = texts.first();
                    break;
                }
            }
            if (serverText.isEmpty()) serverText = error.message.value_or(QString());
        } else {
            problem = Problem::noConnection;
        }
    } catch (...) {
        // An unexpected exception still takes the screen out of busy before it is rethrown.
        if (self) {
            _busy = false;
            _render();
        }
        throw;
    }
    if (!self) co_return;
    // On success no problem is set, so the error clears and the form unlocks.
    _problem = problem.value_or(Problem::none);
    _serverText = serverText;
    _busy = false;
    _render();
}

}  // namespace pelorin
