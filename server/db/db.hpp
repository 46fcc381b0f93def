/*
 * Declares the SQLite access layer: a Db pool lends Conn objects, a Conn prepares Stmt objects
 * whose arguments bind in order, and a Tx brackets writes on a Conn, with failures surfacing as
 * DbError. A Conn keeps a pointer to its Db and hands its handle back on destruction, so it must
 * not outlive the Db. A Stmt uses the raw handle of the Conn that made it.
 */
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class DbError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Binding a Null sets the parameter to SQL NULL, and an empty optional binds one.
struct Null {};

// One prepared statement; bind by position (1-based), read by column (0-based).
class Stmt final {
public:
    Stmt(sqlite3 *db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt(Stmt &&other) noexcept;

    Stmt &bind(int index, std::int64_t value);
    Stmt &bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Stmt &bind(int index, bool value) {
        return bind(index, static_cast<std::int64_t>(value ? 1 : 0));
    }
    Stmt &bind(int index, double value);
    Stmt &bind(int index, std::string_view value);
    Stmt &bind(int index, const std::string &value) { return bind(index, std::string_view(value)); }
    // Without this overload a string literal would convert to bool, a standard conversion
    // preferred over the user-defined one to string_view.
    Stmt &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    Stmt &bind(int index, const std::vector<unsigned char> &blob);
    Stmt &bind(int index, Null);
    template <class T>
    Stmt &bind(int index, const std::optional<T> &value) {
        return value ? bind(index, *value) : bind(index, Null{});
    }

    // Advances one row; false when done.
    [[nodiscard]] bool step();
    void run();  // steps to the end, for writes

    [[nodiscard]] std::int64_t i64(int col) const;
    [[nodiscard]] std::string text(int col) const;
    [[nodiscard]] std::optional<std::string> textOrNull(int col) const;
    [[nodiscard]] std::optional<std::int64_t> i64OrNull(int col) const;
    [[nodiscard]] double f64(int col) const;
    [[nodiscard]] std::optional<double> f64OrNull(int col) const;
    [[nodiscard]] std::vector<unsigned char> blob(int col) const;
    [[nodiscard]] bool isNull(int col) const;

private:
    sqlite3 *_db;
    // Null once moved from, so only one destructor finalizes the statement.
    sqlite3_stmt *_stmt = nullptr;
};

// A connection borrowed from the pool for the length of one request.
class Conn final {
public:
    Conn(class Db &owner, sqlite3 *handle) : _owner(&owner), _handle(handle) {}
    ~Conn();
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;
    // The source's handle is cleared so only one Conn hands it back to the pool.
    Conn(Conn &&other) noexcept : _owner(other._owner), _handle(other._handle) {
        other._handle = nullptr;
    }

    template <class... Args>
    [[nodiscard]] Stmt query(std::string_view sql, const Args &...args) {
        Stmt stmt(_handle, sql);
        int index = 1;
        (stmt.bind(index++, args), ...);
        return stmt;
    }
    template <class... Args>
    void run(std::string_view sql, const Args &...args) {
        query(sql, args...).run();
    }
    void exec(const std::string &sql);
    // Both report the latest write on this handle, so read them before the next write on it.
    [[nodiscard]] std::int64_t lastId() const { return sqlite3_last_insert_rowid(_handle); }
    [[nodiscard]] int changes() const { return sqlite3_changes(_handle); }
    [[nodiscard]] sqlite3 *handle() const { return _handle; }

private:
    class Db *_owner;
    sqlite3 *_handle;
};

// Write transaction taken at once (BEGIN IMMEDIATE), so two writers never deadlock on upgrade.
class Tx final {
public:
    explicit Tx(Conn &conn);
    ~Tx();
    void commit();

private:
    Conn &_conn;
    bool _done = false;
};

// A small pool of connections to one SQLite file in WAL mode.
class Db final {
public:
    Db(const std::filesystem::path &path, int poolSize);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    [[nodiscard]] Conn conn();

private:
    friend class Conn;
    // Only Conn may return handles, and it does so through its destructor.
    void release(sqlite3 *handle);
    sqlite3 *open() const;

    std::filesystem::path _path;
    std::mutex _mutex;
    std::condition_variable _freed;
    // Handles not lent out. Db::conn adds a new handle to _all only while its size is below _max.
    std::vector<sqlite3 *> _free;
    std::vector<sqlite3 *> _all;
    int _max;
};

void migrate(Conn &conn);

}  // namespace pelorin
