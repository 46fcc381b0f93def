#pragma once
// The preferences store on disk: one SQLite file, read whole at open, written in order by a
// thread of its own so that no write ever waits on the disk in the user-interface thread.

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

struct sqlite3;

namespace pelorin {

// What the preferences store can hold: strings, integers and booleans.
using PrefValue = std::variant<QString, qint64, bool>;
using PrefMap = std::map<QString, PrefValue>;

class StoreFile final {
public:
    // Opens (or creates) the file and reads every row. A file that cannot be read is moved aside
    // and a fresh one started; `warning` then says so in one line. Throws std::runtime_error only
    // when no store can be made at all (for example an unwritable folder).
    static std::unique_ptr<StoreFile> open(const QString &path, PrefMap &rows, QString *warning);
    ~StoreFile();

    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    // Runs on the writer thread after each batch of `count` changes was committed (or failed,
    // with the error). Batches follow the order in which the changes were queued.
    using BatchDone = std::function<void(std::size_t count, std::optional<QString> error)>;
    void setOnBatch(BatchDone onBatch);
    // Queues one change (nothing = remove). Changes reach the file in the order they were queued.
    void enqueue(QString key, std::optional<PrefValue> value);
    // Blocks until everything queued so far has been written. For shutdown and benchmarks.
    void drain();

private:
    struct Change {
        QString key;
        std::optional<PrefValue> value;
    };

    explicit StoreFile(sqlite3 *db);
    void _run();
    std::optional<QString> _write(const std::deque<Change> &batch);

    sqlite3 *_db;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Change> _queue;
    bool _writing = false;
    bool _stop = false;
    BatchDone _onBatch;
    std::thread _thread;
};

}  // namespace pelorin
