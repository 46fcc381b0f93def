#pragma once

#include <httplib.h>

#include <memory>
#include <thread>

#include "http/context.hpp"
#include "http/router.hpp"

namespace pelorin {

// One school's server: the database, the HTTP listener and the routes.
class SchoolServer final {
public:
    // Opens (or creates) DIR/school.db, applies migrations and, for a new database with
    // config.demo, seeds the demo school.
    SchoolServer(ServerConfig config, const std::string &demoPassword = {});
    ~SchoolServer();
    SchoolServer(const SchoolServer &) = delete;
    SchoolServer &operator=(const SchoolServer &) = delete;

    // Binds the listening socket; answers the port (the chosen one when asked for port 0).
    int bind();
    // Serves until stop(); call after bind().
    void run();
    // bind() and run() on a thread of its own; returns once requests are being served.
    void start();
    void stop();

    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] Context &context() { return *_ctx; }
    [[nodiscard]] const std::vector<std::string> &seededRecoveryCodes() const {
        return _recoveryCodes;
    }
    [[nodiscard]] bool seededNow() const { return _seededNow; }

private:
    void configure();

    std::unique_ptr<Context> _ctx;
    httplib::Server _http;
    std::unique_ptr<Router> _router;
    std::thread _thread;
    int _port = 0;
    int _listenFd = -1;
    bool _seededNow = false;
    std::vector<std::string> _recoveryCodes;
};

}  // namespace pelorin
