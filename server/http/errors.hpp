#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelorin {

enum class Lang { ar, en };

// A text in both languages, English first, chosen at the place of use.
struct Text {
    std::string en;
    std::string ar;
    [[nodiscard]] const std::string &in(Lang lang) const { return lang == Lang::en ? en : ar; }
};

using FieldErrors = std::map<std::string, std::vector<Text>>;

// The one error a handler throws; the router turns it into a status and the envelope.
class ApiError final : public std::exception {
public:
    ApiError(int status, Text message, FieldErrors errors = {}, int retryAfter = 0)
        : _status(status),
          _message(std::move(message)),
          _errors(std::move(errors)),
          _retryAfter(retryAfter) {}

    [[nodiscard]] int status() const { return _status; }
    [[nodiscard]] const Text &message() const { return _message; }
    [[nodiscard]] const FieldErrors &errors() const { return _errors; }
    [[nodiscard]] int retryAfter() const { return _retryAfter; }
    [[nodiscard]] const char *what() const noexcept override { return _message.en.c_str(); }

private:
    int _status;
    Text _message;
    FieldErrors _errors;
    int _retryAfter;
};

// Named constructors: a handler says what went wrong, never which number that is.
[[nodiscard]] ApiError badRequest(Text message);
[[nodiscard]] ApiError unauthorized();
[[nodiscard]] ApiError refused();
[[nodiscard]] ApiError notOffered();
[[nodiscard]] ApiError invalid(FieldErrors errors, Text message = {});
[[nodiscard]] ApiError invalidField(const std::string &field, Text text);
[[nodiscard]] ApiError codeNeeded(Text message);
[[nodiscard]] ApiError mustChangePassword();
[[nodiscard]] ApiError tooMany(int retryAfterSeconds);
[[nodiscard]] ApiError tooLarge();
[[nodiscard]] ApiError busy(int retryAfterSeconds);

}  // namespace pelorin
