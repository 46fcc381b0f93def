/*
 * Checks a newly chosen password and returns bilingual errors keyed by form field. Length is
 * counted in Unicode code points. Only a length in range goes on to the guessability checks: the
 * common list, a single repeated character, and the user's own details, all compared case-folded.
 * A confirmation mismatch is reported independently, so both fields may carry errors.
 */
#include "auth/passwords.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace pelorin {

namespace {

size_t codePoints(const std::string &s) {
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx). Example: a five-letter Arabic
    // word of 10 bytes counts as 5.
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string lower(std::string s) {
    // Casting to `unsigned char` keeps `tolower` defined for bytes above 127. In the default C
    // locale only ASCII letters fold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The most used passwords of at least eight characters, and the ones people here pick first.
const std::set<std::string> &common() {
    static const std::set<std::string> words = {
        "12345678",  "123456789",     "1234567890", "0123456789", "87654321",    "11111111",
        "00000000",  "12341234",      "11223344",   "12344321",   "123123123",   "qwertyuiop",
        "qwerty123", "qwertyui",      "password",   "password1",  "password123", "passw0rd",
        "p@ssw0rd",  "iloveyou",      "sunshine",   "princess",   "football",    "baseball",
        "welcome1",  "welcome123",    "abc12345",   "abcd1234",   "1q2w3e4r",    "1qaz2wsx",
        "zaq12wsx",  "asdfghjk",      "asdf1234",   "zxcvbnm1",   "letmein1",    "trustno1",
        "superman",  "whatever",      "starwars",   "computer",   "michelle",    "jennifer",
        "mohammed",  "muhammad",      "mohammad",   "allah123",   "palestine",   "jordan123",
        "12345678a", "a12345678",     "aa123456",   "q1w2e3r4",   "school123",   "pelorin1",
        "changeme",  "temporary",     "temp1234",   "student1",   "teacher1",    "parent123",
        "admin123",  "administrator",
    };
    return words;
}

bool sameCharacter(const std::string &s) {
    // Called only when the length is at least 8, so `front()` exists. Bytes are compared, not code
    // points.
    return std::all_of(s.begin(), s.end(), [&](char c) { return c == s.front(); });
}

}  // namespace

FieldErrors checkNewPassword(const std::string &password, const std::string &confirmation,
                             const std::vector<std::string> &personal) {
    FieldErrors errors;
    const size_t length = codePoints(password);
    if (length < kMinPasswordLength) {
        errors["password"].push_back({"Use at least 8 characters.", "استخدم 8 أحرف على الأقل."});
    } else if (length > kMaxPasswordLength) {
        errors["password"].push_back(
            {"Use at most 128 characters.", "استخدم 128 حرفاً على الأكثر."});
    } else {
        const auto folded = lower(password);
        const bool isPersonal =
            std::any_of(personal.begin(), personal.end(),
                        [&](const std::string &p) { return !p.empty() && lower(p) == folded; });
        // The common list is checked against the folded form, so "PassWord" is rejected like
        // "password".
        if (common().contains(folded) || sameCharacter(password) || isPersonal)
            errors["password"].push_back({"This password is too easy to guess. Choose another.",
                                          "كلمة المرور هذه سهلة التخمين. اختر غيرها."});
    }
    // Compared byte for byte and unfolded; this runs even when the length check failed.
    if (password != confirmation)
        errors["password_confirmation"].push_back(
            {"The two do not match", "الكلمتان غير متطابقتين"});
    return errors;
}

}  // namespace pelorin
