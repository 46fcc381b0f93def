/*
 * Turns a bearer token into the signed-in user and implements the access checks that handlers call
 * before touching a student, section or subject. `authenticate` finds the token by its digest,
 * deletes it after long idleness, loads roles and the active student record, and refreshes last
 * use at most every five minutes. Each `require` function returns quietly or throws `refused()`.
 * The list helpers run the same joins to enumerate what a user may see. `revokeAllTokens` and
 * `disableUser` end sessions by deleting token rows, which `authenticate` then cannot find.
 */
#include "auth/access.hpp"

#include <algorithm>

#include "auth/crypto.hpp"

namespace pelorin {

namespace {
// `last_used_at` is rewritten only when it is at least 300 seconds old, so a busy client costs one
// write per five minutes rather than one per request.
constexpr std::int64_t kTouchEverySeconds = 300;
// 180 × 24 × 3600 = 15,552,000 seconds; the `LL` suffix keeps the product in 64 bits.
constexpr std::int64_t kIdleTokenSeconds = 180LL * 24 * 3600;

std::string bearer(const httplib::Request &req) {
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // The prefix is matched case-sensitively with exactly one space. Both "Bearer " alone and
    // "bearer abc" yield an empty token.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return {};
    // Trailing spaces are trimmed, so "Bearer abc  " gives "abc".
    auto token = header.substr(prefix.size());
    while (!token.empty() && token.back() == ' ') token.pop_back();
    return token;
}
}  // namespace

AuthUser authenticate(Context &ctx, const httplib::Request &req) {
    const auto token = bearer(req);
    // The size bound rejects an oversized header before it is hashed or queried. An empty token
    // covers a missing or malformed header.
    if (token.empty() || token.size() > 200) throw unauthorized();
    const auto now = ctx.now();
    auto conn = ctx.db.conn();
    AuthUser user;
    std::int64_t lastUsed = 0;
    {
        // Only a digest of each token is stored, so the presented token is hashed and matched
        // against `token_hash`. COALESCE turns NULL optional columns into empty strings.
        auto q = conn.query(
            "SELECT t.id, t.last_used_at, u.id, u.name, COALESCE(u.name_en, ''), COALESCE(u.phone, "
            "''),"
            " COALESCE(u.email, ''), u.must_change_password, u.disabled"
            " FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?",
            secretDigest(token));
        // No row means an unknown or revoked token. Column 8 is `disabled`, so a disabled account
        // gets 401 even with a live token.
        if (!q.step() || q.i64(8) != 0) throw unauthorized();
        user.tokenId = q.i64(0);
        lastUsed = q.i64(1);
        user.id = q.i64(2);
        user.name = q.text(3);
        user.nameEn = q.text(4);
        user.phone = q.text(5);
        user.email = q.text(6);
        user.mustChangePassword = q.i64(7) != 0;
    }
    // A token idle for longer than 180 days is deleted before refusing, so it stays dead even if
    // activity resumes.
    if (now - lastUsed > kIdleTokenSeconds) {
        conn.run("DELETE FROM tokens WHERE id = ?", user.tokenId);
        throw unauthorized();
    }
    {
        auto q = conn.query("SELECT role FROM user_roles WHERE user_id = ?", user.id);
        while (q.step()) user.roles.insert(q.text(0));
    }
    {
        auto q = conn.query("SELECT id FROM students WHERE user_id = ? AND active = 1", user.id);
        // Only the first active student row is used; `studentId` stays unset when there is none.
        if (q.step()) user.studentId = q.i64(0);
    }
    // A student whose school has switched the app off for students is no longer signed in;
    // signing in again then says why (the "student_app" field).
    if (user.has("student") && !user.isStaff() && !user.has("parent") &&
        !ctx.settings.flag(setting::studentAppEnabled, true))
        throw unauthorized();
    // Example: with `lastUsed` 1000, now 1299 writes nothing, while now 1300 updates the row.
    if (now - lastUsed >= kTouchEverySeconds)
        conn.run("UPDATE tokens SET last_used_at = ? WHERE id = ?", now, user.tokenId);
    return user;
}

// Any one listed role suffices; an empty list always refuses.
void requireRole(const AuthUser &user, std::initializer_list<const char *> roles) {
    for (const char *r : roles)
        if (user.has(r)) return;
    throw refused();
}

void requireChildOfParent(Conn &conn, const AuthUser &user, std::int64_t studentId) {
    if (!user.has("parent")) throw refused();
    auto q = conn.query(
        "SELECT 1 FROM guardians g JOIN students s ON s.id = g.student_id"
        " WHERE g.parent_id = ? AND g.student_id = ? AND s.active = 1",
        user.id, studentId);
    // A missing student, an inactive one and another family's child all get the same refusal.
    if (!q.step()) throw refused();
}

void requireStudentSelf(const AuthUser &user, std::int64_t studentId) {
    if (!user.has("student") || user.studentId != studentId) throw refused();
}

void requireChildAccess(Conn &conn, const AuthUser &user, std::int64_t studentId) {
    // A student's own record is accepted without a query. Everyone else falls through to the
    // parent check, which refuses non-parents.
    if (user.has("student") && user.studentId == studentId) return;
    requireChildOfParent(conn, user, studentId);
}

void requireOwnSection(Conn &conn, const AuthUser &user, std::int64_t sectionId) {
    if (!user.has("teacher")) throw refused();
    // `?1` and `?2` are reused in both halves of the UNION: a teaching row or the homeroom role
    // grants the section.
    auto q = conn.query(
        "SELECT 1 FROM teaching WHERE teacher_id = ?1 AND section_id = ?2"
        " UNION SELECT 1 FROM sections WHERE id = ?2 AND homeroom_teacher_id = ?1",
        user.id, sectionId);
    if (!q.step()) throw refused();
}

void requireOwnSubject(Conn &conn, const AuthUser &user, std::int64_t sectionId,
                       std::int64_t subjectId) {
    // Being homeroom teacher is not enough here; a teaching row for this exact subject is
    // required.
    if (!user.has("teacher")) throw refused();
    auto q = conn.query(
        "SELECT 1 FROM teaching WHERE teacher_id = ? AND section_id = ? AND subject_id = ?",
        user.id, sectionId, subjectId);
    if (!q.step()) throw refused();
}

void requireScreen(Conn &conn, const Settings &settings, const AuthUser &user, const char *screen) {
    // `childrenOf` is queried only for parents. With no linked active child, `screensFor` leaves
    // out the parent's screens.
    const bool hasChildren = user.has("parent") && !childrenOf(conn, user.id).empty();
    const auto keys = screensFor(user, settings, hasChildren);
    if (std::find(keys.begin(), keys.end(), screen) == keys.end()) throw refused();
}

void requireStudentOfTeacher(Conn &conn, const AuthUser &user, std::int64_t studentId) {
    if (!user.has("teacher")) throw refused();
    auto q = conn.query(
        "SELECT section_id FROM students WHERE id = ? AND active = 1 AND section_id IS NOT NULL",
        studentId);
    // An inactive student, or one without a section, is refused before any section check.
    if (!q.step()) throw refused();
    requireOwnSection(conn, user, q.i64(0));
}

void requireSchoolStudent(Conn &conn, const AuthUser &user, std::int64_t studentId,
                          std::initializer_list<const char *> roles) {
    // The role is checked before existence, so a user without the role learns nothing about the
    // id.
    requireRole(user, roles);
    auto q = conn.query("SELECT 1 FROM students WHERE id = ? AND active = 1", studentId);
    if (!q.step()) throw refused();
}

std::vector<std::int64_t> childrenOf(Conn &conn, std::int64_t parentId) {
    std::vector<std::int64_t> ids;
    // Ordered by birth date, then id, so siblings with the same birth date still come back in a
    // fixed order.
    auto q = conn.query(
        "SELECT s.id FROM guardians g JOIN students s ON s.id = g.student_id"
        " WHERE g.parent_id = ? AND s.active = 1 ORDER BY s.birth_date, s.id",
        parentId);
    while (q.step()) ids.push_back(q.i64(0));
    return ids;
}

std::vector<std::int64_t> sectionsOfTeacher(Conn &conn, std::int64_t teacherId) {
    std::vector<std::int64_t> ids;
    // UNION drops the duplicate when a teacher both teaches and is homeroom teacher of a section;
    // `ORDER BY 1` sorts by section id.
    auto q = conn.query(
        "SELECT section_id FROM teaching WHERE teacher_id = ?1"
        " UNION SELECT id FROM sections WHERE homeroom_teacher_id = ?1 ORDER BY 1",
        teacherId);
    while (q.step()) ids.push_back(q.i64(0));
    return ids;
}

std::vector<std::int64_t> subjectsOfTeacher(Conn &conn, std::int64_t teacherId,
                                            std::int64_t sectionId) {
    std::vector<std::int64_t> ids;
    auto q = conn.query(
        "SELECT subject_id FROM teaching WHERE teacher_id = ? AND section_id = ? ORDER BY 1",
        teacherId, sectionId);
    while (q.step()) ids.push_back(q.i64(0));
    return ids;
}

void revokeAllTokens(Conn &conn, std::int64_t userId) {
    conn.run("DELETE FROM tokens WHERE user_id = ?", userId);
}

void disableUser(Conn &conn, std::int64_t userId) {
    // The flag and the token deletion are committed together by `tx.commit()`; an exception before
    // it leaves that call unreached.
    Tx tx(conn);
    conn.run("UPDATE users SET disabled = 1 WHERE id = ?", userId);
    revokeAllTokens(conn, userId);
    tx.commit();
}

}  // namespace pelorin
