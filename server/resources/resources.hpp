#pragma once

#include "http/router.hpp"

namespace pelorin {

// Each area registers its own routes; registerRoutes is the one list of areas.
void registerAuth(Router &router);
void registerMe(Router &router);
void registerChildren(Router &router);
void registerDirectory(Router &router);
void registerChildRecords(Router &router);
void registerBus(Router &router);
void registerTeacher(Router &router);
void registerTeacherMarks(Router &router);
void registerStaffAttendance(Router &router);

void registerRoutes(Router &router);

// The child record as families and students see it (an entry of "children").
[[nodiscard]] json childRecord(Conn &conn, std::int64_t studentId, Lang lang);

}  // namespace pelorin
