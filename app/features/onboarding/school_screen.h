#pragma once
// The first place of a fresh installation: the school code, looked up in the directory.

#include "features/auth/form_page.h"

#include <QJsonObject>
#include <QCoroTask>

#include <functional>
#include <optional>

class QPushButton;

namespace pelorin {

class Session;
class TextField;

class SchoolScreen final : public FormPage {
    Q_OBJECT
public:
    using Lookup = std::function<QCoro::Task<std::optional<QJsonObject>>(QString url)>;
    // Answers whether the user trusts the address whose host is given.
    using AskTrust = std::function<bool(QWidget *parent, const QString &host)>;

    SchoolScreen(Session &session, Lookup lookup, QWidget *parent = nullptr);

    // What a scanned code's text leads to. The desktop has no camera scanner, so nothing calls
    // this here but the tests; a platform with one hands the scanned text over this way.
    void takeScan(const QString &text);
    void setAskTrust(AskTrust ask) { _askTrust = std::move(ask); }

    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] TextField *codeField() const { return _code; }
    [[nodiscard]] QPushButton *continueButton() const { return _continue; }

private:
    void _submit();
    QCoro::Task<> _lookUp(QString code);
    void _render();

    Session &_session;
    Lookup _lookup;
    AskTrust _askTrust;
    TextField *_code;
    QPushButton *_continue;
    bool _busy = false;
    QString _error;
    // Which text `_error` is, so it follows a change of language.
    enum class Problem { none, notACode, noSchool, noConnection, notASchoolCode } _problem =
        Problem::none;
};

}  // namespace pelorin
