// pelorin-server --listen HOST:PORT --data DIR [--demo] [--public-url URL] [--log FILE]
//                [--today yyyy-MM-dd]

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "demo/demo_school.hpp"
#include "http/dates.hpp"
#include "http/server.hpp"

namespace {

using pelorin::ServerConfig;

// Exits with status 2, including for --help, so scripts can tell argument problems from a failed
// start, which returns 1.
[[noreturn]] void usage(const std::string &problem) {
    std::cerr << "pelorin-server: " << problem << "\n"
              << "usage: pelorin-server --listen HOST:PORT --data DIR [--demo] [--public-url URL] "
                 "[--log FILE] [--today yyyy-MM-dd]\n";
    std::exit(2);
}

void parseListen(const std::string &value, ServerConfig &cfg) {
    // Splitting at the last colon lets IPv6 hosts through: "[::1]:8080" gives host "::1" and port
    // 8080, and ":8080" gives host 127.0.0.1.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos || colon + 1 == value.size()) usage("--listen wants HOST:PORT");
    auto host = value.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    cfg.host = host.empty() ? "127.0.0.1" : host;
    try {
        // stoi throws on non-numeric or overflowing text; the range check below catches the rest.
        // Port 0 is allowed and makes bind pick any free port.
        cfg.port = std::stoi(value.substr(colon + 1));
    } catch (...) {
        usage("--listen wants a numeric port");
    }
    if (cfg.port < 0 || cfg.port > 65535) usage("port out of range");
}

// The demo accounts, for people (stdout) and scripts (DIR/demo-accounts.json, 0600: it holds
// the second factor's secret).
void announceDemo(pelorin::SchoolServer &server, bool fromDefault) {
    // Must run after bind, because the URL written here is the publicUrl that bind sets.
    auto &ctx = server.context();
    const auto secret = pelorin::demo::secondFactorSecret(ctx);
    const auto file = ctx.config.dataDir / "demo-accounts.json";
    nlohmann::json recovery = nlohmann::json::array();
    // The plain recovery codes are only known right after seeding; on later starts they are read
    // back from the previous file, and otherwise the list stays empty.
    if (server.seededNow()) {
        recovery = server.seededRecoveryCodes();
    } else if (std::ifstream in(file); in) {
        // Parsed without exceptions, so an unreadable old file just leaves the list empty.
        const auto old = nlohmann::json::parse(in, nullptr, false);
        if (old.is_object() && old.contains("recovery_codes")) recovery = old["recovery_codes"];
    }
    nlohmann::json doc = {{"school_code", pelorin::demo::kSchoolCode},
                          {"url", ctx.publicUrl},
                          {"password_setting", pelorin::demo::kPasswordVariable},
                          {"accounts", nlohmann::json::array()}};
    std::cout << "Demo school \"" << ctx.settings.get(pelorin::setting::schoolName) << "\" (code "
              << pelorin::demo::kSchoolCode << ")\n";
    std::cout << "Password of every demo account: "
              << (fromDefault ? std::string(pelorin::demo::kDefaultPassword) + " (default; set " +
                                    pelorin::demo::kPasswordVariable +
                                    " before the first start to change it)"
                              : std::string("from ") + pelorin::demo::kPasswordVariable)
              << "\n";
    for (const auto &a : pelorin::demo::accounts()) {
        nlohmann::json entry = {{"role", a.role}, {"login", a.login}, {"name", a.name}};
        std::cout << "  " << a.role << ": " << a.login << "  " << a.name;
        if (!a.note.empty()) std::cout << "  (" << a.note << ")";
        std::cout << "\n";
        // Only the one second-factor demo account gets the secret and codes, and only when a
        // secret exists.
        if (a.login == pelorin::demo::kSecondFactorLogin && !secret.empty()) {
            entry["totp_secret"] = secret;
            entry["recovery_codes"] = recovery;
            std::cout << "    TOTP secret (base32): " << secret << "\n";
            if (!recovery.empty()) std::cout << "    recovery codes: " << recovery.dump() << "\n";
        }
        // Marks the demo account that signs in with a temporary password, so scripts know it must
        // call first-password before other routes.
        if (a.login == pelorin::demo::kTemporaryPasswordLogin) entry["must_change_password"] = true;
        doc["accounts"].push_back(std::move(entry));
    }
    doc["recovery_codes"] = recovery;
    // Writing to a .tmp file and renaming it means readers see either the old file or the complete
    // new one.
    const auto tmp = file.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const auto text = doc.dump(2) + "\n";
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        // The rename only happens after a complete write; a failed open or short write leaves the
        // previous file in place without an error.
        if (ok) std::filesystem::rename(tmp, file);
    }
}

}  // namespace

int main(int argc, char **argv) {
    ServerConfig cfg;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the following argument by advancing i, so the loop skips it; an option at the
        // end without a value exits through usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--listen")
            parseListen(value(), cfg);
        else if (arg == "--data")
            cfg.dataDir = value();
        else if (arg == "--demo")
            cfg.demo = true;
        else if (arg == "--public-url")
            cfg.publicUrl = value();
        else if (arg == "--log")
            logPath = value();
        else if (arg == "--today")
            cfg.today = value();
        else if (arg == "--help" || arg == "-h")
            usage("help");
        else
            usage("unknown option " + arg);
    }
    if (cfg.dataDir.empty()) usage("--data DIR is required");
    // The school's today pinned, so that a demo or a test run sees the same day whenever it runs.
    if (cfg.today.empty())
        if (const char *pinned = std::getenv("PELORIN_TODAY"); pinned && *pinned)
            cfg.today = pinned;
    // The date is checked whichever source it came from, so a bad PELORIN_TODAY also stops the
    // start.
    if (!cfg.today.empty() && !pelorin::parseDay(cfg.today))
        usage("--today (or PELORIN_TODAY) wants a date written yyyy-MM-dd");

    std::ofstream logFile;
    if (!logPath.empty()) {
        logFile.open(logPath, std::ios::app);
        if (!logFile) usage("cannot open the log file " + logPath);
        // cfg.log points at logFile, which lives in main until after the server is destroyed.
        cfg.log = &logFile;
    }

    // Signals go to one waiting thread, never to a worker in the middle of a request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask must be set before any thread is created, because threads inherit it; the waiter
    // below then collects these signals with sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignoring SIGPIPE makes a write to a client that has gone away fail with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    const char *envPassword = std::getenv(pelorin::demo::kPasswordVariable);
    // An empty variable is treated like an unset one, falling back to the default password.
    const bool defaultPassword = !envPassword || !*envPassword;
    const std::string password = defaultPassword ? pelorin::demo::kDefaultPassword : envPassword;

    try {
        pelorin::SchoolServer server(cfg, password);
        // Binding here rather than through start keeps the serving on this thread; the waiter's
        // stop() makes run() return.
        server.bind();
        if (cfg.demo) announceDemo(server, defaultPassword);
        // The waiter holds server by reference and calls stop(), after which run() returns and the
        // server is destroyed at the end of the try block.
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            server.context().log("stopping on signal " + std::to_string(sig));
            server.stop();
        });
        waiter.detach();
        std::cout << "Listening on " << server.context().publicUrl << std::endl;
        server.run();
        server.context().log("stopped");
    } catch (const std::exception &e) {
        std::cerr << "pelorin-server: " << e.what() << "\n";
        // Failures to open the database, bind or start are reported on stderr and end with status
        // 1.
        return 1;
    }
    return 0;
}
