/*
 * Request-handling helpers that every route goes through. Router::wrap builds the library callback
 * for each registered route: it picks the language from Accept-Language, authenticates unless the
 * route is open, stops signed-in routes while a temporary password is in force, runs the handler,
 * and writes either its JSON answer or an ApiError envelope. Call::body parses and caches the JSON
 * body once per request, and the field readers turn a wrong type into a field error through
 * invalidField.
 */
#include "http/router.hpp"

#include <charconv>

#include "auth/access.hpp"

namespace pelorin {

// True when any role is in the fixed staff list; a user whose roles are only "student" or unlisted
// names is not staff.
bool AuthUser::isStaff() const {
    static const std::set<std::string> staff = {"teacher",    "office", "nurse", "canteen",
                                                "counsellor", "admin",  "driver"};
    for (const auto &r : roles)
        if (staff.contains(r)) return true;
    return false;
}

Lang languageOf(const httplib::Request &req) {
    auto value = req.get_header_value("Accept-Language");
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return Lang::ar;
    // Only the first two characters after leading blanks count, so "en-GB,ar" selects English,
    // while an absent or blank header or any other language falls back to Arabic.
    value = value.substr(first, 2);
    return (value == "en" || value == "EN" || value == "En") ? Lang::en : Lang::ar;
}

void writeJson(httplib::Response &res, int status, const json &body) {
    res.status = status;
    // The replace handler substitutes invalid UTF-8 in strings during dump instead of throwing, so
    // writing an answer does not fail on bad text.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void writeError(httplib::Response &res, const ApiError &error, Lang lang) {
    json body = {{"message", error.message().in(lang)}};
    if (!error.errors().empty()) {
        json errors = json::object();
        // Each field becomes an array of messages in the chosen language, e.g. {"login": ["..."]}.
        for (const auto &[field, texts] : error.errors()) {
            json list = json::array();
            for (const auto &t : texts) list.push_back(t.in(lang));
            errors[field] = std::move(list);
        }
        body["errors"] = std::move(errors);
    }
    // Retry-After is only sent for a positive value, so errors built without one carry no header.
    if (error.retryAfter() > 0) res.set_header("Retry-After", std::to_string(error.retryAfter()));
    writeJson(res, error.status(), body);
}

const json &Call::body() {
    // The parsed body is cached in _body, so later calls return the same object without reparsing.
    if (_body) return *_body;
    // The size limit is checked before parsing, so an oversized body is never parsed.
    if (req.body.size() > kMaxJsonBody) throw tooLarge();
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        _body = json::object();
        return *_body;
    }
    // With exceptions off, malformed text yields a discarded value; valid JSON arrays or scalars
    // are refused as well.
    auto parsed = json::parse(req.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw badRequest({"The request is not a JSON object.", "الطلب ليس كائن JSON صالحاً."});
    _body = std::move(parsed);
    return *_body;
}

std::int64_t Call::id(size_t match) const {
    // Every failure, whether a missing capture, non-digits, trailing text, zero or a negative
    // number, throws refused(), so a malformed id gets the same answer as a forbidden one.
    if (match >= req.matches.size()) throw refused();
    const std::string s = req.matches[match].str();
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value <= 0) throw refused();
    return value;
}

std::optional<std::string> optionalText(const json &body, const std::string &field) {
    const auto it = body.find(field);
    // An explicit null is treated like an absent field.
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw invalidField(field, {"Must be text.", "يجب أن يكون نصاً."});
    return it->get<std::string>();
}

std::string requiredText(const json &body, const std::string &field, const Text &missing) {
    auto value = optionalText(body, field);
    // An empty string counts as missing, just like an absent or null field.
    if (!value || value->empty()) throw invalidField(field, missing);
    return *value;
}

Router::Router(httplib::Server &server, Context &ctx) : _server(server), _ctx(ctx) {}

httplib::Server::Handler Router::wrap(Access access, Handler handler) {
    // The callback captures this, so the Router must stay alive for as long as the server can call
    // it.
    return [this, access, handler = std::move(handler)](const httplib::Request &req,
                                                        httplib::Response &res) {
        Call call(req, _ctx, languageOf(req));
        try {
            if (access != Access::open) {
                call.user = authenticate(_ctx, req);
                // Routes with Access::signedInTemporary skip this check, which is how a user with
                // the office's password reaches first-password.
                if (access == Access::signedIn && call.user->mustChangePassword)
                    throw mustChangePassword();
            }
            json answer = handler(call);
            // A handler answering anything but an object still gets an empty object written,
            // keeping every success body an object.
            if (!answer.is_object()) answer = json::object();
            writeJson(res, call.status, answer);
        } catch (const ApiError &e) {
            writeError(res, e, call.lang);
        } catch (const json::exception &) {
            writeError(res,
                       invalid({}, {"A field has the wrong type.", "أحد الحقول من نوع غير صحيح."}),
                       call.lang);
        }
        // Anything else reaches the server's exception handler: logged, answered 500 in the
        // envelope.
    };
}

void Router::get(const std::string &pattern, Access access, Handler handler) {
    _server.Get(pattern, wrap(access, std::move(handler)));
}
void Router::post(const std::string &pattern, Access access, Handler handler) {
    _server.Post(pattern, wrap(access, std::move(handler)));
}
void Router::put(const std::string &pattern, Access access, Handler handler) {
    _server.Put(pattern, wrap(access, std::move(handler)));
}
void Router::del(const std::string &pattern, Access access, Handler handler) {
    _server.Delete(pattern, wrap(access, std::move(handler)));
}

}  // namespace pelorin
