/*
 * Returns the signed-in user's profile: name and roles, the school name, the child records they
 * may see, the English feature flag and their screens. Names are given in English when the request
 * asks for it and an English text exists.
 */
#include "auth/access.hpp"
#include "resources/resources.hpp"

namespace pelorin {

namespace {

json me(Call &call) {
    auto &ctx = call.ctx;
    const auto &user = call.me();
    auto conn = ctx.db.conn();

    // A student's own record comes first in "children": the student home reads it there.
    const auto own = user.has("parent") ? childrenOf(conn, user.id) : std::vector<std::int64_t>();
    std::vector<std::int64_t> ids;
    if (user.studentId) ids.push_back(*user.studentId);
    // Skips an id equal to the user's own student id, so that record appears once, first.
    for (auto id : own)
        if (id != user.studentId) ids.push_back(id);
    json children = json::array();
    for (auto id : ids) children.push_back(childRecord(conn, id, call.lang));

    const bool english = call.lang == Lang::en;
    const auto schoolNameEn = ctx.settings.get(setting::schoolNameEn);
    const auto schoolName =
        english && !schoolNameEn.empty() ? schoolNameEn : ctx.settings.get(setting::schoolName);
    // Counts only the parent's list, so a student without the parent role passes false to
    // screensFor even though "children" holds their own record.
    const bool hasChildren = !own.empty();

    return {
        {"user",
         {{"id", user.id},
          {"name", english && !user.nameEn.empty() ? user.nameEn : user.name},
          {"is_parent", user.has("parent")},
          {"is_student", user.has("student")},
          {"must_change_password", user.mustChangePassword},
          {"phone", user.phone},
          {"email", user.email},
          {"roles", user.roles}}},
        {"school", {{"name", schoolName}}},
        {"children", std::move(children)},
        {"features", {{"core.english", ctx.settings.flag(setting::english, false)}}},
        {"screens", screensFor(user, ctx.settings, hasChildren)},
    };
}

}  // namespace

void registerMe(Router &router) {
    router.get(R"(/api/v1/me)", Access::signedIn, me);
}

}  // namespace pelorin
