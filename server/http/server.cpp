#include "http/server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

#include "auth/crypto.hpp"
#include "demo/demo_school.hpp"
#include "resources/resources.hpp"

namespace pelorin {

namespace {

constexpr int kListenBacklog = 1024;
// Room for the photo uploads of later areas; JSON bodies have their own, much lower, limit.
constexpr size_t kMaxRequestBody = 16 * 1024 * 1024;

int hashSlots(const ServerConfig &config) {
    if (config.maxHashesAtOnce > 0) return std::min(config.maxHashesAtOnce, 64);
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 64);
}

ApiError errorForStatus(int status) {
    switch (status) {
        case 400:
            return badRequest({"The request could not be read.", "تعذّرت قراءة الطلب."});
        case 404:
            return notOffered();
        case 413:
            return tooLarge();
        default:
            return ApiError(status, {"The request could not be handled.", "تعذّرت معالجة الطلب."});
    }
}

}  // namespace

SchoolServer::SchoolServer(ServerConfig config, const std::string &demoPassword) {
    initCrypto();
    if (config.dataDir.empty()) throw std::runtime_error("no data folder given");
    std::filesystem::create_directories(config.dataDir / "media");
    const auto dbPath = config.dataDir / "school.db";
    const int slots = hashSlots(config);
    _ctx = std::make_unique<Context>(std::move(config), dbPath, slots);
    {
        auto conn = _ctx->db.conn();
        migrate(conn);
    }
    if (_ctx->config.demo && demo::isEmpty(*_ctx)) {
        _recoveryCodes =
            demo::seed(*_ctx, demoPassword.empty() ? demo::kDefaultPassword : demoPassword)
                .recoveryCodes;
        _seededNow = true;
    } else if (_ctx->config.demo) {
        demo::moveToToday(*_ctx);
    }
    _ctx->settings.reload();
    (void)decoyPasswordHash();
    configure();
}

SchoolServer::~SchoolServer() {
    stop();
}

void SchoolServer::configure() {
    auto &cfg = _ctx->config;
    // cpp-httplib gives each open connection a worker for as long as it stays open. Clients
    // poll every 8 to 60 s, so a connection kept open between polls would only park a worker:
    // keep-alive is short (a screen's burst of calls shares one connection) and the pool is
    // wide enough that slow clients and waiting sign-ins cannot take every worker.
    const auto workers = static_cast<size_t>(cfg.workerThreads);
    _http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    _http.set_keep_alive_timeout(cfg.keepAliveSeconds);
    _http.set_keep_alive_max_count(static_cast<size_t>(cfg.keepAliveMaxRequests));
    _http.set_read_timeout(cfg.readTimeoutSeconds, 0);
    _http.set_write_timeout(cfg.readTimeoutSeconds, 0);
    _http.set_tcp_nodelay(true);
    _http.set_payload_max_length(kMaxRequestBody);
    _http.set_socket_options([this](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        _listenFd = fd;
    });
    _http.set_default_headers(
        {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    _http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (req.path.rfind(kApiPrefix, 0) == 0 && !_ctx->settings.flag(setting::appEnabled, true)) {
            writeError(res, notOffered(), languageOf(req));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    _http.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (res.body.empty()) writeError(res, errorForStatus(res.status), languageOf(req));
    });
    _http.set_exception_handler(
        [this](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
            std::string what = "unknown";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            _ctx->log("error: " + req.method + " " + req.path + ": " + what);
            writeError(res,
                       ApiError(500, {"Something went wrong on the server.", "حدث خطأ في الخادم."}),
                       languageOf(req));
        });
    // Only the method, the path (no query), the status and the address: never bodies or headers.
    _http.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        _ctx->log(req.method + " " + req.path + " " + std::to_string(res.status) + " " +
                  req.remote_addr);
    });

    _router = std::make_unique<Router>(_http, *_ctx);
    registerRoutes(*_router);
}

int SchoolServer::bind() {
    auto &cfg = _ctx->config;
    if (cfg.port == 0) {
        _port = _http.bind_to_any_port(cfg.host);
    } else {
        _port = _http.bind_to_port(cfg.host, cfg.port) ? cfg.port : -1;
    }
    if (_port <= 0)
        throw std::runtime_error("cannot listen on " + cfg.host + ":" + std::to_string(cfg.port));
    // The library listens with a backlog of 5; a sign-in burst at the start of the day needs more.
    if (_listenFd >= 0) ::listen(_listenFd, kListenBacklog);
    const bool v6 = cfg.host.find(':') != std::string::npos;
    _ctx->publicUrl = !cfg.publicUrl.empty() ? cfg.publicUrl
                                             : "http://" + (v6 ? "[" + cfg.host + "]" : cfg.host) +
                                                   ":" + std::to_string(_port);
    return _port;
}

void SchoolServer::run() {
    _http.listen_after_bind();
}

void SchoolServer::start() {
    bind();
    _thread = std::thread([this] { run(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!_http.is_running()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void SchoolServer::stop() {
    _http.stop();
    if (_thread.joinable()) _thread.join();
}

}  // namespace pelorin
