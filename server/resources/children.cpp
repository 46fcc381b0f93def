/*
 * Builds the child record that families and students see: one student row with its section and
 * grade, each name in English when asked for and filled in, otherwise from the base column. The
 * child route checks the caller's access to that child before building the record.
 */
#include "auth/access.hpp"
#include "resources/resources.hpp"

namespace pelorin {

json childRecord(Conn &conn, std::int64_t studentId, Lang lang) {
    auto q = conn.query(
        "SELECT s.id, s.first_name, COALESCE(s.first_name_en, ''), s.name, COALESCE(s.name_en, ''),"
        " s.student_number, g.name, g.name_en, sec.name, sec.name_en, s.section_id, g.id"
        " FROM students s LEFT JOIN sections sec ON sec.id = s.section_id"
        " LEFT JOIN grades g ON g.id = sec.grade_id WHERE s.id = ?",
        studentId);
    // A missing student throws refused() instead of returning an empty record.
    if (!q.step()) throw refused();
    const bool en = lang == Lang::en;
    // A null base name gives null even when the English one is set.
    auto pick = [&](int ar, int english) -> json {
        if (q.isNull(ar)) return nullptr;
        const auto e = q.text(english);
        return en && !e.empty() ? e : q.text(ar);
    };
    return {
        {"id", q.i64(0)},
        {"first_name", pick(1, 2)},
        {"name", pick(3, 4)},
        {"student_number", q.text(5)},
        {"grade", pick(6, 7)},
        {"section", pick(8, 9)},
        {"section_id", q.isNull(10) ? json(nullptr) : json(q.i64(10))},
        {"grade_id", q.isNull(11) ? json(nullptr) : json(q.i64(11))},
    };
}

namespace {

json child(Call &call) {
    const auto id = call.id(1);
    auto conn = call.ctx.db.conn();
    requireChildAccess(conn, call.me(), id);
    return childRecord(conn, id, call.lang);
}

}  // namespace

void registerChildren(Router &router) {
    router.get(R"(/api/v1/children/(\d+))", Access::signedIn, child);
}

}  // namespace pelorin
