#pragma once
// A small HTTP server on 127.0.0.1 whose answers a test writes: status, body, headers and delay
// per request. It records every request it saw. Used where the real school server never gives the
// answer a test needs (a 500, a slow reply, a redirect to another host).

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace pelorin::test {

struct Seen {
    std::string method;
    std::string path;  // with the query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    [[nodiscard]] bool has(const std::string &header) const { return headers.count(header) > 0; }
    [[nodiscard]] std::string header(const std::string &name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Reply {
    Reply(int status_ = 200, std::string body_ = "{}",
          std::map<std::string, std::string> headers_ = {},
          std::chrono::milliseconds delay_ = std::chrono::milliseconds(0))
        : status(status_), body(std::move(body_)), headers(std::move(headers_)), delay(delay_) {}

    int status;
    std::string body;
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds delay;
};

class ScriptedServer final {
public:
    using Script = std::function<Reply(const Seen &request, int callNumber)>;

    ScriptedServer();
    ~ScriptedServer();

    // Answers requests for "METHOD path" (path without /api/v1/ prefix handling: as sent). A
    // route without a script answers 404.
    void on(const std::string &method, const std::string &path, Script script);
    void on(const std::string &method, const std::string &path, Reply reply);

    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] QString address() const;  // "http://127.0.0.1:PORT"
    [[nodiscard]] std::vector<Seen> seen() const;
    [[nodiscard]] std::vector<Seen> seen(const std::string &method, const std::string &path) const;
    void clearSeen();

private:
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::map<std::string, Script> _scripts;
    std::map<std::string, int> _calls;
    std::vector<Seen> _seen;
};

// An address where nothing listens: every request fails to connect.
[[nodiscard]] QString closedAddress();

}  // namespace pelorin::test
