/*
 * Asks for a school code, normalizes it, looks it up through the injected Lookup and hands the
 * address it finds to the session. _submit checks the input and starts _lookUp. _lookUp marks the
 * screen busy, awaits the lookup, turns the outcome into a Problem and re-renders. _render turns
 * _problem into the error text, so the message follows language changes. takeScan is a second way
 * in: it either looks up a scanned code or chooses a scanned address directly after asking for
 * trust through the replaceable AskTrust.
 */
#include "features/onboarding/school_screen.h"

#include "core/api.h"
#include "core/school_code.h"
#include "core/session.h"
#include "l10n/app_localizations.h"
#include "widgets/dialogs.h"
#include "widgets/language_button.h"
#include "widgets/pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// This is the default AskTrust, and it returns askYesNo's answer. The host appears inside the
// question in both languages.
bool askTrustByDialog(QWidget *parent, const QString &host) {
    return askYesNo(parent, tx(QStringLiteral("This code opens a school address: ") + host +
                                   QStringLiteral("\nDo you trust this address?"),
                               QStringLiteral("هذا الرمز يفتح عنوان مدرسة: ") + host +
                                   QStringLiteral("\nهل تثق بهذا العنوان؟")));
}

}  // namespace

SchoolScreen::SchoolScreen(Session &session, Lookup lookup, QWidget *parent)
    : FormPage(parent), _session(session), _lookup(std::move(lookup)),
      _askTrust(&askTrustByDialog), _code(new TextField(this)), _continue(filledButton({}, this)) {
    topBar()->addWidget(new LanguageButton(session, this));

    QLineEdit *edit = _code->edit();
    // Codes and addresses are Latin whatever the language around them.
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignLeft);
    // Auto capitals and predictive text are turned off, so the code stays exactly as typed.
    edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhUrlCharactersOnly);
    form()->addWidget(_code);
    form()->addSpacing(6);
    form()->addWidget(_continue);
    // The camera scanner does not exist on the desktop, so there is no "Scan QR code" button.

    connect(edit, &QLineEdit::returnPressed, this, &SchoolScreen::_submit);
    connect(_continue, &QPushButton::clicked, this, &SchoolScreen::_submit);
    onLanguage(this, [this] { _render(); });
    edit->setFocus();
}

void SchoolScreen::_render() {
    heading()->setText(tx(QStringLiteral("Welcome to Pelorin"), QStringLiteral("أهلاً بك في بيلورين")));
    heading()->setAccessibleName(heading()->text());
    line()->setText(tx(QStringLiteral("Type your school's code as the office gave it to you."),
                       QStringLiteral("اكتب رمز مدرستك كما أعطتك إياه الإدارة.")));
    _code->setLabel(tx(QStringLiteral("School code"), QStringLiteral("رمز المدرسة")));
    _continue->setText(tx(QStringLiteral("Continue"), QStringLiteral("متابعة")));
    _continue->setAccessibleName(_continue->text());
    switch (_problem) {
    case Problem::none: _error.clear(); break;
    case Problem::notACode:
        _error = tx(QStringLiteral("The code is English letters and digits, like demo"),
                    QStringLiteral("الرمز أحرف إنكليزية وأرقام، مثل demo"));
        break;
    case Problem::noSchool:
        _error = tx(QStringLiteral("There is no school with this code"),
                    QStringLiteral("لا توجد مدرسة بهذا الرمز"));
        break;
    case Problem::noConnection:
        _error = couldNotConnectText();
        break;
    case Problem::notASchoolCode:
        _error = tx(QStringLiteral("This is not a school code"), QStringLiteral("هذا الرمز ليس رمز مدرسة"));
        break;
    }
    _code->setError(_error);
    _code->edit()->setEnabled(!_busy);
    setButtonBusy(_continue, _busy);
}

void SchoolScreen::_submit() {
    // A second press or Enter while a lookup is running is ignored.
    if (_busy) return;
    const auto code = normalizeCode(_code->edit()->text());
    // Input that normalizeCode rejects shows the notACode text without any network call.
    if (!code) {
        _problem = Problem::notACode;
        _render();
        return;
    }
    // Starts the lookup; its outcome shows later through _problem and _render.
    _lookUp(*code);
}

QCoro::Task<> SchoolScreen::_lookUp(QString code) {
    // Busy and a cleared problem are shown before the first await, so the field and button are
    // locked while the request is out.
    _busy = true;
    _problem = Problem::none;
    _render();
    // Every member access after an await is guarded by this pointer, because the screen can be
    // destroyed while the task is suspended.
    QPointer<SchoolScreen> self(this);
    Session *session = &_session;
    std::optional<QJsonObject> entry;
    bool failed = false;
    try {
        auto asking = _lookup(lookupUrl(code));
        entry = co_await asking;
    } catch (const ApiException &) {
        failed = true;
    } catch (...) {
        if (self) {
            _busy = false;
            _render();
        }
        throw;
    }
    // The screen went away meanwhile: nothing is chosen.
    if (!self) co_return;
    // A missing entry and an entry that addressFromDirectory cannot read both end as noSchool.
    const auto address = entry ? addressFromDirectory(*entry) : std::nullopt;
    if (failed) {
        _problem = Problem::noConnection;
    } else if (!address) {
        _problem = Problem::noSchool;
    } else {
        // A name is passed only when the entry's "name" is a JSON string; otherwise nullopt is
        // passed.
        std::optional<QString> name;
        const QJsonValue named = entry->value(QStringLiteral("name"));
        if (named.isString()) name = named.toString();
        auto choosing = session->chooseSchool(*address, name);
        co_await choosing;
        // Choosing a school can remove this screen, so the pointer is checked again before busy is
        // cleared.
        if (!self) co_return;
    }
    _busy = false;
    _render();
}

void SchoolScreen::takeScan(const QString &text) {
    const auto scan = fromScan(text);
    if (!scan) {
        _problem = Problem::notASchoolCode;
        _render();
        return;
    }
    // A scanned code goes into the field and is looked up the same way as a typed one.
    if (scan->code) {
        _code->edit()->setText(*scan->code);
        _lookUp(*scan->code);
        return;
    }
    // A scanned address asks first. Declining changes nothing, and no school name is passed.
    const QString host = QUrl(*scan->address).host();
    if (_askTrust(this, host)) _session.chooseSchool(*scan->address, std::nullopt);
}

}  // namespace pelorin
