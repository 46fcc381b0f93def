/*
 * Keeps downloaded photos on disk, one file per address named by the SHA-1 hex of that address,
 * with an index file recording each file's address, download time and last use. get opens the
 * folder lazily and makes concurrent requests for one address wait for a single download. It
 * returns fresh files directly and otherwise downloads through a limited number of slots, falling
 * back to an outdated copy when the download fails. Least recently used files are evicted past
 * kMaxEntries, index writes are batched onto the event loop, and clear bumps a generation so
 * downloads begun earlier are discarded.
 */
#include "core/photo_cache.h"

#include "core/clock.h"
#include "core/session.h"
#include "core/signal_wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace pelorin {

namespace {

constexpr auto kIndexFile = "index.json";
constexpr int kTransferTimeoutMs = 30000;

QString keyOf(const QString &address) {
    return QString::fromLatin1(
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool carriesToken(const PhotoHeaders &headers) {
    return std::any_of(headers.begin(), headers.end(), [](const auto &header) {
        return header.first.compare("Authorization", Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

PhotoHeaders photoHeaders(const Session &session, const QString &address) {
    const auto school = session.schoolUrl();
    const auto &token = session.token();
    // With no school or no token there is no header, and the photo is requested without one.
    if (!school || !token) return {};
    QString base = *school;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base.isEmpty() || !address.startsWith(base)) return {};
    // "https://school.example" must not vouch for "https://school.example.other.net".
    const QStringView rest = QStringView(address).mid(base.size());
    if (!rest.isEmpty() && !rest.startsWith(u'/') && !rest.startsWith(u'?') &&
        !rest.startsWith(u'#'))
        return {};
    return {{QByteArray("Authorization"), "Bearer " + token->toUtf8()}};
}

PhotoCache::PhotoCache(const QString &profileDir, QObject *parent)
    : QObject(parent),
      _folder(QDir(profileDir).filePath(QString::fromLatin1(kKey))),
      _network(std::make_unique<QNetworkAccessManager>()) {
    _network->setAutoDeleteReplies(false);
}

// A save still waiting for its timer is done now, since a single-shot timer with this as context
// does not fire once the object is gone.
PhotoCache::~PhotoCache() {
    if (_saveScheduled) _save();
}

QString PhotoCache::_fileOf(const QString &key) const {
    return QDir(_folder).filePath(key);
}

int PhotoCache::size() {
    _open();
    return int(_entries.size());
}

void PhotoCache::_open() {
    if (_opened) return;
    _opened = true;
    QDir folder(_folder);
    QFile index(folder.filePath(QString::fromLatin1(kIndexFile)));
    if (index.open(QIODevice::ReadOnly)) {
        const auto photos =
            QJsonDocument::fromJson(index.readAll()).object().value("photos").toArray();
        for (const auto &item : photos) {
            const QJsonObject photo = item.toObject();
            const QString key = photo.value("file").toString();
            // Entries whose file is gone are dropped, and the largest use stamp is remembered so
            // new stamps continue above it.
            if (key.isEmpty() || !QFile::exists(folder.filePath(key))) continue;
            Entry entry{photo.value("address").toString(), qint64(photo.value("at").toDouble()),
                        qint64(photo.value("used").toDouble())};
            _lastStamp = std::max(_lastStamp, entry.used);
            _entries[key] = entry;
        }
    }
    // Files the index does not know (a run that ended before saving it) would never be evicted.
    for (const QString &name : folder.entryList(QDir::Files)) {
        if (name != QLatin1String(kIndexFile) && !_entries.count(name)) folder.remove(name);
    }
    _evict();
}

void PhotoCache::_touch(Entry &entry) {
    // Stamps strictly increase even when the clock repeats or goes back: with the last stamp 5000
    // and now 4990, the new stamp is 5001. Eviction relies on this order.
    _lastStamp = std::max(clock().nowMs(), _lastStamp + 1);
    entry.used = _lastStamp;
    _scheduleSave();
}

void PhotoCache::_scheduleSave() {
    if (_saveScheduled) return;
    _saveScheduled = true;
    // Many photos arrive together; one index write covers them all.
    QTimer::singleShot(0, this, [this] {
        // clear() resets the flag, so a save queued before it does not write the index again.
        if (_saveScheduled) _save();
    });
}

void PhotoCache::_save() {
    _saveScheduled = false;
    // With no entries and no folder, as right after clear(), nothing is written, so the folder is
    // not recreated.
    if (_entries.empty() && !QDir(_folder).exists()) return;
    QDir().mkpath(_folder);
    QJsonArray photos;
    for (const auto &[key, entry] : _entries) {
        photos.push_back(QJsonObject{{"file", key},
                                     {"address", entry.address},
                                     {"at", double(entry.at)},
                                     {"used", double(entry.used)}});
    }
    QSaveFile index(QDir(_folder).filePath(QString::fromLatin1(kIndexFile)));
    if (!index.open(QIODevice::WriteOnly)) return;
    index.write(QJsonDocument(QJsonObject{{"photos", photos}}).toJson(QJsonDocument::Compact));
    // QSaveFile replaces the old index only when commit succeeds, so a failed write leaves the
    // previous one in place.
    index.commit();
}

void PhotoCache::_evict() {
    bool changed = false;
    // Each pass scans all entries for the smallest use stamp and deletes that file and entry.
    while (int(_entries.size()) > kMaxEntries) {
        const auto oldest = std::min_element(
            _entries.begin(), _entries.end(),
            [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
        QFile::remove(_fileOf(oldest->first));
        _entries.erase(oldest);
        changed = true;
    }
    if (changed) _scheduleSave();
}

void PhotoCache::clear() {
    // Downloads already under way compare the generation when they end and are not stored.
    ++_generation;
    _entries.clear();
    _opened = true;
    _saveScheduled = false;
    QDir(_folder).removeRecursively();
}

void PhotoCache::_release() {
    if (_queue.empty()) {
        --_active;
        return;
    }
    // The slot passes straight to the next in line; it resumes from the event loop, not from
    // inside the download that just ended.
    const auto next = _queue.front();
    _queue.pop_front();
    QTimer::singleShot(0, this, [next] { next.resume(); });
}

QCoro::Task<std::optional<QByteArray>> PhotoCache::get(QString address, PhotoHeaders headers) {
    _open();
    const QString key = keyOf(address);
    // The same photo is already on its way (a feed showing one face many times): wait for it.
    while (_inFlight.count(key)) co_await nextSignal(this, &PhotoCache::downloadEnded);

    std::optional<QByteArray> stale;
    if (const auto it = _entries.find(key); it != _entries.end()) {
        QFile file(_fileOf(key));
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            _touch(it->second);
            const qint64 age = clock().nowMs() - it->second.at;
            // A copy younger than kStalePeriod is returned without touching the network; an older
            // one is kept only as a fallback if the new download fails.
            if (age < std::chrono::milliseconds(kStalePeriod).count()) co_return bytes;
            stale = std::move(bytes);
        } else {
            // An entry whose file cannot be read is forgotten and fetched again.
            _entries.erase(it);
            _scheduleSave();
        }
    }

    const quint64 generation = _generation;
    // The count makes other calls for this address wait; it is removed once no call is downloading
    // it.
    ++_inFlight[key];
    auto download = _download(address, std::move(headers));
    std::optional<QByteArray> bytes = co_await download;
    if (--_inFlight[key] == 0) _inFlight.erase(key);

    // A download that began before clear() belongs to the user who just left: not kept.
    if (bytes && generation == _generation) {
        QDir().mkpath(_folder);
        QSaveFile file(_fileOf(key));
        if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() &&
            file.commit()) {
            Entry entry{address, clock().nowMs(), 0};
            _touch(entry);
            _entries[key] = entry;
            _evict();
        }
    }
    // Emitted on failure too, so waiting calls wake, find no entry and download themselves.
    Q_EMIT downloadEnded();
    if (bytes) co_return bytes;
    co_return stale;
}

QCoro::Task<std::optional<QByteArray>> PhotoCache::_download(QString address,
                                                             PhotoHeaders headers) {
    // A slot is taken directly only when one is free and nobody is queued, so waiting downloads
    // keep their order.
    if (_active < kMaxDownloads && _queue.empty()) {
        ++_active;
    } else {
        Slot slot{this};
        co_await slot;
    }

    const QUrl url(address);
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    // The transfer is aborted when no data moves for kTransferTimeoutMs, 30 seconds.
    request.setTransferTimeout(kTransferTimeoutMs);
    // The token may follow a redirect only within the school's own origin.
    if (carriesToken(headers))
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = _network->get(request);
    if (!reply->isFinished()) co_await nextSignal(reply, &QNetworkReply::finished);
    reply->deleteLater();
    // The slot is freed as soon as the reply finishes, before its body is read; deleteLater keeps
    // the reply usable until control returns to the event loop.
    _release();

    // A missing status reads as 0, and any network error or status outside 2xx gives no bytes.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        co_return std::nullopt;
    co_return reply->readAll();
}

}  // namespace pelorin
