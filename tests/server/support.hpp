#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "http/server.hpp"

namespace pelorin::test {

using json = nlohmann::json;

inline constexpr const char *kPassword = "nakheel-demo-2025";

// A folder under the system's temporary folder, removed with everything in it.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    [[nodiscard]] const std::filesystem::path &path() const { return _path; }

private:
    std::filesystem::path _path;
};

struct Reply {
    int status = 0;
    json body;
    httplib::Headers headers;
    std::string raw;
    [[nodiscard]] std::string header(const std::string &name) const;
    [[nodiscard]] std::string message() const { return body.value("message", ""); }
    [[nodiscard]] bool hasFieldError(const std::string &field) const;
};

// The real server, demo school seeded, on a free loopback port, with a clock the test moves.
// `today` ("yyyy-MM-dd") pins the school's day; empty follows the clock.
class TestServer final {
public:
    explicit TestServer(LimiterPolicy limits = {}, const std::string &today = {});
    ~TestServer();

    Reply get(const std::string &path, const std::string &token = {},
              const std::string &lang = "ar");
    Reply post(const std::string &path, const json &body, const std::string &token = {},
               const std::string &lang = "ar");
    Reply put(const std::string &path, const json &body, const std::string &token = {},
              const std::string &lang = "ar");
    Reply postRaw(const std::string &path, const std::string &body, const std::string &token = {});

    // Signs in and answers the token; fails the test when that does not work.
    std::string signIn(const std::string &login, const std::string &password = kPassword);
    Reply login(const std::string &login, const std::string &password = kPassword,
                const json &extra = json::object());

    void advance(std::int64_t seconds) { _now += seconds; }
    [[nodiscard]] std::int64_t now() const { return _now; }
    [[nodiscard]] SchoolServer &server() { return *_server; }
    [[nodiscard]] Context &ctx() { return _server->context(); }
    [[nodiscard]] const std::filesystem::path &dir() const { return _dir.path(); }
    [[nodiscard]] std::filesystem::path logPath() const { return _dir.path() / "server.log"; }
    [[nodiscard]] std::int64_t userId(const std::string &login);
    [[nodiscard]] std::int64_t studentId(const std::string &studentNumber);

private:
    Reply send(const std::string &method, const std::string &path, const std::string &body,
               const std::string &token, const std::string &lang);

    TempDir _dir;
    std::ofstream _log;
    std::atomic<std::int64_t> _now;
    std::unique_ptr<SchoolServer> _server;
};

[[nodiscard]] std::string readFile(const std::filesystem::path &path);

}  // namespace pelorin::test
