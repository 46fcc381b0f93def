/*
 * Builds the sign-in screen as two steps on one page. First the login and password are sent. If
 * the session answers needsCode, _codeStep turns on, those fields hide and the code field shows,
 * and the next submit sends all three. _submit gathers the input and starts _signInTask, which
 * sets _busy, awaits the session and maps each failure to a Problem. _render derives every text,
 * visibility, error and enabled state from _codeStep, _busy, _hidePassword, _problem and the
 * session's school name. It runs on each language change, each session change and after each state
 * change.
 */
#include "features/auth/login_screen.h"

#include "core/api.h"
#include "core/session.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/language_button.h"
#include "widgets/pieces.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace pelorin {

namespace {

// Logins, passwords and codes are Latin text, so these fields read left to right even when the
// program speaks Arabic.
void latinField(QLineEdit *edit) {
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignLeft);
}

}  // namespace

LoginScreen::LoginScreen(Session &session, QWidget *parent)
    : FormPage(parent), _session(session), _school(mutedLabel({}, this)),
      _login(new TextField(this)), _loginHint(mutedLabel({}, this)), _password(new TextField(this)),
      _eye(iconButton(QStringLiteral("visibility"), QString(), this)), _codeLine(mutedLabel({}, this)),
      _code(new TextField(this)), _signIn(filledButton({}, this)),
      _changeSchool(textButton({}, this)) {
    topBar()->addWidget(new LanguageButton(session, this));
    _school->setAlignment(Qt::AlignHCenter);
    // Index 0 puts the school name above every field in the form.
    form()->insertWidget(0, _school);

    latinField(_login->edit());
    _login->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                        Qt::ImhEmailCharactersOnly);
    form()->addWidget(_login);
    form()->addWidget(_loginHint);

    latinField(_password->edit());
    _password->edit()->setEchoMode(QLineEdit::Password);
    _password->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                           Qt::ImhNoPredictiveText);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(4);
    passwordRow->addWidget(_password, 1);
    passwordRow->addWidget(_eye, 0, Qt::AlignTop);
    form()->addLayout(passwordRow);

    latinField(_code->edit());
    // The length cap and the validator together admit only digits, up to six of them.
    _code->edit()->setMaxLength(6);
    _code->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), _code->edit()));
    _code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont spaced = _code->edit()->font();
    // Absolute spacing of 8 pixels between characters spreads the digits apart.
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    _code->edit()->setFont(spaced);
    form()->addWidget(_codeLine);
    form()->addWidget(_code);

    form()->addSpacing(6);
    form()->addWidget(_signIn);
    form()->addWidget(_changeSchool, 0, Qt::AlignHCenter);

    // This tab order covers only the first step; the code field is not in the chain.
    setTabOrder(_login->edit(), _password->edit());
    setTabOrder(_password->edit(), _eye);
    setTabOrder(_eye, _signIn);
    setTabOrder(_signIn, _changeSchool);

    connect(_login->edit(), &QLineEdit::returnPressed, this, [this] { _password->edit()->setFocus(); });
    connect(_password->edit(), &QLineEdit::returnPressed, this, &LoginScreen::_submit);
    connect(_code->edit(), &QLineEdit::returnPressed, this, &LoginScreen::_submit);
    connect(_signIn, &QPushButton::clicked, this, &LoginScreen::_submit);
    // The eye flips a flag, and _render then applies the echo mode and swaps the icon and tooltip.
    connect(_eye, &QPushButton::clicked, this, [this] {
        _hidePassword = !_hidePassword;
        _render();
    });
    // The change-school lambda holds only the session, not the screen.
    Session *sessionPointer = &_session;
    connect(_changeSchool, &QPushButton::clicked, this, [sessionPointer] { sessionPointer->changeSchool(); });
    // Re-rendering on every session change keeps the school name line current.
    connect(&_session, &Session::changed, this, &LoginScreen::_render);
    onLanguage(this, [this] { _render(); });
    _login->edit()->setFocus();
}

void LoginScreen::_render() {
    heading()->setText(_codeStep ? tx(QStringLiteral("Verification code"), QStringLiteral("رمز التحقق"))
                                 : tx(QStringLiteral("Sign in"), QStringLiteral("تسجيل الدخول")));
    heading()->setAccessibleName(heading()->text());
    // This screen uses no muted line under the heading; the school name inside the form takes that
    // place.
    line()->hide();
    const QString school = _session.schoolName().value_or(QString());
    _school->setText(school);
    _school->setVisible(!school.isEmpty());

    _login->setLabel(tx(QStringLiteral("Phone number, email or student number"),
                        QStringLiteral("رقم الهاتف أو البريد أو رقم الطالب")));
    _loginHint->setText(tx(QStringLiteral("Students: type your student number."),
                           QStringLiteral("الطالب يكتب رقمه المدرسي.")));
    _password->setLabel(tx(QStringLiteral("Password"), QStringLiteral("كلمة المرور")));
    // The icon names the action, not the state: hidden text shows "visibility" and plain text
    // shows "visibility_off".
    _password->edit()->setEchoMode(_hidePassword ? QLineEdit::Password : QLineEdit::Normal);
    const QString eyeTip = _hidePassword
                               ? tx(QStringLiteral("Show password"), QStringLiteral("إظهار كلمة المرور"))
                               : tx(QStringLiteral("Hide password"), QStringLiteral("إخفاء كلمة المرور"));
    _eye->setToolTip(eyeTip);
    _eye->setAccessibleName(eyeTip);
    _eye->setIcon(symbol(_hidePassword ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                         PelorinShades::current().mutedInk));
    _codeLine->setText(tx(QStringLiteral("Type the six digits from your authenticator app"),
                          QStringLiteral("اكتب الأرقام الستة من تطبيق المصادقة")));
    _code->setLabel(tx(QStringLiteral("Verification code"), QStringLiteral("رمز التحقق")));
    _signIn->setText(tx(QStringLiteral("Sign in"), QStringLiteral("دخول")));
    _signIn->setAccessibleName(_signIn->text());
    _changeSchool->setText(tx(QStringLiteral("Change school"), QStringLiteral("تغيير المدرسة")));
    _changeSchool->setAccessibleName(_changeSchool->text());

    // _error is stored as well as shown, so that error() can report it.
    switch (_problem) {
    case Problem::none: _error.clear(); break;
    case Problem::wrongCode:
        _error = tx(QStringLiteral("The code is wrong"), QStringLiteral("الرمز غير صحيح"));
        break;
    case Problem::studentApp:
        _error = tx(QStringLiteral("Your school has not switched the app on for students. Use the "
                                   "website, or ask the office to turn it on."),
                    QStringLiteral("المدرسة لم تفعّل التطبيق للطلاب. ادخل من الموقع، أو اطلب من الإدارة تشغيله."));
        break;
    case Problem::wrongLogin:
        _error = tx(QStringLiteral("The phone number or password is wrong"),
                    QStringLiteral("رقم الهاتف أو كلمة المرور غير صحيحة"));
        break;
    case Problem::tooMany:
        _error = tx(QStringLiteral("Too many tries. Wait a minute and try again."),
                    QStringLiteral("محاولات كثيرة. انتظر دقيقة ثم حاول."));
        break;
    case Problem::appOff:
        _error = tx(QStringLiteral("The new app is not switched on at your school yet. Ask the office "
                                   "to turn it on."),
                    QStringLiteral("التطبيق الجديد غير مفعّل في مدرستك بعد. اطلب من الإدارة تشغيله."));
        break;
    case Problem::noConnection:
        _error = couldNotConnectText();
        break;
    }

    _login->setVisible(!_codeStep);
    _loginHint->setVisible(!_codeStep);
    _password->setVisible(!_codeStep);
    _eye->setVisible(!_codeStep);
    _codeLine->setVisible(_codeStep);
    _code->setVisible(_codeStep);
    // The message goes under the password in the first step and under the code in the second, so
    // it always sits beside a visible field.
    _password->setError(_codeStep ? QString() : _error);
    _code->setError(_codeStep ? _error : QString());

    // Every control except Sign in is disabled while busy; Sign in takes the busy look from
    // setButtonBusy instead.
    for (QWidget *control : {static_cast<QWidget *>(_login->edit()),
                             static_cast<QWidget *>(_password->edit()), static_cast<QWidget *>(_eye),
                             static_cast<QWidget *>(_code->edit()), static_cast<QWidget *>(_changeSchool)})
        control->setEnabled(!_busy);
    setButtonBusy(_signIn, _busy);
}

void LoginScreen::_submit() {
    if (_busy) return;
    // The login is trimmed but the password is kept exactly as typed. An empty login or password
    // does nothing and shows no error.
    const QString login = _login->edit()->text().trimmed();
    const QString password = _password->edit()->text();
    if (login.isEmpty() || password.isEmpty()) return;
    std::optional<QString> code;
    // In the code step the code goes with the same login and password, which stay in their hidden
    // fields. Any spaces are stripped from the code first.
    if (_codeStep) code = _code->edit()->text().remove(QLatin1Char(' '));
    _signInTask(login, password, code);
}

QCoro::Task<> LoginScreen::_signInTask(QString login, QString password, std::optional<QString> code) {
    // Clearing the problem and rendering before the await shows the busy state at once.
    _busy = true;
    _problem = Problem::none;
    _render();
    // self turns null if the screen is destroyed during the request, and nothing after the await
    // touches a member before checking it.
    QPointer<LoginScreen> self(this);
    std::optional<LoginResult> result;
    std::optional<Problem> problem;
    try {
        auto signingIn = _session.login(login, password, code);
        result = co_await signingIn;
    } catch (const ApiException &error) {
        switch (error.failure) {
        case Failure::wrongLogin: {
            // A refusal whose errors name the field "student_app" means the school keeps students
            // out of the app, not a wrong password.
            const bool students = std::any_of(error.errors.begin(), error.errors.end(), [](const auto &field) {
                return field.first == QLatin1String("student_app");
            });
            problem = students ? Problem::studentApp : Problem::wrongLogin;
            break;
        }
        case Failure::tooMany: problem = Problem::tooMany; break;
        case Failure::appOff: problem = Problem::appOff; break;
        // Every other failure kind, including any not listed here, is shown as a connection
        // problem.
        default: problem = Problem::noConnection; break;
        }
    } catch (...) {
        // An unexpected exception still releases the busy state before it is rethrown.
        if (self) {
            _busy = false;
            _render();
        }
        throw;
    }
    if (!self) co_return;
    if (problem) {
        _problem = *problem;
    } else if (*result == LoginResult::ok) {
        _password->edit()->clear();
    } else if (*result == LoginResult::needsCode) {
        _codeStep = true;
    } else {
        _problem = Problem::wrongCode;
    }
    _busy = false;
    _render();
    // Focus moves only after _render has shown the code field, because a hidden widget cannot take
    // focus.
    if (!problem && result == LoginResult::needsCode) _code->edit()->setFocus();
}

}  // namespace pelorin
