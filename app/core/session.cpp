/*
 * Holds the signed-in user's token and last user record, builds the school's Api lazily, and keeps
 * them in step with Storage. load runs first at start-up; login and choosePassword store the token
 * and then refresh the record, while signing out or a refused token clear both and emit
 * forgotLocally before changed. Choosing or changing the school drops the Api so the next api()
 * call builds one for the new address.
 */
#include "core/session.h"

#include "core/clock.h"

#include <QPointer>

namespace pelorin {

namespace {
constexpr auto kDevice = "Pelorin app";
// A second-factor code has at most this many characters; anything longer is a recovery code.
constexpr int kCodeLength = 6;
}  // namespace

Session::Session(Storage &storage, PlatformChannels *channels, QObject *parent)
    : QObject(parent), _storage(storage), _channels(channels) {}

QCoro::Task<> Session::load() {
    co_await _storage.adoptLegacySchool(_channels);
    _token = co_await _storage.readToken();
    _me = _storage.cachedMe();
    _meAt = _storage.cachedMeAt();
}

// Without a stored locale the code "ar" is used, the same fallback the Api's locale provider
// gives.
QString Session::locale() const { return _storage.localeCode().value_or(QStringLiteral("ar")); }

Api &Session::api() {
    if (!_api) {
        const auto url = schoolUrl();
        // Throws before any network call when Storage has no school address.
        if (!url) throw NoSchoolChosen();
        _api = _defaultApi(*url);
    }
    return *_api;
}

std::shared_ptr<Api> Session::_defaultApi(const QString &schoolUrl) {
    // A call still under way keeps its Api alive; it must not reach back into a gone session.
    QPointer<Session> self(this);
    return std::make_shared<Api>(
        [self]() -> std::optional<QString> {
            // The token is read on every request, so signing in or out takes effect without
            // rebuilding the Api.
            if (!self) return std::nullopt;
            return self->_token;
        },
        schoolUrl,
        [self] { return self ? self->locale() : QStringLiteral("ar"); });
}

QJsonObject Session::user() const {
    if (!_me) return {};
    return _me->value("user").toObject();
}

QJsonArray Session::children() const {
    if (!_me) return {};
    QJsonArray objects;
    for (const auto &child : _me->value("children").toArray())
        if (child.isObject()) objects.push_back(child);
    return objects;
}

std::optional<QString> Session::schoolName() const {
    // The name in the fresh user record wins over the one stored with the chosen school.
    if (_me) {
        const QJsonValue name = _me->value("school").toObject().value("name");
        if (name.isString()) return name.toString();
    }
    return _storage.schoolName();
}

bool Session::mustChangePassword() const {
    // Only the JSON value true counts; "true" or 1 do not.
    return user().value("must_change_password") == QJsonValue(true);
}

bool Session::feature(const QString &key) const {
    if (!_me) return false;
    return _me->value("features").toObject().value(key) == QJsonValue(true);
}

bool Session::screen(const QString &key) const {
    // Whatever the server grants, the driver's trip screens are not part of this program.
    if (key == QLatin1String("drive") || !_me) return false;
    return _me->value("screens").toArray().contains(QJsonValue(key));
}

QCoro::Task<> Session::refresh() {
    // Without a token nothing is asked and changed is not emitted.
    if (!_token) co_return;
    std::optional<QJsonObject> answer;
    std::optional<Failure> failure;
    try {
        answer = co_await api().get(QStringLiteral("me"));
    } catch (const ApiException &error) {
        // Only these four failures are handled here; any other ApiException reaches the caller.
        switch (error.failure) {
        case Failure::unauthorized:
        case Failure::mustChangePassword:
        case Failure::offline:
        case Failure::server:
            failure = error.failure;
            break;
        default:
            throw;
        }
    }
    if (answer) {
        _me = *answer;
        _meAt = clock().now();
        _isOffline = false;
        co_await _storage.cacheMe(*answer);
    } else {
        switch (*failure) {
        // A refused token signs out locally, dropping the record and the stored sign-in.
        case Failure::unauthorized:
            co_await _forgetLocally();
            break;
        // The flag is set in memory only and not cached, so the next successful refresh replaces
        // it.
        case Failure::mustChangePassword: {
            QJsonObject record = _me.value_or(QJsonObject{});
            QJsonObject user = record.value("user").toObject();
            user.insert("must_change_password", true);
            record.insert("user", user);
            _me = record;
            break;
        }
        // Offline and server failures keep the last record and mark the session offline.
        default:
            _isOffline = true;
            break;
        }
    }
    Q_EMIT changed();
}

QCoro::Task<LoginResult> Session::login(QString login, QString password,
                                        std::optional<QString> code) {
    QJsonObject body{{"login", login}, {"password", password}, {"device", kDevice}};
    // Codes of up to six characters go as code, longer ones as recovery_code: "123456" is a code,
    // "abcd-efgh-12" a recovery code; an empty code is not sent.
    if (code && !code->isEmpty())
        body.insert(code->size() <= kCodeLength ? "code" : "recovery_code", *code);
    QJsonObject answer;
    try {
        answer = co_await api().post(QStringLiteral("auth/login"), body);
    } catch (const ApiException &error) {
        if (error.failure != Failure::twoFactor) throw;
        // The server asking for a second factor means the code was wrong when one was given, else
        // that one is needed.
        co_return code ? LoginResult::wrongCode : LoginResult::needsCode;
    }
    const QJsonValue token = answer.value("token");
    if (!token.isString() || token.toString().isEmpty()) throw ApiException(Failure::server);
    co_await _signedIn(token.toString());
    co_return LoginResult::ok;
}

QCoro::Task<> Session::choosePassword(QString password, QString confirmation) {
    QJsonObject body;
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("password_confirmation"), confirmation);
    const QJsonObject answer = co_await api().post(QStringLiteral("auth/first-password"), body);
    const QJsonValue token = answer.value("token");
    if (!token.isString() || token.toString().isEmpty()) throw ApiException(Failure::server);
    co_await _signedIn(token.toString());
}

QCoro::Task<> Session::_signedIn(QString token) {
    _token = token;
    co_await _storage.writeToken(token);
    co_await refresh();
}

QCoro::Task<> Session::signOut() {
    if (_token) {
        QJsonObject body;
        if (const auto push = _storage.pushToken()) body.insert("push_token", *push);
        try {
            co_await api().post(QStringLiteral("auth/logout"), body);
        } catch (const ApiException &) {
            // Signing out works offline: the server forgets the token when it expires.
        }
    }
    // Local data is cleared whether or not the server was reached.
    co_await _forgetLocally();
    Q_EMIT changed();
}

QCoro::Task<> Session::_forgetLocally() {
    _token.reset();
    _me.reset();
    _meAt.reset();
    _isOffline = false;
    co_await _storage.clearSignIn();
    Q_EMIT forgotLocally();
}

QCoro::Task<> Session::chooseSchool(QString url, std::optional<QString> name) {
    // The write is started before the Api is dropped and changed emitted, and awaited last, so
    // listeners hear of the change before the write completes.
    auto written = _storage.setSchool(url, name);
    _api.reset();
    Q_EMIT changed();
    co_await written;
}

QCoro::Task<> Session::changeSchool() {
    // Signing out comes first, while the Api still points at the old school.
    co_await signOut();
    auto forgotten = _storage.forgetSchool();
    _api.reset();
    Q_EMIT changed();
    co_await forgotten;
}

QCoro::Task<> Session::setLocale(QString code) {
    auto written = _storage.setLocale(code);
    Q_EMIT changed();
    co_await written;
}

}  // namespace pelorin
