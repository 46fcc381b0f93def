#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "http/context.hpp"
#include "http/errors.hpp"

namespace pelorin {

using json = nlohmann::json;

// The signed-in person behind a request, as the token names them.
struct AuthUser {
    std::int64_t id = 0;
    std::int64_t tokenId = 0;
    std::string name;
    std::string nameEn;
    std::string phone;
    std::string email;
    bool mustChangePassword = false;
    std::set<std::string> roles;
    std::optional<std::int64_t> studentId;  // set when the account is a student's own

    [[nodiscard]] bool has(const std::string &role) const { return roles.contains(role); }
    [[nodiscard]] bool isStaff() const;
};

// What a handler sees of one request.
class Call final {
public:
    Call(const httplib::Request &req, Context &ctx, Lang lang) : req(req), ctx(ctx), lang(lang) {}

    const httplib::Request &req;
    Context &ctx;
    Lang lang;
    std::optional<AuthUser> user;
    int status = 200;

    [[nodiscard]] const AuthUser &me() const { return *user; }
    [[nodiscard]] const std::string &tr(const Text &text) const { return text.in(lang); }
    // The body as a JSON object (empty body: empty object); 400 when it is not one.
    [[nodiscard]] const json &body();
    // A numeric id from the path. Anything unreadable is refused like an id the user may not see.
    [[nodiscard]] std::int64_t id(size_t match) const;
    [[nodiscard]] std::string address() const { return req.remote_addr; }

private:
    std::optional<json> _body;
};

// Typed reads of body fields: absent → nothing; present with the wrong type → 422 on that field.
[[nodiscard]] std::optional<std::string> optionalText(const json &body, const std::string &field);
[[nodiscard]] std::string requiredText(const json &body, const std::string &field,
                                       const Text &missing);

enum class Access {
    open,               // no token needed
    signedIn,           // a valid token of a user who has chosen their own password
    signedInTemporary,  // a valid token, even while the password is still the office's
};

using Handler = std::function<json(Call &)>;

// Registers routes and turns every outcome into a JSON answer with the envelope on failure.
class Router final {
public:
    Router(httplib::Server &server, Context &ctx);

    void get(const std::string &pattern, Access access, Handler handler);
    void post(const std::string &pattern, Access access, Handler handler);
    void put(const std::string &pattern, Access access, Handler handler);
    void del(const std::string &pattern, Access access, Handler handler);

    [[nodiscard]] Context &context() { return _ctx; }

private:
    [[nodiscard]] httplib::Server::Handler wrap(Access access, Handler handler);

    httplib::Server &_server;
    Context &_ctx;
};

[[nodiscard]] Lang languageOf(const httplib::Request &req);
void writeJson(httplib::Response &res, int status, const json &body);
void writeError(httplib::Response &res, const ApiError &error, Lang lang);

inline constexpr const char *kApiPrefix = "/api/v1/";
inline constexpr size_t kMaxJsonBody = 64 * 1024;

}  // namespace pelorin
