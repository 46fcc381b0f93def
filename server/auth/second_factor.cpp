#include "auth/second_factor.hpp"

#include "auth/totp.hpp"

namespace pelorin {

std::string enableTotp(Conn &conn, const Secrets &secrets, std::int64_t userId) {
    const auto secret = totp::newSecret();
    conn.run("UPDATE users SET totp_secret = ?, totp_last_step = 0 WHERE id = ?",
             secrets.seal(secret), userId);
    return totp::base32(secret);
}

std::string totpSecretOf(Conn &conn, const Secrets &secrets, std::int64_t userId) {
    auto q = conn.query("SELECT totp_secret FROM users WHERE id = ? AND totp_secret IS NOT NULL",
                        userId);
    if (!q.step()) return {};
    const auto secret = secrets.open(q.blob(0));
    return secret ? totp::base32(*secret) : std::string();
}

std::vector<std::string> newRecoveryCodes(Conn &conn, std::int64_t userId, int count) {
    // 10 characters of 31 (about 50 bits), shown as xxxxx-xxxxx; the client sends anything of 7 or
    // more characters as a recovery code, so these never look like a six-digit code.
    static const std::string alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
    conn.run("DELETE FROM recovery_codes WHERE user_id = ?", userId);
    std::vector<std::string> codes;
    for (int i = 0; i < count; ++i) {
        const auto raw = randomChars(10, alphabet);
        conn.run("INSERT INTO recovery_codes(user_id, code_hash) VALUES(?, ?)", userId,
                 secretDigest(raw));
        codes.push_back(raw.substr(0, 5) + "-" + raw.substr(5));
    }
    return codes;
}

}  // namespace pelorin
