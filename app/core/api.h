#pragma once
// The client of one school's REST interface and the one error type every screen handles.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace pelorin {

enum class Failure {
    offline,
    unauthorized,
    appOff,
    twoFactor,
    wrongLogin,
    mustChangePassword,
    tooMany,
    server,
};

[[nodiscard]] QString failureName(Failure failure);
// The failure a status outside 2xx stands for.
[[nodiscard]] Failure failureForStatus(int status);

// Field name → the server's texts for it, in the order the server listed the fields.
using FieldErrors = QList<QPair<QString, QStringList>>;

class ApiException final : public std::exception {
public:
    explicit ApiException(Failure failure, std::optional<QString> message = std::nullopt,
                          FieldErrors errors = {});

    Failure failure;
    std::optional<QString> message;
    FieldErrors errors;

    // The texts for one field, empty when the server named none.
    [[nodiscard]] QStringList errorsFor(const QString &field) const;
    // "ApiException(Failure.offline, message)", for logs.
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override { return _what.constData(); }

private:
    QByteArray _what;
};

// Reads an error answer's body: "message" when it is a string, "errors" when it is an object.
[[nodiscard]] ApiException exceptionFromBody(Failure failure, const QByteArray &body);

// The one text shown when a write fails: the server's first field error, else the generic one.
[[nodiscard]] QString apiError(const QString &localeName, const std::exception &error);

// One part of a multipart upload: a plain field when `fileName` is empty, else a file.
struct UploadPart {
    QString name;
    QByteArray data;
    QString fileName;
    QString contentType;
};
using UploadForm = QList<UploadPart>;

struct ApiTimeouts {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds send{20000};
    std::chrono::milliseconds receive{20000};
    std::chrono::milliseconds uploadSend{180000};
    std::chrono::milliseconds uploadReceive{60000};
};

class Api final : public std::enable_shared_from_this<Api> {
public:
    using TokenSupplier = std::function<std::optional<QString>()>;
    using LocaleSupplier = std::function<QString()>;

    static constexpr auto kAppVersion = "2.0.0";

    // `baseAddress` is the school's address without a trailing slash; calls go below
    // baseAddress + "/api/v1/". Make it with std::make_shared: a call in flight keeps it alive.
    Api(TokenSupplier tokenSupplier, QString baseAddress, LocaleSupplier localeSupplier);
    ~Api();
    Api(const Api &) = delete;
    Api &operator=(const Api &) = delete;

    QCoro::Task<QJsonObject> get(QString path);
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body = {});
    QCoro::Task<QJsonObject> put(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> del(QString path);
    QCoro::Task<QJsonObject> upload(QString path, UploadForm form);

    [[nodiscard]] QString baseAddress() const { return _base; }

    // The time limits of every Api made from now on; tests shorten them.
    static void setTimeouts(const ApiTimeouts &timeouts);
    [[nodiscard]] static ApiTimeouts timeouts();

private:
    struct Call {
        QByteArray method;
        QString path;
        std::optional<QJsonObject> body;
        std::optional<UploadForm> form;
    };
    QCoro::Task<QJsonObject> _send(Call call, int retries);
    QCoro::Task<QJsonObject> _once(Call call);

    TokenSupplier _token;
    LocaleSupplier _locale;
    QString _base;
    ApiTimeouts _timeouts;
    std::unique_ptr<QNetworkAccessManager> _network;
};

}  // namespace pelorin
