#pragma once

// Who may reach what. Every handler goes through these rules rather than writing its own
// queries, so a rule is fixed in one place. A refusal is always 403, and an id that does
// not exist is refused exactly like one the user may not see, so ids cannot be probed.

#include <httplib.h>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "db/db.hpp"
#include "http/context.hpp"
#include "http/router.hpp"

namespace pelorin {

// The user behind the bearer token; 401 when there is none or it was revoked.
[[nodiscard]] AuthUser authenticate(Context &ctx, const httplib::Request &req);

// The user holds at least one of the roles.
void requireRole(const AuthUser &user, std::initializer_list<const char *> roles);

// A parent reaches only the children linked to them.
void requireChildOfParent(Conn &conn, const AuthUser &user, std::int64_t studentId);
// A student reaches only themself.
void requireStudentSelf(const AuthUser &user, std::int64_t studentId);
// The family pages ("children/<id>/..."): a parent's own child, or a student's own record.
void requireChildAccess(Conn &conn, const AuthUser &user, std::int64_t studentId);
// A teacher reaches only the sections they teach or are the homeroom teacher of.
void requireOwnSection(Conn &conn, const AuthUser &user, std::int64_t sectionId);
// A teacher reaches a subject's marks in a section only when they teach it there.
void requireOwnSubject(Conn &conn, const AuthUser &user, std::int64_t sectionId,
                       std::int64_t subjectId);
// The user's roles grant the screen (as "me" lists it) that the resource serves, so the
// school's switches and the role table decide resources and screens alike.
void requireScreen(Conn &conn, const Settings &settings, const AuthUser &user, const char *screen);
// A teacher reaches a student only through one of their own sections.
void requireStudentOfTeacher(Conn &conn, const AuthUser &user, std::int64_t studentId);
// Office roles that work on any student of the school (search, card, clinic, canteen...):
// allowed for the roles listed, for an existing student only.
void requireSchoolStudent(Conn &conn, const AuthUser &user, std::int64_t studentId,
                          std::initializer_list<const char *> roles);

// Lists the same rules produce, for handlers that show "everything I may see".
[[nodiscard]] std::vector<std::int64_t> childrenOf(Conn &conn, std::int64_t parentId);
[[nodiscard]] std::vector<std::int64_t> sectionsOfTeacher(Conn &conn, std::int64_t teacherId);
[[nodiscard]] std::vector<std::int64_t> subjectsOfTeacher(Conn &conn, std::int64_t teacherId,
                                                          std::int64_t sectionId);

// The screen keys granted by the user's roles and the school's switches.
[[nodiscard]] std::vector<std::string> screensFor(const AuthUser &user, const Settings &settings,
                                                  bool hasChildren);

// Ends every session of a user (password changed, account disabled).
void revokeAllTokens(Conn &conn, std::int64_t userId);
// Stops an account from signing in and ends its sessions.
void disableUser(Conn &conn, std::int64_t userId);

}  // namespace pelorin
