/*
 * Implements the SQLite layer. Db opens handles on demand up to a fixed count and lends each one
 * to one Conn at a time, and a Conn returns its handle from its destructor. Stmt prepares, binds
 * and steps one statement, and Tx brackets work on a Conn with BEGIN IMMEDIATE and COMMIT, rolling
 * back if left uncommitted. Failing SQLite return codes become DbError, carrying the connection's
 * last error message.
 */
#include "db/db.hpp"

namespace pelorin {

namespace {
[[noreturn]] void fail(sqlite3 *db, const std::string &what) {
    throw DbError(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}
}  // namespace

Stmt::Stmt(sqlite3 *db, std::string_view sql) : _db(db) {
    // The length is passed, so the view need not end in a null. Text after the first statement is
    // ignored, which is why multi-statement scripts go through Conn::exec.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &_stmt, nullptr) !=
        SQLITE_OK)
        fail(db, "prepare");
}

Stmt::~Stmt() {
    // A moved-from Stmt holds null here, which sqlite3_finalize takes as a no-op.
    sqlite3_finalize(_stmt);
}

Stmt::Stmt(Stmt &&other) noexcept : _db(other._db), _stmt(other._stmt) {
    other._stmt = nullptr;
}

Stmt &Stmt::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK) fail(_db, "bind");
    return *this;
}
Stmt &Stmt::bind(int index, double value) {
    if (sqlite3_bind_double(_stmt, index, value) != SQLITE_OK) fail(_db, "bind");
    return *this;
}
Stmt &Stmt::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's temporaries may die once bind
    // returns.
    if (sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}
Stmt &Stmt::bind(int index, const std::vector<unsigned char> &blob) {
    if (sqlite3_bind_blob(_stmt, index, blob.data(), static_cast<int>(blob.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}
Stmt &Stmt::bind(int index, Null) {
    if (sqlite3_bind_null(_stmt, index) != SQLITE_OK) fail(_db, "bind");
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code throws, including SQLITE_BUSY once the busy timeout has run out.
    fail(_db, "step");
}

void Stmt::run() {
    while (step()) {
    }
}

std::int64_t Stmt::i64(int col) const {
    return sqlite3_column_int64(_stmt, col);
}
bool Stmt::isNull(int col) const {
    return sqlite3_column_type(_stmt, col) == SQLITE_NULL;
}
std::string Stmt::text(int col) const {
    const auto *p = sqlite3_column_text(_stmt, col);
    // A NULL column gives an empty string; textOrNull tells the two apart. The length is read
    // after sqlite3_column_text so it matches the converted text.
    return p ? std::string(reinterpret_cast<const char *>(p),
                           static_cast<size_t>(sqlite3_column_bytes(_stmt, col)))
             : std::string();
}
std::optional<std::string> Stmt::textOrNull(int col) const {
    if (isNull(col)) return std::nullopt;
    return text(col);
}
std::optional<std::int64_t> Stmt::i64OrNull(int col) const {
    if (isNull(col)) return std::nullopt;
    return i64(col);
}
double Stmt::f64(int col) const {
    return sqlite3_column_double(_stmt, col);
}
std::optional<double> Stmt::f64OrNull(int col) const {
    if (isNull(col)) return std::nullopt;
    return f64(col);
}
std::vector<unsigned char> Stmt::blob(int col) const {
    const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(_stmt, col));
    const int n = sqlite3_column_bytes(_stmt, col);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both come back as
    // an empty vector.
    return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

Conn::~Conn() {
    if (_handle) _owner->release(_handle);
}

void Conn::exec(const std::string &sql) {
    char *err = nullptr;
    if (sqlite3_exec(_handle, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "exec";
        sqlite3_free(err);
        throw DbError(msg);
    }
}

Tx::Tx(Conn &conn) : _conn(conn) {
    _conn.exec("BEGIN IMMEDIATE");
}
Tx::~Tx() {
    // Destructors must not throw, so a failed rollback is swallowed.
    if (!_done) {
        try {
            _conn.exec("ROLLBACK");
        } catch (...) {
        }
    }
}
void Tx::commit() {
    _conn.exec("COMMIT");
    // Set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
    _done = true;
}

Db::Db(const std::filesystem::path &path, int poolSize) : _path(path), _max(poolSize) {
    // One handle is opened at once, so a bad path fails when the pool is built.
    sqlite3 *first = open();
    _all.push_back(first);
    _free.push_back(first);
}

Db::~Db() {
    for (auto *h : _all) sqlite3_close_v2(h);
}

sqlite3 *Db::open() const {
    sqlite3 *h = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(_path.c_str(), &h, flags, nullptr) != SQLITE_OK) {
        std::string msg = h ? sqlite3_errmsg(h) : "open";
        // sqlite3_open_v2 can hand back a handle even on failure, and that handle must still be
        // closed.
        sqlite3_close_v2(h);
        throw DbError("open " + _path.string() + ": " + msg);
    }
    sqlite3_busy_timeout(h, 5000);
    sqlite3_exec(h,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                 " PRAGMA secure_delete=ON;",
                 nullptr, nullptr, nullptr);
    return h;
}

Conn Db::conn() {
    std::unique_lock lock(_mutex);
    if (_free.empty() && static_cast<int>(_all.size()) < _max) {
        sqlite3 *h = open();
        _all.push_back(h);
        return Conn(*this, h);
    }
    // The predicate guards against spurious wakeups. For example, with _max 4 and all four handles
    // lent, a fifth caller sleeps here until a release.
    _freed.wait(lock, [&] { return !_free.empty(); });
    sqlite3 *h = _free.back();
    _free.pop_back();
    return Conn(*this, h);
}

void Db::release(sqlite3 *handle) {
    {
        std::lock_guard lock(_mutex);
        _free.push_back(handle);
    }
    // Notified after the lock is dropped, so the woken caller can take the mutex at once.
    _freed.notify_one();
}

}  // namespace pelorin
