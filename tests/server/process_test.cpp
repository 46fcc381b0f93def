/*
 * Runs the built server program as a child process. ServerProcess forks, sends the child's stdout
 * into a pipe, sets or clears the demo-password variable, and execs the binary on a free port in
 * demo mode with a log file beside the data folder. The constructor reads stdout until the
 * "Listening on " line and keeps the URL. The tests then use HTTP, and stopWith() sends a signal
 * and waits for the exit. The destructor kills whatever is still running.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support.hpp"

namespace pelorin::test {
namespace {

// The real program, started the way scripts and the client's end-to-end tests start it.
class ServerProcess final {
public:
    // In the child, stdout is pointed at the pipe's write end and both pipe ends are closed, so
    // the parent reads everything the program prints. If exec fails, the child leaves with 127.
    ServerProcess(const std::filesystem::path &data, const std::string &password) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            // An empty password clears the variable, so the program falls back to its own default.
            if (password.empty())
                ::unsetenv("PELORIN_DEMO_PASSWORD");
            else
                ::setenv("PELORIN_DEMO_PASSWORD", password.c_str(), 1);
            const std::string dir = data.string();
            const std::string log = (data.parent_path() / "process.log").string();
            ::execl(PELORIN_SERVER_BINARY, PELORIN_SERVER_BINARY, "--listen", "127.0.0.1:0",
                    "--data", dir.c_str(), "--demo", "--log", log.c_str(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its write end, so fgets sees end of file if the child exits before
        // the listening line; url then stays empty and the tests' asserts report output.
        _out = ::fdopen(out[0], "r");
        char line[4096];
        // Everything printed before the listening line, such as the demo accounts, is kept in
        // output for the tests.
        while (_out && std::fgets(line, sizeof line, _out)) {
            const std::string text = line;
            output += text;
            if (text.rfind("Listening on ", 0) == 0) {
                // 13 is the length of "Listening on "; trailing newline and carriage return are
                // stripped.
                url = text.substr(13);
                while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
                break;
            }
        }
    }
    // SIGKILL plus waitpid reaps a server still running when a test fails early; _pid is -1 once
    // stopWith() has collected it.
    ~ServerProcess() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_out) std::fclose(_out);
    }
    // Sends the signal and answers the exit status, or -1 when it did not stop within 10 s.
    int stopWith(int sig) {
        ::kill(_pid, sig);
        // 1000 polls of 10 ms give the 10 s limit.
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                // A normal exit gives its code; a death by signal gives 128 plus the signal
                // number, as shells report it.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    [[nodiscard]] int port() const { return std::stoi(url.substr(url.rfind(':') + 1)); }

    std::string output;
    std::string url;

private:
    pid_t _pid = -1;
    FILE *_out = nullptr;
};

// Null json when no reply came; a body that is not JSON gives a discarded value rather than an
// exception.
json getJson(int port, const std::string &path) {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get(path);
    return res ? json::parse(res->body, nullptr, false) : json();
}

// Answers the HTTP status, or 0 when the server did not reply.
int signIn(int port, const std::string &login, const std::string &password) {
    httplib::Client client("127.0.0.1", port);
    auto res =
        client.Post("/api/v1/auth/login", json{{"login", login}, {"password", password}}.dump(),
                    "application/json");
    return res ? res->status : 0;
}

// With no password set, every demo account signs in with kPassword, except accounts with a TOTP
// secret, which answer 409 to a password alone. The accounts file holds that secret, so it must
// have no group or other permission bits (mask 0077).
TEST(Process, StartsOnAFreePortListsTheDemoAccountsAndStopsOnSignals) {
    TempDir dir;
    const auto data = dir.path() / "school";
    int port = 0;
    {
        ServerProcess server(data, "");
        ASSERT_FALSE(server.url.empty()) << server.output;
        port = server.port();
        EXPECT_GT(port, 0);
        EXPECT_EQ(server.url, "http://127.0.0.1:" + std::to_string(port));
        EXPECT_NE(server.output.find("TOTP secret"), std::string::npos);

        const auto doc = getJson(port, "/app/schools/demo.json");
        // The demo directory must carry the port actually bound, not the requested 0.
        EXPECT_EQ(doc["url"], server.url) << "the directory names the port actually bound";

        const auto accounts = json::parse(readFile(data / "demo-accounts.json"), nullptr, false);
        ASSERT_TRUE(accounts.is_object());
        std::set<std::string> roles;
        std::string totpSecret;
        for (const auto &a : accounts["accounts"]) {
            roles.insert(a["role"].get<std::string>());
            EXPECT_EQ(signIn(port, a["login"], kPassword), a.contains("totp_secret") ? 409 : 200)
                << a.dump();
            if (a.contains("totp_secret")) totpSecret = a["totp_secret"];
        }
        for (const char *role : {"administrator", "office staff", "nurse", "canteen", "counsellor",
                                 "driver", "student", "parent of two", "parent of one",
                                 "parent, children not linked yet", "parent, temporary password"})
            EXPECT_TRUE(roles.contains(role)) << role;
        EXPECT_FALSE(totpSecret.empty());
        EXPECT_NE(server.output.find(totpSecret), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat((data / "demo-accounts.json").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u) << "the file holds a second-factor secret";

        EXPECT_EQ(server.stopWith(SIGTERM), 0);
    }
    {
        // A second start finds the school as it was: nothing is seeded again.
        ServerProcess server(data, "another-password-1");
        ASSERT_FALSE(server.url.empty()) << server.output;
        // The second start sets a different password, but the old one still works, so the seeded
        // school was reused.
        EXPECT_EQ(signIn(server.port(), "0790000201", kPassword), 200);
        EXPECT_EQ(server.stopWith(SIGINT), 0);
    }
}

// A password from the environment replaces kPassword for the demo accounts, so kPassword is
// refused with 422, and it never appears in stdout.
TEST(Process, TheDemoPasswordComesFromTheEnvironment) {
    TempDir dir;
    ServerProcess server(dir.path() / "school", "zaytoun-2025-demo");
    ASSERT_FALSE(server.url.empty()) << server.output;
    EXPECT_EQ(signIn(server.port(), "0790000201", "zaytoun-2025-demo"), 200);
    EXPECT_EQ(signIn(server.port(), "0790000202", kPassword), 422);
    EXPECT_EQ(server.output.find("zaytoun-2025-demo"), std::string::npos)
        << "a password set by the operator is not echoed";
    EXPECT_EQ(server.stopWith(SIGTERM), 0);
}

}  // namespace
}  // namespace pelorin::test
