/*
 * Keeps every preference in an in-memory map and mirrors each change to a StoreFile, whose writer
 * thread reports finished batches back to this object's thread. Each change gets a sequence number
 * from _apply. _batchWritten advances _written by the batch size and records failed ranges.
 * _waitFor suspends until _written reaches a given number, then throws if that number fell in a
 * failed range. Reads never wait for the disk, and the sign-in token goes to the secure store
 * instead of the map.
 */
#include "core/storage.h"

#include "core/clock.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include "core/signal_wait.h"

namespace pelorin {

namespace {

constexpr auto kSchoolUrl = "school.url";
constexpr auto kSchoolName = "school.name";
constexpr auto kLocale = "locale";
constexpr auto kDisplayText = "display.text";
constexpr auto kDisplayTheme = "display.theme";
constexpr auto kMeJson = "me.json";
constexpr auto kMeAt = "me.at";
constexpr auto kPushToken = "push.token";
constexpr auto kLegacyChecked = "legacy.checked";
// Prefix for cached copies; kOutboxPrefix in the header starts with it, so outbox rows fall in the
// same key range.
constexpr auto kCachePrefix = "cache.";
constexpr auto kTokenEntry = "token";

// A value this program did not write (a damaged store) reads as absent.
std::optional<QJsonObject> decodeObject(const QString &text) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

QString encode(const QJsonObject &object) {
    // The compact form keeps the stored text on one line; decodeObject reads it back.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

// StoreFile::open fills rows and may set warning; its exceptions are rethrown as StorageError so
// callers catch one type.
std::unique_ptr<Storage> Storage::open(const QString &file, SecureStore &secure) {
    PrefMap rows;
    QString warning;
    std::unique_ptr<StoreFile> store;
    try {
        store = StoreFile::open(file, rows, &warning);
    } catch (const std::exception &error) {
        throw StorageError(error.what());
    }
    if (!warning.isEmpty()) qWarning().noquote() << warning;
    return std::unique_ptr<Storage>(new Storage(std::move(store), std::move(rows), secure));
}

Storage::Storage(std::unique_ptr<StoreFile> file, PrefMap rows, SecureStore &secure)
    : _file(std::move(file)), _rows(std::move(rows)), _secure(secure) {
    // The batch callback runs on the writer thread, so it only posts a queued call to this
    // object's thread. The QPointer, checked when that call runs, drops a report that arrives
    // after the Storage is gone.
    QPointer<Storage> self(this);
    _file->setOnBatch([self](std::size_t count, std::optional<QString> error) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, count, error] {
                if (self) self->_batchWritten(count, error);
            },
            Qt::QueuedConnection);
    });
}

// Resetting first stops the writer while every other member still exists; StoreFile's destructor
// lets its thread write everything still queued before it returns.
Storage::~Storage() { _file.reset(); }

// --- plain access --------------------------------------------------------------------------

std::optional<QString> Storage::getString(const QString &key) const {
    auto it = _rows.find(key);
    if (it == _rows.end()) return std::nullopt;
    // A key holding another kind reads as absent: getString on an integer row gives nullopt, not a
    // conversion; getInt and getBool behave the same way.
    if (const auto *text = std::get_if<QString>(&it->second)) return *text;
    return std::nullopt;
}

std::optional<qint64> Storage::getInt(const QString &key) const {
    auto it = _rows.find(key);
    if (it == _rows.end()) return std::nullopt;
    if (const auto *number = std::get_if<qint64>(&it->second)) return *number;
    return std::nullopt;
}

std::optional<bool> Storage::getBool(const QString &key) const {
    auto it = _rows.find(key);
    if (it == _rows.end()) return std::nullopt;
    if (const auto *flag = std::get_if<bool>(&it->second)) return *flag;
    return std::nullopt;
}

// Keys come out in the map's sorted order.
QStringList Storage::keys() const {
    QStringList all;
    all.reserve(qsizetype(_rows.size()));
    for (const auto &[key, value] : _rows) all.push_back(key);
    return all;
}

// These are plain functions, not coroutines: the change is made before they return, and the task
// they answer only waits for the disk.
QCoro::Task<> Storage::setString(QString key, QString value) { return _waitFor(_apply(key, value)); }
QCoro::Task<> Storage::setInt(QString key, qint64 value) { return _waitFor(_apply(key, value)); }
QCoro::Task<> Storage::setBool(QString key, bool value) { return _waitFor(_apply(key, value)); }
QCoro::Task<> Storage::remove(QString key) { return _waitFor(_apply(key, std::nullopt)); }

quint64 Storage::_apply(const QString &key, std::optional<PrefValue> value) {
    // Memory first, so a read in the same turn sees the change; the disk follows in order.
    if (value)
        _rows[key] = *value;
    else
        _rows.erase(key);
    _file->enqueue(key, std::move(value));
    // Numbers start at 1 and rise by one per change. Because StoreFile writes changes in queue
    // order, the Nth change queued is the Nth counted by _batchWritten.
    return ++_queued;
}

void Storage::_batchWritten(std::size_t count, std::optional<QString> error) {
    // Batches arrive in order, so a batch of count changes covers sequences _written+1 to
    // _written+count. Example: with _written at 4, a failed batch of 3 records the range 5 to 7
    // and moves _written to 7. The memory map keeps those changes even though the disk does not.
    if (error) _failures.push_back({_written + 1, _written + count, *error});
    _written += count;
    Q_EMIT committed(_written);
}

// Loops because committed fires for every batch, and one batch may stop short of the sequence.
// Failures are checked only after the wait, and only for this sequence: waiting for 6 throws when
// a recorded range 5 to 7 holds it. A sequence of 0, or one already written, returns without
// suspending.
QCoro::Task<> Storage::_waitFor(quint64 sequence) {
    while (_written < sequence) co_await nextSignal(this, &Storage::committed);
    for (const auto &failure : _failures)
        if (sequence >= failure.first && sequence <= failure.last)
            throw StorageError(failure.error.toStdString());
}

// Waits for the latest sequence handed out, so it raises only if the batch holding that last
// change failed.
QCoro::Task<> Storage::flushed() { return _waitFor(_queued); }

// Blocks the calling thread; committed signals for the drained batches still arrive later through
// the event loop.
void Storage::drain() { _file->drain(); }

// --- school --------------------------------------------------------------------------------

std::optional<QString> Storage::schoolUrl() const { return getString(kSchoolUrl); }
std::optional<QString> Storage::schoolName() const { return getString(kSchoolName); }

QCoro::Task<> Storage::setSchool(QString url, std::optional<QString> name) {
    _apply(kSchoolUrl, url);
    std::optional<PrefValue> stored;
    // An absent or empty name removes the stored name rather than storing an empty string.
    if (name && !name->isEmpty()) stored = *name;
    // Waiting on the name's sequence also waits for the URL, which was queued just before it.
    const quint64 last = _apply(kSchoolName, stored);
    co_await _waitFor(last);
}

// The two removals are not awaited here; clearSignIn's final wait has a later sequence, so it
// covers them. If the token removal inside clearSignIn throws, the school is already gone from
// memory.
QCoro::Task<> Storage::forgetSchool() {
    _apply(kSchoolUrl, std::nullopt);
    _apply(kSchoolName, std::nullopt);
    co_await clearSignIn();
}

QCoro::Task<> Storage::adoptLegacySchool(PlatformChannels *channels) {
    // Nothing to do when a school is already chosen or an earlier attempt set the flag.
    if (schoolUrl()) co_return;
    if (getBool(kLegacyChecked).value_or(false)) co_return;
    // Marked before trying, so the attempt is made once per installation whatever happens.
    const quint64 marked = _apply(kLegacyChecked, true);
    // Stays an invalid QVariant when channels is null or the call throws one of the two errors
    // caught below, so the string check that follows fails and nothing is adopted.
    QVariant answer;
    try {
        if (channels) {
            auto asked = channels->invoke(QStringLiteral("pelorin/legacy"), QStringLiteral("schoolUrl"));
            answer = co_await asked;
        }
    } catch (const MissingPlugin &) {
        // No host answers this on the desktop: nothing to adopt.
    } catch (const PlatformError &) {
    }
    if (answer.typeId() == QMetaType::QString) {
        QString url = answer.toString();
        // Only an https value is adopted, with every trailing slash cut: a value ending in two
        // slashes loses both. Any other answer is ignored without an error.
        if (url.startsWith(QLatin1String("https://"))) {
            while (url.endsWith(QLatin1Char('/'))) url.chop(1);
            auto adopted = setSchool(url, std::nullopt);
            co_await adopted;
        }
    }
    // The flag's write is awaited last; if its batch failed this raises, even after a school was
    // adopted.
    co_await _waitFor(marked);
}

// --- language and display ------------------------------------------------------------------

std::optional<QString> Storage::localeCode() const { return getString(kLocale); }
QCoro::Task<> Storage::setLocale(QString code) { return setString(kLocale, code); }
QCoro::Task<> Storage::setTextSize(QString name) { return setString(kDisplayText, name); }
QCoro::Task<> Storage::setAppearance(QString name) { return setString(kDisplayTheme, name); }
std::optional<QString> Storage::textSizeName() const { return getString(kDisplayText); }
std::optional<QString> Storage::appearanceName() const { return getString(kDisplayTheme); }

// --- user record ---------------------------------------------------------------------------

QCoro::Task<> Storage::cacheMe(QJsonObject record) {
    _apply(kMeJson, encode(record));
    // The time is stored as milliseconds since the epoch, the form cachedMeAt converts back.
    const quint64 last = _apply(kMeAt, clock().nowMs());
    co_await _waitFor(last);
}

std::optional<QJsonObject> Storage::cachedMe() const {
    const auto text = getString(kMeJson);
    if (!text) return std::nullopt;
    return decodeObject(*text);
}

std::optional<QDateTime> Storage::cachedMeAt() const {
    const auto at = getInt(kMeAt);
    if (!at) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*at);
}

// --- cached copies -------------------------------------------------------------------------

std::optional<CacheEntry> Storage::readCache(const QString &path) const {
    // A path p uses key cache.p for the JSON text and cache.p.at for its time. Both must be
    // present and the text must decode, otherwise the entry reads as absent.
    const QString key = kCachePrefix + path;
    const auto text = getString(key);
    const auto at = getInt(key + QStringLiteral(".at"));
    if (!text || !at) return std::nullopt;
    auto data = decodeObject(*text);
    if (!data) return std::nullopt;
    return CacheEntry{QDateTime::fromMSecsSinceEpoch(*at), std::move(*data)};
}

QCoro::Task<> Storage::writeCache(QString path, QJsonObject data) {
    const QString key = kCachePrefix + path;
    _apply(key, encode(data));
    const quint64 last = _apply(key + QStringLiteral(".at"), clock().nowMs());
    co_await _waitFor(last);
}

// --- outbox --------------------------------------------------------------------------------

std::vector<std::pair<QString, QJsonObject>> Storage::outbox() const {
    std::vector<std::pair<QString, QJsonObject>> entries;
    const QString prefix = QLatin1String(kOutboxPrefix);
    // Keys sharing a prefix are contiguous in the sorted map, so the walk starts at lower_bound
    // and stops at the first key without the prefix.
    for (auto it = _rows.lower_bound(prefix); it != _rows.end() && it->first.startsWith(prefix);
         ++it) {
        // Non-string rows and texts that do not decode are skipped; the path handed back is the
        // key with the prefix removed.
        const auto *text = std::get_if<QString>(&it->second);
        if (!text) continue;
        if (auto body = decodeObject(*text))
            entries.emplace_back(it->first.mid(prefix.size()), std::move(*body));
    }
    return entries;
}

std::optional<QJsonObject> Storage::queued(const QString &path) const {
    const auto text = getString(kOutboxPrefix + path);
    if (!text) return std::nullopt;
    return decodeObject(*text);
}

QCoro::Task<> Storage::queue(QString path, QJsonObject body) {
    return _waitFor(_apply(kOutboxPrefix + path, encode(body)));
}

QCoro::Task<> Storage::unqueue(QString path) {
    return _waitFor(_apply(kOutboxPrefix + path, std::nullopt));
}

// --- sign-in -------------------------------------------------------------------------------

std::optional<QString> Storage::pushToken() const { return getString(kPushToken); }

// The token bypasses the map and the sequence counters; the task returned is the secure store's
// own.
QCoro::Task<std::optional<QString>> Storage::readToken() { return _secure.read(kTokenEntry); }

QCoro::Task<> Storage::writeToken(QString token) { return _secure.write(kTokenEntry, token); }

QCoro::Task<> Storage::clearSignIn() {
    // The token goes first; a failure there propagates before any preference is touched.
    auto removed = _secure.remove(kTokenEntry);
    co_await removed;
    _apply(kMeJson, std::nullopt);
    // last already holds the kMeAt removal, so the final wait works even when no cache row exists.
    quint64 last = _apply(kMeAt, std::nullopt);
    // kOutboxPrefix begins with kCachePrefix, so queued outbox entries are removed here together
    // with cached copies.
    const QString prefix = QLatin1String(kCachePrefix);
    // Keys are gathered first because _apply erases from _rows, which would invalidate the
    // iterator walking it.
    QStringList doomed;
    for (auto it = _rows.lower_bound(prefix); it != _rows.end() && it->first.startsWith(prefix);
         ++it)
        doomed.push_back(it->first);
    for (const auto &key : doomed) last = _apply(key, std::nullopt);
    co_await _waitFor(last);
}

}  // namespace pelorin
