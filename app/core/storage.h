#pragma once
// The one gateway to what the program keeps between runs: the preferences (held in memory, written
// to disk in order behind the scenes) and the secure store, which holds only the sign-in token.

#include "core/platform.h"
#include "core/store_file.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pelorin {

struct CacheEntry {
    QDateTime at;
    QJsonObject data;
};

// A write that could not be written to the disk.
class StorageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Storage final : public QObject {
    Q_OBJECT
public:
    // Loads the preferences file at `file` into memory. A damaged file is moved aside (one warning
    // line) and a fresh one started; throws StorageError only when no store can be made at all.
    [[nodiscard]] static std::unique_ptr<Storage> open(const QString &file, SecureStore &secure);
    ~Storage() override;

    // School.
    [[nodiscard]] std::optional<QString> schoolUrl() const;
    [[nodiscard]] std::optional<QString> schoolName() const;
    QCoro::Task<> setSchool(QString url, std::optional<QString> name);
    QCoro::Task<> forgetSchool();
    QCoro::Task<> adoptLegacySchool(PlatformChannels *channels);

    // Language and display.
    [[nodiscard]] std::optional<QString> localeCode() const;
    QCoro::Task<> setLocale(QString code);
    QCoro::Task<> setTextSize(QString name);
    QCoro::Task<> setAppearance(QString name);
    [[nodiscard]] std::optional<QString> textSizeName() const;
    [[nodiscard]] std::optional<QString> appearanceName() const;

    // The user record.
    QCoro::Task<> cacheMe(QJsonObject record);
    [[nodiscard]] std::optional<QJsonObject> cachedMe() const;
    [[nodiscard]] std::optional<QDateTime> cachedMeAt() const;

    // Cached copies of REST reads.
    [[nodiscard]] std::optional<CacheEntry> readCache(const QString &path) const;
    QCoro::Task<> writeCache(QString path, QJsonObject data);

    // Writes waiting in the outbox, in the store's key order.
    [[nodiscard]] std::vector<std::pair<QString, QJsonObject>> outbox() const;
    [[nodiscard]] std::optional<QJsonObject> queued(const QString &path) const;
    QCoro::Task<> queue(QString path, QJsonObject body);
    QCoro::Task<> unqueue(QString path);

    // Sign-in.
    [[nodiscard]] std::optional<QString> pushToken() const;
    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<> writeToken(QString token);
    QCoro::Task<> clearSignIn();

    // Plain access, for the keys above and for tests.
    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    [[nodiscard]] QStringList keys() const;
    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> setInt(QString key, qint64 value);
    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> remove(QString key);

    // Completes once every change made so far is on the disk.
    QCoro::Task<> flushed();
    // Blocks until every change made so far is on the disk (shutdown, benchmarks).
    void drain();

Q_SIGNALS:
    void committed(quint64 upTo);

private:
    Storage(std::unique_ptr<StoreFile> file, PrefMap rows, SecureStore &secure);
    // Changes memory at once and queues the disk write; answers the change's sequence number.
    quint64 _apply(const QString &key, std::optional<PrefValue> value);
    QCoro::Task<> _waitFor(quint64 sequence);
    void _batchWritten(std::size_t count, std::optional<QString> error);

    struct Failure {
        quint64 first;
        quint64 last;
        QString error;
    };

    std::unique_ptr<StoreFile> _file;
    PrefMap _rows;
    SecureStore &_secure;
    quint64 _queued = 0;
    quint64 _written = 0;
    std::vector<Failure> _failures;
};

inline constexpr auto kOutboxPrefix = "cache.outbox:";

}  // namespace pelorin
