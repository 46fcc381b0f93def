#pragma once
// The one image cache for the school's photos: files in a folder of the profile, refreshed after a
// week, bounded in size and in parallel downloads. Signing out empties it, so no photo of a
// signed-out user stays on the machine.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace pelorin {

class Session;

using PhotoHeaders = QList<QPair<QByteArray, QByteArray>>;

// The headers of one photo request: the bearer token goes only to the school's own address.
[[nodiscard]] PhotoHeaders photoHeaders(const Session &session, const QString &address);

class PhotoCache final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kKey = "pelorinPhotos";
    static constexpr std::chrono::seconds kStalePeriod{604800};
    static constexpr int kMaxEntries = 400;
    static constexpr int kMaxDownloads = 10;

    // `profileDir` is the run's profile folder; the photos live in its "pelorinPhotos" folder,
    // which is read on first use.
    explicit PhotoCache(const QString &profileDir, QObject *parent = nullptr);
    ~PhotoCache() override;

    // The photo's bytes: from the cache while fresh, else downloaded with `headers` (and kept).
    // Nothing when it cannot be had; a stale copy is answered when the refresh fails.
    QCoro::Task<std::optional<QByteArray>> get(QString address, PhotoHeaders headers = {});

    // Empties the cache, downloads in flight included; never fails.
    void clear();

    [[nodiscard]] QString folder() const { return _folder; }
    [[nodiscard]] int size();

Q_SIGNALS:
    // Internal: a download ended, waiters for the same photo may look again.
    void downloadEnded();

private:
    struct Entry {
        QString address;
        qint64 at = 0;    // when fetched, ms since the epoch (the program's clock)
        qint64 used = 0;  // strictly increasing use stamp: the smallest is evicted first
    };
    struct Slot {
        PhotoCache *cache;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { cache->_queue.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    void _open();
    void _touch(Entry &entry);
    void _scheduleSave();
    void _save();
    void _evict();
    void _release();
    [[nodiscard]] QString _fileOf(const QString &key) const;
    QCoro::Task<std::optional<QByteArray>> _download(QString address, PhotoHeaders headers);

    QString _folder;
    bool _opened = false;
    bool _saveScheduled = false;
    qint64 _lastStamp = 0;
    quint64 _generation = 0;
    std::map<QString, Entry> _entries;  // by file name (hash of the address)
    std::map<QString, int> _inFlight;   // by file name
    int _active = 0;
    std::deque<std::coroutine_handle<>> _queue;
    std::unique_ptr<QNetworkAccessManager> _network;
};

}  // namespace pelorin
