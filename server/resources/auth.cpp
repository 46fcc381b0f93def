/*
 * Implements the sign-in, first-password and sign-out routes. login normalizes the typed login,
 * looks up the account, consults the rate limiter keyed by the account (or by the normalized text
 * when nothing matches) and the address, verifies the password against the account's hash or a
 * decoy hash, then checks the second factor and issues a token whose digest is stored. Hashing and
 * verification share ctx.hashing, a gate with a bounded wait, so only a few run at once.
 * firstPassword replaces the temporary password, revokes the user's tokens and issues one new
 * token within one transaction.
 */
#include <algorithm>
#include <chrono>

#include "auth/access.hpp"
#include "auth/crypto.hpp"
#include "auth/passwords.hpp"
#include "auth/totp.hpp"
#include "resources/resources.hpp"

namespace pelorin {

namespace {

// The longest a request waits for a hashing slot before it is answered busy with a 5-second retry
// hint.
constexpr auto kHashWait = std::chrono::seconds(15);
constexpr size_t kMaxDeviceLength = 100;

const Text kWrongLogin{"The phone number or password is wrong",
                       "رقم الهاتف أو كلمة المرور غير صحيحة"};
const Text kCodeNeeded{"Type the six digits from your authenticator app",
                       "اكتب الأرقام الستة من تطبيق المصادقة"};
const Text kWrongCode{"The code is wrong", "الرمز غير صحيح"};
const Text kStudentsOff{
    "Your school has not switched the app on for students. Use the website, or ask the office to "
    "turn it on.",
    "المدرسة لم تفعّل التطبيق للطلاب. ادخل من الموقع، أو اطلب من الإدارة تشغيله."};

// Phone numbers, e-mail addresses and student numbers as typed: trimmed, Arabic digits made
// ASCII, e-mail in lower case, and the spaces and dashes people put in numbers dropped.
std::string normalizeLogin(const std::string &raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        // U+0660..U+0669 (D9 A0..D9 A9) and U+06F0..U+06F9 (DB B0..DB B9)
        if ((c == 0xD9 || c == 0xDB) && i + 1 < raw.size()) {
            const auto d = static_cast<unsigned char>(raw[i + 1]);
            // E.g. '٣' is D9 A3 and becomes '0' + 3 = '3'; ++i consumes the second byte so both
            // bytes turn into one ASCII digit.
            if (c == 0xD9 && d >= 0xA0 && d <= 0xA9) {
                out.push_back(static_cast<char>('0' + d - 0xA0));
                ++i;
                continue;
            }
            if (c == 0xDB && d >= 0xB0 && d <= 0xB9) {
                out.push_back(static_cast<char>('0' + d - 0xB0));
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    // Trimming runs after the digit conversion; an all-blank login becomes empty, which
    // findAccount answers with nothing.
    const auto first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
    // Anything containing '@' is treated as an e-mail and only lower-cased; other logins lose
    // spaces, dashes and parentheses, e.g. " 050-123 4567" becomes "0501234567".
    if (out.find('@') != std::string::npos) {
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        return out;
    }
    std::erase_if(out, [](char ch) { return ch == ' ' || ch == '-' || ch == '(' || ch == ')'; });
    return out;
}

std::string normalizeRecoveryCode(const std::string &raw) {
    std::string out;
    // Keeps only letters and digits, lower-cased, so "AB12-cd34" and "ab12cd34" give the same
    // digest.
    for (unsigned char c : raw)
        if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

// One row of users as sign-in needs it; a present totpSealed means the account requires a second
// factor.
struct Account {
    std::int64_t id = 0;
    std::string passwordHash;
    bool disabled = false;
    bool studentOnly = false;
    std::optional<std::vector<unsigned char>> totpSealed;
};

std::optional<Account> findAccount(Conn &conn, const std::string &login) {
    if (login.empty()) return std::nullopt;
    // The single parameter ?1 is compared with the phone, the e-mail and the number of an active
    // student; when several rows match, LIMIT 1 returns one of them.
    auto q = conn.query(
        "SELECT u.id, u.password_hash, u.disabled, u.totp_secret FROM users u"
        " WHERE u.phone = ?1 OR u.email = ?1"
        " OR u.id = (SELECT user_id FROM students WHERE student_number = ?1 AND active = 1)"
        " LIMIT 1",
        login);
    if (!q.step()) return std::nullopt;
    Account a;
    a.id = q.i64(0);
    a.passwordHash = q.text(1);
    a.disabled = q.i64(2) != 0;
    if (!q.isNull(3)) a.totpSealed = q.blob(3);
    auto roles = conn.query(
        "SELECT SUM(role = 'student'), SUM(role <> 'student') FROM user_roles WHERE user_id = ?",
        a.id);
    // studentOnly needs at least one student role and no other role.
    if (roles.step()) a.studentOnly = roles.i64(0) > 0 && roles.i64(1) == 0;
    return a;
}

// Argon2id costs 64 MiB per run: only a few run at once, the rest wait their turn.
bool verifyBounded(Context &ctx, const std::string &hash, const std::string &password) {
    // The slot is released on both the normal and the throwing path; when none frees up within
    // kHashWait, busy(5) is thrown without verifying.
    if (!ctx.hashing.try_acquire_for(kHashWait)) throw busy(5);
    bool ok = false;
    try {
        ok = verifyPassword(hash, password);
    } catch (...) {
        ctx.hashing.release();
        throw;
    }
    ctx.hashing.release();
    return ok;
}

std::string hashBounded(Context &ctx, const std::string &password) {
    if (!ctx.hashing.try_acquire_for(kHashWait)) throw busy(5);
    std::string hash;
    try {
        hash = hashPassword(password);
    } catch (...) {
        ctx.hashing.release();
        throw;
    }
    ctx.hashing.release();
    return hash;
}

std::string issueToken(Conn &conn, std::int64_t userId, const std::string &device,
                       std::int64_t now) {
    // Only the digest of the token is stored; the plain token is returned to the client once and
    // cannot be read back.
    const auto token = newToken();
    conn.run(
        "INSERT INTO tokens(user_id, token_hash, device, created_at, last_used_at) VALUES(?, ?, ?, "
        "?, ?)",
        userId, secretDigest(token), device.substr(0, kMaxDeviceLength), now, now);
    return token;
}

// Returns when the second factor is satisfied; throws 409 when it is missing or wrong.
void checkSecondFactor(Context &ctx, Conn &conn, const Account &account,
                       const std::optional<std::string> &code,
                       const std::optional<std::string> &recovery, const std::string &accountKey,
                       const std::string &address) {
    const auto now = ctx.now();
    // A recovery code takes precedence over a TOTP code when both are sent.
    if (recovery && !recovery->empty()) {
        const auto digest = secretDigest(normalizeRecoveryCode(*recovery));
        conn.run(
            "UPDATE recovery_codes SET used_at = ? WHERE user_id = ? AND code_hash = ? AND used_at "
            "IS NULL",
            now, account.id, digest);
        // The used_at IS NULL condition makes each code single-use: exactly one changed row means
        // an unused matching code was found.
        if (conn.changes() == 1) return;
        ctx.limiter.failed(accountKey, address, now);
        throw codeNeeded(kWrongCode);
    }
    // A missing code is answered without counting a failure, so a client can send the password
    // first and the code in a second request.
    if (!code || code->empty()) throw codeNeeded(kCodeNeeded);
    const auto secret = ctx.secrets.open(*account.totpSealed);
    // The runtime_error is not an ApiError, so it reaches the server's exception handler and is
    // answered 500.
    if (!secret)
        throw std::runtime_error("a second-factor secret cannot be opened with this key file");
    std::string digits;
    for (char c : *code)
        if (c != ' ') digits.push_back(c);
    // Spaces are dropped first, so "123 456" is checked as "123456".
    if (const auto step = totp::matchingStep(*secret, now, digits)) {
        // A code is good once: the step must be later than the last one used.
        conn.run("UPDATE users SET totp_last_step = ? WHERE id = ? AND totp_last_step < ?", *step,
                 account.id, *step);
        // When this or a later step is already stored, possibly by a concurrent request, no row
        // changes and the code is treated as wrong.
        if (conn.changes() == 1) return;
    }
    ctx.limiter.failed(accountKey, address, now);
    throw codeNeeded(kWrongCode);
}

json login(Call &call) {
    auto &ctx = call.ctx;
    const auto &body = call.body();
    const auto loginText = optionalText(body, "login").value_or("");
    const auto password = optionalText(body, "password").value_or("");
    const auto device = optionalText(body, "device").value_or("");
    const auto code = optionalText(body, "code");
    const auto recovery = optionalText(body, "recovery_code");
    FieldErrors missing;
    // A login of only blanks counts as missing; the password is not trimmed, so one space is a
    // real password.
    if (loginText.find_first_not_of(" \t") == std::string::npos)
        missing["login"].push_back({"Type your phone number, e-mail or student number",
                                    "اكتب رقم الهاتف أو البريد أو رقم الطالب"});
    if (password.empty()) missing["password"].push_back({"Type your password", "اكتب كلمة المرور"});
    if (!missing.empty()) throw invalid(std::move(missing), kWrongLogin);
    // Length caps apply before any hashing; both report on the login field with the same generic
    // text.
    if (loginText.size() > 200 || password.size() > 1024) throw invalidField("login", kWrongLogin);

    const auto normalized = normalizeLogin(loginText);
    auto conn = ctx.db.conn();
    const auto account = findAccount(conn, normalized);
    // E.g. "u:42" for a known account and "l:0501234567" for an unknown login, so repeated guesses
    // at an unknown login are still throttled.
    const auto accountKey = account ? "u:" + std::to_string(account->id) : "l:" + normalized;
    const auto address = call.address();
    // Checked before hashing, so a throttled request never takes a hashing slot.
    if (const int wait = ctx.limiter.waitFor(accountKey, address, ctx.now()); wait > 0)
        throw tooMany(wait);

    const bool passwordOk =
        verifyBounded(ctx, account ? account->passwordHash : decoyPasswordHash(), password);
    // A disabled account is checked only after verification and gets the same message as a wrong
    // password.
    if (!account || !passwordOk || account->disabled) {
        ctx.limiter.failed(accountKey, address, ctx.now());
        ctx.log("sign-in refused: " +
                (account ? "user " + std::to_string(account->id) : std::string("unknown login")) +
                " from " + address);
        throw invalidField("login", kWrongLogin);
    }
    // Student-only accounts are stopped by the setting only after their password is confirmed.
    if (account->studentOnly && !ctx.settings.flag(setting::studentAppEnabled, true))
        throw invalidField("student_app", kStudentsOff);
    if (account->totpSealed)
        checkSecondFactor(ctx, conn, *account, code, recovery, accountKey, address);

    // The limiter is reset only after the second factor has also passed.
    ctx.limiter.succeeded(accountKey);
    const auto token = issueToken(conn, account->id, device, ctx.now());
    ctx.log("signed in: user " + std::to_string(account->id));
    return {{"token", token}};
}

json firstPassword(Call &call) {
    auto &ctx = call.ctx;
    const auto &user = call.me();
    // Without the old password, a token alone may set a password only while the office's
    // temporary one is in force.
    if (!user.mustChangePassword) throw refused();
    const auto &body = call.body();
    const auto password = optionalText(body, "password").value_or("");
    const auto confirmation = optionalText(body, "password_confirmation").value_or("");

    auto conn = ctx.db.conn();
    std::vector<std::string> personal = {user.phone, user.email, user.name, user.nameEn};
    if (user.studentId) {
        auto q = conn.query("SELECT student_number FROM students WHERE id = ?", *user.studentId);
        if (q.step()) personal.push_back(q.text(0));
    }
    auto errors = checkNewPassword(password, confirmation, personal);
    if (errors.empty()) {
        std::string current;
        {
            auto q = conn.query("SELECT password_hash FROM users WHERE id = ?", user.id);
            if (q.step()) current = q.text(0);
        }
        // Only runs when the other checks passed, so rejected input never takes a hashing slot; a
        // match means the new password equals the office's one.
        if (verifyBounded(ctx, current, password))
            errors["password"].push_back(
                {"Choose a password different from the one the office gave you.",
                 "اختر كلمة مرور غير التي أعطتك إياها الإدارة."});
    }
    if (!errors.empty()) {
        // The summary message is the first error of the alphabetically first field, because
        // FieldErrors is a std::map.
        const Text first = errors.begin()->second.front();
        throw invalid(std::move(errors), first);
    }
    // Hashing runs before the transaction begins, so the transaction covers only the database
    // writes.
    const auto hash = hashBounded(ctx, password);
    std::string device;
    {
        // The current token's device label is carried over to the new token.
        auto q = conn.query("SELECT device FROM tokens WHERE id = ?", user.tokenId);
        if (q.step()) device = q.text(0);
    }
    Tx tx(conn);
    conn.run(
        "UPDATE users SET password_hash = ?, must_change_password = 0, password_changed_at = ? "
        "WHERE id = ?",
        hash, ctx.now(), user.id);
    // Every token of the user is revoked, including the one making this call; the commit makes the
    // new hash, the revocation and the new token take effect together.
    revokeAllTokens(conn, user.id);
    const auto token = issueToken(conn, user.id, device, ctx.now());
    tx.commit();
    ctx.log("password chosen: user " + std::to_string(user.id));
    return {{"token", token}};
}

json logout(Call &call) {
    auto conn = call.ctx.db.conn();
    // Deletes only the calling token; the user's other tokens stay valid.
    conn.run("DELETE FROM tokens WHERE id = ?", call.me().tokenId);
    return json::object();
}

}  // namespace

void registerAuth(Router &router) {
    router.post(R"(/api/v1/auth/login)", Access::open, login);
    // Temporary access is needed here because a user with the office's password is refused on
    // every signedIn route.
    router.post(R"(/api/v1/auth/first-password)", Access::signedInTemporary, firstPassword);
    router.post(R"(/api/v1/auth/logout)", Access::signedInTemporary, logout);
}

}  // namespace pelorin
