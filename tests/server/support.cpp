/*
 * Implements the test harness: a throw-away temporary folder, a reply record with lookups for
 * headers and field errors, and TestServer, which runs the real server in demo mode on a free
 * loopback port with a clock the test controls. Every request goes through send, which opens a
 * fresh HTTP client, attaches the language and any bearer token, and parses the body as JSON.
 * login, signIn and the verb helpers build on send, while userId and studentId read the database
 * directly through the server's context.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>

namespace pelorin::test {

TempDir::TempDir() {
    std::random_device rd;
    // The process id plus a random number keep folders apart between parallel test processes and
    // between several servers in one process.
    _path = std::filesystem::temp_directory_path() /
            ("pelorin-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload is used so that removal never throws from a destructor.
    std::filesystem::remove_all(_path, ec);
}

std::string Reply::header(const std::string &name) const {
    const auto it = headers.find(name);
    // Returns an empty string when the header is absent.
    return it == headers.end() ? std::string() : it->second;
}

bool Reply::hasFieldError(const std::string &field) const {
    // Each contains check comes before the lookup it guards, since operator[] on a const json with
    // a missing key is not allowed. A field counts only when it holds a non-empty array whose
    // first item is a string.
    return body.contains("errors") && body["errors"].contains(field) &&
           body["errors"][field].is_array() && !body["errors"][field].empty() &&
           body["errors"][field][0].is_string();
}

// _log is built from _dir's path, which works because _dir is declared before _log and so is
// constructed first. The clock starts at the current wall-clock seconds.
TestServer::TestServer(LimiterPolicy limits, const std::string &today)
    : _log(_dir.path() / "server.log"),
      _now(std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count()) {
    ServerConfig cfg;
    cfg.host = "127.0.0.1";
    // Port 0 lets the operating system choose a free port; server().port() reports the chosen one.
    cfg.port = 0;
    cfg.dataDir = _dir.path() / "data";
    cfg.demo = true;
    // The clock reads the atomic _now, so advance() called on the test thread is seen by the
    // server's worker threads.
    cfg.clock = [this] { return _now.load(); };
    cfg.log = &_log;
    cfg.limits = limits;
    cfg.today = today;
    cfg.workerThreads = 16;
    _server = std::make_unique<SchoolServer>(cfg, kPassword);
    _server->start();
}

TestServer::~TestServer() {
    // Stopping in the destructor body happens before any member is destroyed, so the server's
    // threads finish while _now and _log still exist.
    _server->stop();
}

Reply TestServer::send(const std::string &method, const std::string &path, const std::string &body,
                       const std::string &token, const std::string &lang) {
    httplib::Client client("127.0.0.1", _server->port());
    client.set_read_timeout(30, 0);
    httplib::Headers headers = {{"Accept", "application/json"}, {"Accept-Language", lang}};
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // Any method other than GET or PUT is sent as a POST.
    httplib::Result res = method == "GET"   ? client.Get(path, headers)
                          : method == "PUT" ? client.Put(path, headers, body, "application/json")
                                            : client.Post(path, headers, body, "application/json");
    Reply reply;
    // With no answer, the returned reply keeps status 0 and a null body.
    if (!res) {
        ADD_FAILURE() << method << " " << path << ": no answer (" << httplib::to_string(res.error())
                      << ")";
        return reply;
    }
    reply.status = res->status;
    reply.headers = res->headers;
    reply.raw = res->body;
    // Parsing without exceptions turns a malformed body into a discarded value, which then fails
    // the is_object expectation instead of throwing.
    reply.body = json::parse(res->body, nullptr, false);
    EXPECT_TRUE(reply.body.is_object())
        << method << " " << path << " answered a body that is not an object: " << res->body;
    return reply;
}

Reply TestServer::get(const std::string &path, const std::string &token, const std::string &lang) {
    return send("GET", path, "", token, lang);
}

Reply TestServer::post(const std::string &path, const json &body, const std::string &token,
                       const std::string &lang) {
    return send("POST", path, body.dump(), token, lang);
}

Reply TestServer::put(const std::string &path, const json &body, const std::string &token,
                      const std::string &lang) {
    return send("PUT", path, body.dump(), token, lang);
}

Reply TestServer::postRaw(const std::string &path, const std::string &body,
                          const std::string &token) {
    // postRaw always asks for Arabic messages.
    return send("POST", path, body, token, "ar");
}

Reply TestServer::login(const std::string &login, const std::string &password, const json &extra) {
    json body = {{"login", login}, {"password", password}, {"device", "Pelorin app"}};
    // update overwrites the defaults with any keys in extra and adds new ones such as code or
    // recovery_code.
    body.update(extra);
    return post("/api/v1/auth/login", body);
}

std::string TestServer::signIn(const std::string &loginName, const std::string &password) {
    const auto reply = login(loginName, password);
    EXPECT_EQ(reply.status, 200) << loginName << ": " << reply.raw;
    // On failure, the test failure is recorded and an empty token is returned.
    return reply.body.value("token", "");
}

std::int64_t TestServer::userId(const std::string &login) {
    auto conn = ctx().db.conn();
    // ?1 is bound once and used three times, so a login matches a user's phone or e-mail, or the
    // user_id of a student with that student number.
    auto q = conn.query(
        "SELECT id FROM users WHERE phone = ?1 OR email = ?1"
        " UNION SELECT user_id FROM students WHERE student_number = ?1",
        login);
    EXPECT_TRUE(q.step()) << "no user " << login;
    return q.i64(0);
}

std::int64_t TestServer::studentId(const std::string &number) {
    auto conn = ctx().db.conn();
    auto q = conn.query("SELECT id FROM students WHERE student_number = ?", number);
    EXPECT_TRUE(q.step()) << "no student " << number;
    return q.i64(0);
}

std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace pelorin::test
