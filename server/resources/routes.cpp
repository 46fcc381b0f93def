/*
 * Registers every area's routes on the one router, in a fixed order, starting with the open school
 * directory.
 */
#include "resources/resources.hpp"

namespace pelorin {

void registerRoutes(Router &router) {
    registerDirectory(router);
    registerAuth(router);
    registerMe(router);
    registerChildren(router);
    registerChildRecords(router);
    registerBus(router);
    registerTeacher(router);
    registerTeacherMarks(router);
    registerStaffAttendance(router);
}

}  // namespace pelorin
