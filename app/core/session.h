#pragma once
// Who is signed in at which school, and what that user may see.

#include "core/api.h"
#include "core/storage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

enum class LoginResult { ok, needsCode, wrongCode };

// Asked for the Api before a school was chosen; the router never lets that happen.
class NoSchoolChosen final : public std::logic_error {
public:
    NoSchoolChosen() : std::logic_error("No school chosen") {}
};

class Session final : public QObject {
    Q_OBJECT
public:
    explicit Session(Storage &storage, PlatformChannels *channels = nullptr,
                     QObject *parent = nullptr);

    // Start-up only: the legacy school, the token and the last user record; no network.
    QCoro::Task<> load();

    [[nodiscard]] Storage &storage() const { return _storage; }
    [[nodiscard]] const std::optional<QString> &token() const { return _token; }
    [[nodiscard]] const std::optional<QJsonObject> &me() const { return _me; }
    [[nodiscard]] const std::optional<QDateTime> &meAt() const { return _meAt; }
    [[nodiscard]] bool isOffline() const { return _isOffline; }

    [[nodiscard]] std::optional<QString> schoolUrl() const { return _storage.schoolUrl(); }
    [[nodiscard]] QString locale() const;
    // The Api of the chosen school; throws NoSchoolChosen without one.
    [[nodiscard]] Api &api();
    [[nodiscard]] QJsonObject user() const;
    [[nodiscard]] QJsonArray children() const;
    [[nodiscard]] std::optional<QString> schoolName() const;
    [[nodiscard]] bool mustChangePassword() const;
    [[nodiscard]] bool feature(const QString &key) const;
    [[nodiscard]] bool screen(const QString &key) const;

    QCoro::Task<> refresh();
    QCoro::Task<LoginResult> login(QString login, QString password, std::optional<QString> code);
    QCoro::Task<> choosePassword(QString password, QString confirmation);
    QCoro::Task<> signOut();
    QCoro::Task<> chooseSchool(QString url, std::optional<QString> name);
    QCoro::Task<> changeSchool();
    QCoro::Task<> setLocale(QString code);

Q_SIGNALS:
    void changed();
    // The signed-in data was dropped (sign-out or a refused token); caches outside the store
    // (the school photos) follow.
    void forgotLocally();

private:
    QCoro::Task<> _signedIn(QString token);
    QCoro::Task<> _forgetLocally();
    std::shared_ptr<Api> _defaultApi(const QString &schoolUrl);

    Storage &_storage;
    PlatformChannels *_channels;
    std::optional<QString> _token;
    std::optional<QJsonObject> _me;
    std::optional<QDateTime> _meAt;
    bool _isOffline = false;
    std::shared_ptr<Api> _api;
};

}  // namespace pelorin
