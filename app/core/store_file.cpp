/*
 * Keeps preferences in one SQLite table of key, kind and value, read whole into a PrefMap when
 * opened. If opening or reading fails, the file and its -wal and -shm companions are moved aside
 * and a fresh file is opened once more. A single writer thread, started by the constructor, takes
 * everything enqueued so far as one batch, writes it in one transaction and hands the batch size
 * and any error to the callback set with setOnBatch. drain and the destructor coordinate with that
 * thread through the same mutex and condition variables.
 */
#include "core/store_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>

#include <sqlite3.h>

#include <stdexcept>

namespace pelorin {

namespace {

// Stored in the kind column; openAndRead maps these numbers back to variant alternatives, and a
// row with any other number is skipped.
enum Kind : int { kString = 0, kInteger = 1, kBoolean = 2 };

// Owns a prepared statement and finalizes it when the scope ends, including when _write or
// openAndRead leaves through an exception.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    sqlite3_stmt *get() const { return _stmt; }

private:
    sqlite3_stmt *_stmt = nullptr;
};

void exec(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// On any failure after opening, the handle is closed and the exception rethrown, so a caller never
// holds a half-set-up connection. rows may already be partly filled, which is why open clears them
// before retrying.
sqlite3 *openAndRead(const QString &path, PrefMap &rows) {
    sqlite3 *db = nullptr;
    // NOMUTEX drops SQLite's own locking of this connection; the handle is used by the opening
    // thread and afterwards by the writer thread, not by both at once.
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        throw std::runtime_error(text);
    }
    try {
        // WAL with full sync: a committed write (a register kept for later) survives a crash or a
        // power cut, and readers never wait for the writer.
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=FULL");
        exec(db,
             "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
             "NULL, value) WITHOUT ROWID");
        Statement select(db, "SELECT key, kind, value FROM prefs");
        rows.clear();
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            auto *stmt = select.get();
            // The length comes from column_bytes, so the text is read by byte count rather than up
            // to a terminator.
            QString key = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                sqlite3_column_bytes(stmt, 0));
            switch (sqlite3_column_int(stmt, 1)) {
            case kString:
                rows.emplace(std::move(key),
                             QString::fromUtf8(
                                 reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)),
                                 sqlite3_column_bytes(stmt, 2)));
                break;
            case kInteger:
                rows.emplace(std::move(key), qint64(sqlite3_column_int64(stmt, 2)));
                break;
            case kBoolean:
                rows.emplace(std::move(key), sqlite3_column_int(stmt, 2) != 0);
                break;
            default:
                break;  // A kind this program never writes: treated as absent.
            }
        }
        // The loop stops on anything but a row; only SQLITE_DONE means the whole table was read.
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

// The stamp has one-second resolution, so an aside file of the same name is removed before the
// rename. When a rename fails the original is deleted, so the retry still starts from an empty
// file.
void moveAside(const QString &path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString from = path + QLatin1String(suffix);
        if (!QFile::exists(from)) continue;
        QFile::remove(aside + QLatin1String(suffix));
        if (!QFile::rename(from, aside + QLatin1String(suffix))) QFile::remove(from);
    }
}

}  // namespace

std::unique_ptr<StoreFile> StoreFile::open(const QString &path, PrefMap &rows, QString *warning) {
    // The folder is created first, so that a missing folder does not send the file down the
    // damaged-file path.
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        return std::unique_ptr<StoreFile>(new StoreFile(openAndRead(path, rows)));
    } catch (const std::exception &first) {
        moveAside(path);
        if (warning)
            *warning = QStringLiteral("Pelorin: the settings file could not be read (%1); it was "
                                      "moved aside and a fresh one started.")
                           .arg(QString::fromUtf8(first.what()));
        rows.clear();
        // A second failure is not caught here and leaves as std::runtime_error.
        return std::unique_ptr<StoreFile>(new StoreFile(openAndRead(path, rows)));
    }
}

// _thread is declared last, so the mutex, queue and flags are constructed before _run starts using
// them.
StoreFile::StoreFile(sqlite3 *db) : _db(db), _thread([this] { _run(); }) {}

// Setting _stop under the lock and then waking the writer lets it finish every change still queued
// before _run returns; the handle is closed only after the join.
StoreFile::~StoreFile() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
    sqlite3_close(_db);
}

// Under the lock because _run copies the callback at the start of each batch.
void StoreFile::setOnBatch(BatchDone onBatch) {
    std::lock_guard lock(_mutex);
    _onBatch = std::move(onBatch);
}

void StoreFile::enqueue(QString key, std::optional<PrefValue> value) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back({std::move(key), std::move(value)});
    }
    _wake.notify_one();
}

// Returns at once when nothing is queued or being written; otherwise waits for the notification
// _run sends after a batch that leaves the queue empty.
void StoreFile::drain() {
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _queue.empty() && !_writing; });
}

void StoreFile::_run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        // The predicate absorbs spurious wakeups; with _stop set and changes still queued, the
        // loop keeps writing until the queue is empty.
        _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
        if (_queue.empty()) {
            if (_stop) return;
            continue;
        }
        // Everything queued so far goes in one transaction: a burst of writes costs one sync.
        std::deque<Change> batch;
        // Swapping empties the shared queue in one step, so enqueue can keep adding while this
        // batch is written without the lock.
        batch.swap(_queue);
        _writing = true;
        // A copy of the callback runs after unlocking, so the callback may enqueue or set a new
        // callback without deadlock.
        auto onBatch = _onBatch;
        lock.unlock();
        const auto error = _write(batch);
        if (onBatch) onBatch(batch.size(), error);
        lock.lock();
        _writing = false;
        if (_queue.empty()) _idle.notify_all();
    }
}

std::optional<QString> StoreFile::_write(const std::deque<Change> &batch) {
    try {
        // IMMEDIATE takes the write lock at the start, so a lock conflict fails here rather than
        // midway through the batch.
        exec(_db, "BEGIN IMMEDIATE");
        Statement upsert(_db,
                         "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = "
                         "excluded.value");
        Statement remove(_db, "DELETE FROM prefs WHERE key = ?1");
        for (const auto &change : batch) {
            const QByteArray key = change.key.toUtf8();
            // One upsert and one delete statement are reused for the whole batch; each is reset
            // before its parameters are bound again.
            sqlite3_stmt *stmt = change.value ? upsert.get() : remove.get();
            sqlite3_reset(stmt);
            sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (change.value) {
                if (const auto *text = std::get_if<QString>(&*change.value)) {
                    const QByteArray utf8 = text->toUtf8();
                    sqlite3_bind_int(stmt, 2, kString);
                    sqlite3_bind_text(stmt, 3, utf8.constData(), int(utf8.size()),
                                      SQLITE_TRANSIENT);
                } else if (const auto *number = std::get_if<qint64>(&*change.value)) {
                    sqlite3_bind_int(stmt, 2, kInteger);
                    sqlite3_bind_int64(stmt, 3, *number);
                } else {
                    sqlite3_bind_int(stmt, 2, kBoolean);
                    sqlite3_bind_int(stmt, 3, std::get<bool>(*change.value) ? 1 : 0);
                }
            }
            if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
        }
        exec(_db, "COMMIT");
        return std::nullopt;
    } catch (const std::exception &error) {
        // On any error the transaction is rolled back and the whole batch is left unwritten and
        // not retried; the message goes back for the callback.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return QString::fromUtf8(error.what());
    }
}

}  // namespace pelorin
