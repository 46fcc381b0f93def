/*
 * Sends the program's JSON calls to one school's server and turns every non-2xx answer, timeout or
 * lost connection into an ApiException. The public verbs wrap their arguments in a Call for _send,
 * which retries offline failures only for GET and waits on the shared clock between tries. _once
 * builds and sends one request under a watchdog timer and decodes the answer. exceptionFromBody
 * reads an error body and keeps the server's field order through memberOrder, and apiError picks
 * the text shown for a failed write.
 */
#include "core/api.h"

#include "core/clock.h"
#include "core/json_order.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QCoroNetworkReply>

namespace pelorin {

namespace {

// Copied into each Api when it is constructed, so setTimeouts changes only instances made
// afterwards.
ApiTimeouts gTimeouts;

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply) reply->deleteLater();
    }
};

// Turns one item of a field's error list into text: strings as they are, numbers through
// QString::number (3.0 gives "3"), booleans and null as their JSON words, arrays and objects as
// compact JSON.
QString textOf(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    default:
        return QString::fromUtf8(
            value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
}

}  // namespace

QString failureName(Failure failure) {
    switch (failure) {
    case Failure::offline: return QStringLiteral("offline");
    case Failure::unauthorized: return QStringLiteral("unauthorized");
    case Failure::appOff: return QStringLiteral("appOff");
    case Failure::twoFactor: return QStringLiteral("twoFactor");
    case Failure::wrongLogin: return QStringLiteral("wrongLogin");
    case Failure::mustChangePassword: return QStringLiteral("mustChangePassword");
    case Failure::tooMany: return QStringLiteral("tooMany");
    case Failure::server: return QStringLiteral("server");
    }
    return QStringLiteral("server");
}

// Any status not listed here, 500 or 400 for instance, counts as a server failure.
Failure failureForStatus(int status) {
    switch (status) {
    case 401: return Failure::unauthorized;
    case 404: return Failure::appOff;
    case 409: return Failure::twoFactor;
    case 422: return Failure::wrongLogin;
    case 423: return Failure::mustChangePassword;
    case 429: return Failure::tooMany;
    default: return Failure::server;
    }
}

// _what is built once here from toString, so the pointer what() returns stays valid for as long as
// the exception lives.
ApiException::ApiException(Failure failure_, std::optional<QString> message_, FieldErrors errors_)
    : failure(failure_), message(std::move(message_)), errors(std::move(errors_)),
      _what(toString().toUtf8()) {}

QStringList ApiException::errorsFor(const QString &field) const {
    for (const auto &[name, texts] : errors)
        if (name == field) return texts;
    return {};
}

QString ApiException::toString() const {
    return QStringLiteral("ApiException(Failure.%1, %2)")
        .arg(failureName(failure), message.value_or(QStringLiteral("null")));
}

ApiException exceptionFromBody(Failure failure, const QByteArray &body) {
    const auto document = QJsonDocument::fromJson(body);
    // Any body that is not a JSON object gives the bare failure, without message or errors.
    if (!document.isObject()) return ApiException(failure);
    const QJsonObject object = document.object();
    std::optional<QString> message;
    if (object.value("message").isString()) message = object.value("message").toString();
    FieldErrors errors;
    const QJsonValue fields = object.value("errors");
    if (fields.isObject()) {
        const QJsonObject map = fields.toObject();
        // QJsonObject sorts its keys, so the order is read from the raw text; when that order
        // cannot account for every key (for example it came back empty), the sorted keys are used
        // instead.
        QStringList order = memberOrder(body, QStringLiteral("errors"));
        if (order.size() != map.size()) order = map.keys();
        for (const auto &name : order) {
            const QJsonValue value = map.value(name);
            QStringList texts;
            // An array keeps each item, with non-strings turned into text by textOf (["Too short",
            // 5] gives "Too short" and "5"); a single string becomes a one-item list; any other
            // value drops the field entirely.
            if (value.isArray()) {
                for (const auto &item : value.toArray()) texts.push_back(textOf(item));
            } else if (value.isString()) {
                texts.push_back(value.toString());
            } else {
                continue;
            }
            errors.push_back({name, texts});
        }
    }
    return ApiException(failure, std::move(message), std::move(errors));
}

// Only an ApiException with at least one field text gives server wording, its first field's first
// text; anything else gets the fixed message, in English only when the locale name is exactly
// "en".
QString apiError(const QString &localeName, const std::exception &error) {
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        if (!api->errors.isEmpty() && !api->errors.first().second.isEmpty())
            return api->errors.first().second.first();
    }
    return localeName == QLatin1String("en")
               ? QStringLiteral("Not sent. Check the internet and try again.")
               : QStringLiteral("لم تُرسل. تحقّق من الإنترنت وحاول ثانية.");
}

void Api::setTimeouts(const ApiTimeouts &timeouts) { gTimeouts = timeouts; }
ApiTimeouts Api::timeouts() { return gTimeouts; }

// Trailing slashes are stripped, so a base ending in "//" loses both and base + "/api/v1/" + path
// never doubles a slash.
Api::Api(TokenSupplier tokenSupplier, QString baseAddress, LocaleSupplier localeSupplier)
    : _token(std::move(tokenSupplier)), _locale(std::move(localeSupplier)),
      _base(std::move(baseAddress)), _timeouts(gTimeouts),
      _network(std::make_unique<QNetworkAccessManager>()) {
    while (_base.endsWith(QLatin1Char('/'))) _base.chop(1);
    // Qt would carry the Authorization header along a redirect to any host; only the school's
    // own origin may ever see the token.
    _network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // The manager does not free replies; each is owned by a ReplyDeleter in _once and released
    // after its status and body are read.
    _network->setAutoDeleteReplies(false);
}

Api::~Api() = default;

// Holding a shared pointer to this keeps the Api alive until the coroutine ends, even if its owner
// lets go; the Api must already be owned by a shared_ptr, or shared_from_this throws.
QCoro::Task<QJsonObject> Api::get(QString path) {
    auto keep = shared_from_this();
    Call call{"GET", std::move(path), std::nullopt, std::nullopt};
    // Reads are retried up to twice on an offline failure; the writes below pass 0, so a lost
    // connection reaches their caller at once.
    co_return co_await _send(std::move(call), 2);
}

QCoro::Task<QJsonObject> Api::post(QString path, QJsonObject body) {
    auto keep = shared_from_this();
    Call call{"POST", std::move(path), std::move(body), std::nullopt};
    co_return co_await _send(std::move(call), 0);
}

QCoro::Task<QJsonObject> Api::put(QString path, QJsonObject body) {
    auto keep = shared_from_this();
    Call call{"PUT", std::move(path), std::move(body), std::nullopt};
    co_return co_await _send(std::move(call), 0);
}

QCoro::Task<QJsonObject> Api::del(QString path) {
    auto keep = shared_from_this();
    Call call{"DELETE", std::move(path), QJsonObject{}, std::nullopt};
    co_return co_await _send(std::move(call), 0);
}

QCoro::Task<QJsonObject> Api::upload(QString path, UploadForm form) {
    auto keep = shared_from_this();
    Call call{"POST", std::move(path), std::nullopt, std::move(form)};
    co_return co_await _send(std::move(call), 0);
}

// Example with retries 2: attempt 0 fails offline, wait 1 s; attempt 1 fails offline, wait 3 s;
// attempt 2 fails offline and is rethrown, so at most three tries. Any other failure is rethrown
// at once.
QCoro::Task<QJsonObject> Api::_send(Call call, int retries) {
    for (int attempt = 0;; ++attempt) {
        try {
            co_return co_await _once(call);
        } catch (const ApiException &error) {
            if (error.failure != Failure::offline || attempt >= retries) throw;
        }
        const std::chrono::milliseconds wait(attempt == 0 ? 1000 : 3000);
        co_await clock().sleep(wait);
    }
}

QCoro::Task<QJsonObject> Api::_once(Call call) {
    QNetworkRequest request(QUrl(_base + QStringLiteral("/api/v1/") + call.path));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-App-Version", kAppVersion);
    // No Authorization header is sent when there is no token supplier or it yields nothing;
    // without a locale supplier the language sent is "ar".
    if (const auto token = _token ? _token() : std::nullopt)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("Accept-Language", (_locale ? _locale() : QStringLiteral("ar")).toUtf8());

    const bool isUpload = call.form.has_value();
    const auto sendLimit = isUpload ? _timeouts.uploadSend : _timeouts.send;
    const auto receiveLimit = isUpload ? _timeouts.uploadReceive : _timeouts.receive;

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    if (isUpload) {
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &part : *call.form) {
            QHttpPart piece;
            QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(part.name);
            if (!part.fileName.isEmpty()) {
                disposition += QStringLiteral("; filename=\"%1\"").arg(part.fileName);
                piece.setHeader(QNetworkRequest::ContentTypeHeader,
                                part.contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                           : part.contentType);
            }
            piece.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            piece.setBody(part.data);
            multipart->append(piece);
        }
        reply.reset(_network->post(request, multipart));
        // The multipart must outlive the send, so the reply becomes its parent and it is freed
        // together with the reply.
        multipart->setParent(reply.get());
    } else if (call.body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QByteArray data = QJsonDocument(*call.body).toJson(QJsonDocument::Compact);
        reply.reset(_network->sendCustomRequest(request, call.method, data));
    } else {
        reply.reset(_network->sendCustomRequest(request, call.method));
    }

    // The connect, send and receive limits: each phase restarts the watchdog with its own limit,
    // and any progress within a phase restarts it again.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    // Expiry marks the call as timed out before aborting, so the aborted reply is reported as
    // offline whatever status it may hold.
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&] {
        timedOut = true;
        reply->abort();
    });
    // Upload progress with bytes sent moves the watchdog to the send limit; the request being
    // sent, headers arriving and download progress move it to the receive limit. Each restart
    // grants the full limit again, so a slow but moving transfer does not time out.
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &watchdog,
                     [&](qint64 sent, qint64) {
                         if (sent > 0) watchdog.start(sendLimit);
                     });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &watchdog,
                     [&] { watchdog.start(receiveLimit); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &watchdog,
                     [&] { watchdog.start(receiveLimit); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &watchdog,
                     [&](qint64, qint64) { watchdog.start(receiveLimit); });
    watchdog.start(_timeouts.connect);

    if (!reply->isFinished()) co_await reply.get();
    watchdog.stop();
    QObject::disconnect(reply.get(), nullptr, &watchdog, nullptr);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means the request got no answer (a network error or the watchdog's abort);
    // that counts as offline, which _send may retry.
    if (timedOut || !status.isValid()) throw ApiException(Failure::offline);
    const QByteArray body = reply->readAll();
    const int code = status.toInt();
    if (code < 200 || code >= 300) throw exceptionFromBody(failureForStatus(code), body);

    // A 2xx with an empty or literal null body yields an empty object; unparseable text or a
    // top-level array or scalar counts as a server failure.
    if (body.trimmed().isEmpty() || body.trimmed() == "null") co_return QJsonObject{};
    QJsonParseError parseError{};
    const auto document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) throw ApiException(Failure::server);
    if (document.isNull()) co_return QJsonObject{};
    if (!document.isObject()) throw ApiException(Failure::server);
    co_return document.object();
}

}  // namespace pelorin
