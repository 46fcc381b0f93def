/*
 * Runs an httplib server on a loopback port on its own thread, sending every GET, POST, PUT and
 * DELETE to one handler. Under _mutex the handler records each request and looks up the script
 * registered for "METHOD path" along with that route's call number; the script and any delay then
 * run outside the lock. Tests read the record back through seen, which returns copies.
 * closedAddress gives a port the OS assigned and then freed, for tests that need a refused
 * connection.
 */
#include "support/scripted_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace pelorin::test {

ScriptedServer::ScriptedServer() : _server(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request &request, httplib::Response &response) {
        Seen seen;
        seen.method = request.method;
        // target keeps the query string; path is the fallback when target is empty.
        seen.path = request.target.empty() ? request.path : request.target;
        for (const auto &[name, value] : request.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            // Header names are lower-cased; a name sent twice keeps only the value stored last.
            seen.headers[lower] = value;
        }
        seen.body = request.body;
        // cpp-httplib takes multipart bodies apart; put the parts back as text a test can search.
        for (const auto &[name, file] : request.files)
            seen.body += name + "; filename=\"" + file.filename + "\"; " + file.content_type +
                         "\n" + file.content + "\n";
        Script script;
        int call = 0;
        {
            std::lock_guard lock(_mutex);
            _seen.push_back(seen);
            // Routes are matched on the path without its query, while Seen keeps the query, so a
            // route's script answers every query string.
            auto key = request.method + " " + request.path;
            auto it = _scripts.find(key);
            if (it != _scripts.end()) {
                script = it->second;
                // Call numbers run 0, 1, 2 and so on per route, counted under the lock so
                // concurrent requests each get their own number.
                call = _calls[key]++;
            }
        }
        // The script runs outside the lock, so a slow script does not block other requests from
        // being recorded; an unknown route gets 404.
        Reply reply = script ? script(seen, call) : Reply{404, R"({"message":"no such route"})"};
        if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
        response.status = reply.status;
        for (const auto &[name, value] : reply.headers) response.set_header(name, value);
        // An empty reply body leaves the response without content.
        if (!reply.body.empty()) response.set_content(reply.body, "application/json");
    };
    for (const char *method : {"GET", "POST", "PUT", "DELETE"}) {
        // The pattern is a regular expression matching any path, so every request reaches the
        // handler.
        const std::string pattern = ".*";
        if (std::string(method) == "GET") _server->Get(pattern, handle);
        if (std::string(method) == "POST") _server->Post(pattern, handle);
        if (std::string(method) == "PUT") _server->Put(pattern, handle);
        if (std::string(method) == "DELETE") _server->Delete(pattern, handle);
    }
    // Binds to a free loopback port picked at bind time and keeps its number.
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
    // Stopping the server lets listen_after_bind return, so the join does not block.
    _server->stop();
    _thread.join();
}

void ScriptedServer::on(const std::string &method, const std::string &path, Script script) {
    std::lock_guard lock(_mutex);
    _scripts[method + " " + path] = std::move(script);
    // Registering a route again replaces its script and restarts its call numbers at 0.
    _calls[method + " " + path] = 0;
}

void ScriptedServer::on(const std::string &method, const std::string &path, Reply reply) {
    // The reply is copied into the script and returned unchanged on every call.
    on(method, path, [reply](const Seen &, int) { return reply; });
}

QString ScriptedServer::address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

std::vector<Seen> ScriptedServer::seen() const {
    std::lock_guard lock(_mutex);
    return _seen;
}

std::vector<Seen> ScriptedServer::seen(const std::string &method, const std::string &path) const {
    std::lock_guard lock(_mutex);
    std::vector<Seen> matching;
    for (const auto &request : _seen)
        if (request.method == method && request.path == path) matching.push_back(request);
    return matching;
}

void ScriptedServer::clearSeen() {
    std::lock_guard lock(_mutex);
    _seen.clear();
}

QString closedAddress() {
    // Bind a port without listening, then let it go: connecting there is refused at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the OS choose; getsockname then reads back the port it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));
}

}  // namespace pelorin::test
